/*
 * Scrolls a track's texture by the turn of a reference wheel. start() finds the material, the
 * wheel's side and its starting angle, then tells the parent's objects about itself. update() adds
 * each change of angle to `offsetX`, and a break message for the same side removes the whole
 * object.
 */
#include "mobility/Track_Scroll_CS.h"

#include "framework/MainBody_Setting_CS.h"
#include "mobility/Static_Track_CS.h"
#include "platform/core/Log.h"
#include "platform/core/Scene.h"
#include "platform/render/MeshRenderer.h"

namespace Morvane::Drokka {

using namespace platform;

void Track_Scroll_CS::describe(TypeInfo<Track_Scroll_CS>& t) {
    t.field("Reference_Wheel", &Track_Scroll_CS::Reference_Wheel, "The physical wheel whose spin moves the texture.");
    t.field("Scroll_Rate", &Track_Scroll_CS::Scroll_Rate, "Texture offset per degree of wheel turn.");
    t.field("Tex_Name", &Track_Scroll_CS::Tex_Name, "The material's texture slot to scroll.");
    t.handler("Get_MainScript", &Track_Scroll_CS::Get_MainScript);
    t.handler("TrackBroken_Linkage", &Track_Scroll_CS::TrackBroken_Linkage);
}

void Track_Scroll_CS::Get_MainScript(MainBody_Setting_CS* script) { mainScript.reset(script); }

void Track_Scroll_CS::start() {
    if (auto* renderer = gameObject().getComponent<MeshRenderer>()) thisMaterial = &renderer->material();
    GameObject* reference = Reference_Wheel.get();
    if (!reference) {
        log::warning("Reference Wheel is not assigned in " + gameObject().name());
        scene().remove(*this);
        return;
    }
    // A local y above 0 means left (0); zero or less means right (1).
    direction = reference->transform().localPosition().y > 0.0f ? 0 : 1;
    // Taken here so that the first update() measures from the wheel's present angle and not from
    // 0.
    previousAng = localSpinAngle(reference->transform());
    // Sent last, when `direction` is already settled for whoever receives it.
    if (GameObject* parent = gameObject().parent())
        scene().broadcastMessage(*parent, "Get_Track_Scroll", static_cast<Component*>(this));
}

void Track_Scroll_CS::update() {
    const MainBody_Setting_CS* main = mainScript.get();
    GameObject* reference = Reference_Wheel.get();
    // Skipped frames leave `previousAng` alone, so the next visible frame measures from the last
    // one that scrolled.
    if (!main || !main->Visible_Flag || !reference) return;
    const float a = localSpinAngle(reference->transform());
    // At the default rate a turn of 10 degrees adds 10 * 0.0005 = 0.005 texture widths.
    offsetX += deltaAngle(a, previousAng) * Scroll_Rate;
    if (thisMaterial) thisMaterial->setTextureOffset(Tex_Name, Vec2(offsetX, 0.0f));
    previousAng = a;
}

void Track_Scroll_CS::TrackBroken_Linkage(int brokenSide) {
    if (brokenSide == direction) scene().remove(gameObject());
}

TANKS_REGISTER_COMPONENT(Track_Scroll_CS)

} // namespace Morvane::Drokka
