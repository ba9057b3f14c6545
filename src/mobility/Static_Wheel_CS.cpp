/*
 * Spins a wheel that has no physics by the turn of a reference wheel, scaled by a fixed ratio of
 * radii. Either Get_Static_Track or Get_Track_Scroll picks the source and works out the ratio
 * once; until one of them has succeeded, the frame update changes nothing. A static track supplies
 * a ready turn per frame, while for a scrolling track the wheel measures the turn itself from the
 * previous angle. When the track of its side breaks, the component removes itself.
 */
#include "mobility/Static_Wheel_CS.h"

#include "framework/MainBody_Setting_CS.h"
#include "mobility/Static_Track_CS.h"
#include "mobility/Track_Scroll_CS.h"
#include "platform/core/Log.h"
#include "platform/core/Scene.h"
#include "platform/physics/Collider.h"
#include "platform/render/MeshRenderer.h"

namespace Morvane::Drokka {

using namespace platform;

void Static_Wheel_CS::describe(TypeInfo<Static_Wheel_CS>& t) {
    t.field("Radius_Offset", &Static_Wheel_CS::Radius_Offset, "Added to this wheel's mesh radius. [Units: m]");
    t.handler("Get_MainScript", &Static_Wheel_CS::Get_MainScript);
    t.handler("Get_Static_Track", &Static_Wheel_CS::Get_Static_Track);
    t.handler("Get_Track_Scroll", &Static_Wheel_CS::Get_Track_Scroll);
    t.handler("TrackBroken_Linkage", &Static_Wheel_CS::TrackBroken_Linkage);
}

void Static_Wheel_CS::awake() {
    thisTransform = &transform();
    // A wheel at exactly 0 counts as right.
    isLeft = thisTransform->localPosition().y > 0.0f;
}

void Static_Wheel_CS::Get_MainScript(MainBody_Setting_CS* script) { mainScript.reset(script); }

void Static_Wheel_CS::Get_Static_Track(Static_Track_CS* track) {
    if (!track || !track->Reference_L || !track->Reference_R) {
        log::warning("Static_Wheel can not find the reference wheel in the Static_Tracks.");
        scene().remove(*this);
        return;
    }
    trackScript.reset(track);
    withStaticTrack = true;
    // The reference radius is read only here, so the track must have computed it before this call.
    // With 0.4 m there and 0.2 m here the rate is 2: a reference turn of 3 degrees turns this
    // wheel by 6.
    rate = (isLeft ? track->Reference_Radius_L : track->Reference_Radius_R) /
           (meshHalfWidthX(gameObject()) + Radius_Offset);
}

void Static_Wheel_CS::Get_Track_Scroll(Track_Scroll_CS* scroll) {
    GameObject* reference = scroll ? scroll->Reference_Wheel.get() : nullptr;
    if (!reference) {
        log::warning("Static_Wheel can not find the reference wheel in the Scroll_Tracks.");
        scene().remove(*this);
        return;
    }
    const float y = reference->transform().localPosition().y;
    // A scroll of the other side is ignored and changes nothing here. A reference wheel at exactly
    // 0 suits neither side.
    if (isLeft ? !(y > 0.0f) : !(y < 0.0f)) return;
    scrollScript.reset(scroll);
    withStaticTrack = false;
    // The offset goes on both radii here, as the reference is a bare mesh radius: (0.35 + 0.05) /
    // (0.15 + 0.05) gives 2.
    rate = (meshHalfWidthX(*reference) + Radius_Offset) / (meshHalfWidthX(gameObject()) + Radius_Offset);
    // Without this first sample the first update would measure its turn from 0.
    previousReferenceAng = localSpinAngle(reference->transform());
}

void Static_Wheel_CS::update() {
    const MainBody_Setting_CS* main = mainScript.get();
    if (!main || !main->Visible_Flag) return;
    float turn = 0.0f;
    if (withStaticTrack) {
        const Static_Track_CS* track = trackScript.get();
        if (!track) return;
        turn = (isLeft ? track->Delta_Ang_L : track->Delta_Ang_R) * rate;
    } else {
        const Track_Scroll_CS* scroll = scrollScript.get();
        GameObject* reference = scroll ? scroll->Reference_Wheel.get() : nullptr;
        if (!reference) return;
        const float a = localSpinAngle(reference->transform());
        turn = deltaAngle(a, previousReferenceAng) * rate;
        // Unseen frames return before this point, so the first seen frame measures from the angle
        // of the last seen one.
        previousReferenceAng = a;
    }
    // The new rotation follows from the present one and the turn alone; the wheels of a standing
    // tank get the same pair frame after frame.
    const Quat& now = thisTransform->localRotation();
    // Comparing bits makes a reused result the same as a fresh one, and a rotation set from
    // elsewhere forces a new calculation.
    if (!spinKnown || !identicalBits(now, spunFrom) || !identicalBits(turn, spunBy)) {
        Vec3 angles = toEuler(now);
        angles.y -= turn;
        spunFrom = now;
        spunBy = turn;
        spunTo = fromEuler(angles);
        spinKnown = true;
    }
    thisTransform->setLocalRotation(spunTo);
}

void Static_Wheel_CS::TrackBroken_Linkage(int direction) {
    // 0 stands for the left side and 1 for the right; another value passes for both.
    if ((direction == 0 && !isLeft) || (direction == 1 && isLeft)) return;
    // Without its track the wheel rests on its own rim.
    auto* sphere = gameObject().getComponent<SphereCollider>();
    const float radius = meshHalfWidthX(gameObject());
    // A wheel without a mesh measures 0 and keeps the collider radius it had.
    if (sphere && radius > 0.0f) sphere->Radius = radius;
    scene().remove(*this);
}

TANKS_REGISTER_COMPONENT(Static_Wheel_CS)

} // namespace Morvane::Drokka
