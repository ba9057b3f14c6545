/*
 * Drives one audio source in one of four roles chosen by Type: engine, impact, turret motor or gun
 * motor. Start-up prepares the source and finds what the role listens to, then each physics step
 * turns a wheel speed, a jump in vertical speed or a motor rate into volume, and for engine and
 * impact also pitch. The engine's two reference wheels come from a track's handler or, on a
 * vehicle without tracks, from a search by name. Impact and motor steps run only while the tank is
 * the current one; the engine's runs regardless. The damage handlers silence the source and remove
 * the component.
 */
#include "scenario/Sound_Control_CS.h"

#include "gunnery/Cannon_Vertical_CS.h"
#include "gunnery/Turret_Horizontal_CS.h"
#include "mobility/Drive_Wheel_CS.h"
#include "mobility/Static_Track_CS.h"
#include "mobility/Track_Scroll_CS.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/Log.h"
#include "platform/core/Scene.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"

#include <cmath>
#include <vector>

namespace Morvane::Drokka {

using namespace platform;

void Sound_Control_CS::describe(TypeInfo<Sound_Control_CS>& t) {
    t.field("Type", &Sound_Control_CS::Type, "0 engine, 1 impact, 2 turret motor, 3 gun motor.");
    t.field("Min_Engine_Pitch", &Sound_Control_CS::Min_Engine_Pitch, "Engine pitch at standstill.");
    t.field("Max_Engine_Pitch", &Sound_Control_CS::Max_Engine_Pitch, "Engine pitch at Max_Velocity.");
    t.field("Min_Engine_Volume", &Sound_Control_CS::Min_Engine_Volume, "Engine volume at standstill. [Limits: 0..1]");
    t.field("Max_Engine_Volume", &Sound_Control_CS::Max_Engine_Volume, "Engine volume at Max_Velocity. [Limits: 0..1]");
    t.field("Max_Velocity", &Sound_Control_CS::Max_Velocity, "Rim speed that counts as full speed. [Units: m/s]");
    t.field("Min_Impact", &Sound_Control_CS::Min_Impact,
            "Smallest change of vertical speed between two steps that sounds. [Units: m/s]");
    t.field("Max_Impact", &Sound_Control_CS::Max_Impact, "Change that sounds at full pitch and volume. [Units: m/s]");
    t.field("Min_Impact_Pitch", &Sound_Control_CS::Min_Impact_Pitch, "Impact pitch at Min_Impact.");
    t.field("Max_Impact_Pitch", &Sound_Control_CS::Max_Impact_Pitch, "Impact pitch at Max_Impact.");
    t.field("Min_Impact_Volume", &Sound_Control_CS::Min_Impact_Volume, "Impact volume at Min_Impact.");
    t.field("Max_Impact_Volume", &Sound_Control_CS::Max_Impact_Volume, "Impact volume at Max_Impact.");
    t.field("Max_Motor_Volume", &Sound_Control_CS::Max_Motor_Volume, "Motor volume at full motor rate. [Limits: 0..1]");
    t.handler("Set_Tank_ID", &Sound_Control_CS::Set_Tank_ID);
    t.handler("Receive_Current_ID", &Sound_Control_CS::Receive_Current_ID);
    t.handler("Get_Static_Track", &Sound_Control_CS::Get_Static_Track);
    t.handler("Get_Track_Scroll", &Sound_Control_CS::Get_Track_Scroll);
    t.handler("TurretBroken_Linkage", &Sound_Control_CS::TurretBroken_Linkage);
    t.handler("MainBodyBroken_Linkage", &Sound_Control_CS::MainBodyBroken_Linkage);
}

void Sound_Control_CS::awake() {
    thisAudioSource.reset(gameObject().getComponent<AudioSource>());
    if (!thisAudioSource) {
        log::error("AudioSource cannot be found in " + gameObject().name());
        scene().remove(*this);
        return;
    }
    // Playback is started from code here: loops begin silent in start(), and the impact clip waits
    // for an impact.
    thisAudioSource->Play_On_Awake = false;
}

void Sound_Control_CS::start() {
    AudioSource* source = thisAudioSource.get();
    if (!source) return;
    switch (Type) {
    case 0: {
        source->setLoop(true);
        // The loop starts at volume zero and plays on without a break; engineStep sets the audible
        // volume from the first physics step.
        source->setVolume(0.0f);
        source->play();
        GameObject* body = gameObject().parent();
        // With a track the references arrive with its announcement.
        const bool tracked = body && (body->getComponentInChildren<Static_Track_CS>(true) ||
                                      body->getComponentInChildren<Track_Scroll_CS>(true));
        // A track's handler may have delivered a wheel before this runs, and then the search is
        // skipped as well.
        if (!tracked && !leftRigidbody && !rightRigidbody) findDriveWheels();
        break;
    }
    case 1:
        source->setLoop(false);
        mainRigidBody.reset(gameObject().getComponent<Rigidbody>());
        // Kept because playImpact waits this long before another impact may sound.
        clipLength = source->clipLength();
        break;
    case 2:
    case 3:
        source->setLoop(true);
        source->setVolume(0.0f);
        source->play();
        if (Type == 2) turretScript.reset(gameObject().getComponent<Turret_Horizontal_CS>());
        else cannonScript.reset(gameObject().getComponent<Cannon_Vertical_CS>());
        break;
    default: break;
    }
}

// Stores the wheel's body with its rim length, from which engineStep gets the rim speed. A wheel
// without a sphere collider gets length 0 and so counts as standing still.
void Sound_Control_CS::takeReference(GameObject& wheel, bool left) {
    auto* body = wheel.getComponent<Rigidbody>();
    const auto* sphere = wheel.getComponent<SphereCollider>();
    const float circumference = DOUBLE_PI * (sphere ? sphere->Radius : 0.0f);
    if (left) {
        leftRigidbody.reset(body);
        leftCircumference = circumference;
    } else {
        rightRigidbody.reset(body);
        rightCircumference = circumference;
    }
}

// Sprocket wheels are preferred; a side without one falls back to the first steered wheel of that
// side that has Drive_Flag set. Both sides must be found, or the component removes itself.
void Sound_Control_CS::findDriveWheels() {
    GameObject* body = gameObject().parent();
    std::vector<Drive_Wheel_CS*> wheels;
    if (body) body->getComponentsInChildren(wheels, true);
    GameObject* left = nullptr;
    GameObject* right = nullptr;
    for (Drive_Wheel_CS* w : wheels) {
        if (w->gameObject().name() == "SprocketWheel_L") left = &w->gameObject();
        else if (w->gameObject().name() == "SprocketWheel_R") right = &w->gameObject();
    }
    if (!left || !right)
        for (Drive_Wheel_CS* w : wheels) {
            if (!w->Drive_Flag) continue;
            if (!left && w->gameObject().name() == "SteeredWheel_L") left = &w->gameObject();
            else if (!right && w->gameObject().name() == "SteeredWheel_R") right = &w->gameObject();
        }
    if (!left || !right) {
        log::error("Reference Wheels for the engine sound can not be found.");
        scene().remove(*this);
        return;
    }
    takeReference(*left, true);
    takeReference(*right, false);
}

void Sound_Control_CS::Set_Tank_ID(int id) { myID = id; }

// The comparison is made only when this arrives, so Set_Tank_ID has to come first; a later change
// of myID shows only at the next call.
void Sound_Control_CS::Receive_Current_ID(int id) { isCurrent = id == myID; }

void Sound_Control_CS::Get_Static_Track(Static_Track_CS* track) {
    if (Type != 0) return;
    GameObject* left = track ? track->Reference_L.get() : nullptr;
    GameObject* right = track ? track->Reference_R.get() : nullptr;
    if (!left || !right) {
        log::warning("Reference Wheels for the engine sound can not be found.");
        scene().remove(*this);
        return;
    }
    takeReference(*left, true);
    takeReference(*right, false);
}

// Brings one wheel per call, unlike Get_Static_Track, which brings both. Until the second side
// arrives, engineStep counts that side as 0.
void Sound_Control_CS::Get_Track_Scroll(Track_Scroll_CS* scroll) {
    if (Type != 0) return;
    GameObject* wheel = scroll ? scroll->Reference_Wheel.get() : nullptr;
    if (!wheel) {
        log::warning("Reference Wheels for the engine sound can not be found.");
        scene().remove(*this);
        return;
    }
    // The side is read from the wheel's local position: y above zero is left, anything else right.
    takeReference(*wheel, wheel->transform().localPosition().y > 0.0f);
}

void Sound_Control_CS::fixedUpdate() {
    // engineStep and motorStep use the source without a check of their own, so this test has to
    // stay ahead of them.
    if (!thisAudioSource) return;
    switch (Type) {
    case 0: engineStep(); break;
    case 1:
        if (isCurrent && isPrepared) impactCheck();
        break;
    case 2:
        if (isCurrent)
            if (const Turret_Horizontal_CS* turret = turretScript.get()) motorStep(turret->Current_Rate);
        break;
    case 3:
        if (isCurrent)
            if (const Cannon_Vertical_CS* cannon = cannonScript.get()) motorStep(cannon->Current_Rate);
        break;
    default: break;
    }
}

void Sound_Control_CS::engineStep() {
    // The sound reads what the last step left: asking the body itself would first apply every pose
    // written since, a whole sync of the world for each tank's engine in every step.
    auto rimSpeed = [](const Rigidbody* body, float circumference) {
        Rigidbody::SimulatedState s;
        // Turns per second times rim length. The length of the angular velocity has no sign, so
        // wheels turning opposite ways in a pivot turn add up instead of cancelling. A missing
        // body, or one without a simulated state, gives 0.
        return body && body->peekSimulated(s) ? glm::length(s.angularVelocity) / DOUBLE_PI * circumference : 0.0f;
    };
    const float left = rimSpeed(leftRigidbody.get(), leftCircumference);
    const float right = rimSpeed(rightRigidbody.get(), rightCircumference);
    // Mean rim speed as a share of Max_Velocity: 6 and 2 m/s with a Max_Velocity of 8 give 0.5.
    const float target = (left + right) * 0.5f / Max_Velocity;
    // At most 0.02 per physics step, so going from 0 to 0.5 takes 25 steps and the engine note
    // glides instead of jumping.
    currentRate = moveTowards(currentRate, target, 0.02f);
    // Only the copy is limited to 0..1; currentRate itself may go above 1 when the wheels
    // overspeed.
    const float rate = clamp01(currentRate);
    AudioSource* source = thisAudioSource.get();
    source->setPitch(Min_Engine_Pitch + (Max_Engine_Pitch - Min_Engine_Pitch) * rate);
    source->setVolume(Min_Engine_Volume + (Max_Engine_Volume - Min_Engine_Volume) * rate);
}

void Sound_Control_CS::motorStep(float motorRate) {
    AudioSource* source = thisAudioSource.get();
    // The sign of the rate is only the direction of turning, so both directions sound equally
    // loud.
    const float target = Max_Motor_Volume * clamp01(std::abs(motorRate));
    // Continues from the source's present volume, so no separate state is kept; a rise from 0 to
    // 0.5 takes 25 steps.
    source->setVolume(moveTowards(source->Volume, target, 0.02f));
}

// Compares the vertical speed with that of the last quiet step: from -3 to -0.5 m/s is a change of
// 2.5, which sounds if Min_Impact is below that.
void Sound_Control_CS::impactCheck() {
    const Rigidbody* body = mainRigidBody.get();
    Rigidbody::SimulatedState s;
    if (!body || !body->peekSimulated(s)) return;
    const float vertical = s.velocity.y;
    const float change = std::abs(previousVelocity - vertical);
    // Most steps end here; only a sounding impact needs the routine that waits for its end.
    if (change <= Min_Impact) {
        previousVelocity = vertical;
        return;
    }
    startRoutine(playImpact(change));
}

Routine Sound_Control_CS::playImpact(float change) {
    // Keeps fixedUpdate from calling impactCheck until the clip has ended, so one landing cannot
    // start several overlapping sounds.
    isPrepared = false;
    // The share is counted from zero change: 3 m/s with a Max_Impact of 6 gives 0.5, halfway
    // between the lowest and highest pitch and volume. Larger changes stop at 1.
    const float f = clamp01(change / Max_Impact);
    AudioSource* source = thisAudioSource.get();
    source->setPitch(Min_Impact_Pitch + (Max_Impact_Pitch - Min_Impact_Pitch) * f);
    source->setVolume(Min_Impact_Volume + (Max_Impact_Volume - Min_Impact_Volume) * f);
    source->play();
    co_await waitSeconds(clipLength);
    isPrepared = true;
    // The speed has moved on during the wait; comparing the next step with the value from before
    // the impact could sound a false one. The body is looked up again because it may be gone by
    // now.
    if (const Rigidbody* b = mainRigidBody.get()) previousVelocity = b->velocity().y;
}

void Sound_Control_CS::stopAndRemove() {
    // The source is a component of its own, so a loop would play on if only this one were removed.
    if (AudioSource* source = thisAudioSource.get()) source->stop();
    scene().remove(*this);
}

void Sound_Control_CS::TurretBroken_Linkage() { stopAndRemove(); }

void Sound_Control_CS::MainBodyBroken_Linkage() {
    // The impact sound survives the loss of the main body; the engine and motor sounds end with
    // it.
    if (Type != 1) stopAndRemove();
}

TANKS_REGISTER_COMPONENT(Sound_Control_CS)

} // namespace Morvane::Drokka
