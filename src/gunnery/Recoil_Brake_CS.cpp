/*
 * Moves a barrel through its recoil stroke and hands out barrel numbers. Barrel_Base_CS broadcasts
 * its number as it wakes, and Recoil_Brake_CS stores it to pick out its own shots. Complete_Turret
 * must come before the first shot, because it records the rest position; each accepted
 * Fire_Linkage then runs one Recoil_Brake routine, with isReady barring another until it ends.
 */
#include "gunnery/Recoil_Brake_CS.h"

#include "platform/core/Scene.h"
#include "platform/core/Time.h"

#include <cmath>

namespace Morvane::Drokka {

using namespace platform;

void Recoil_Brake_CS::describe(TypeInfo<Recoil_Brake_CS>& t) {
    t.field("Recoil_Time", &Recoil_Brake_CS::Recoil_Time, "Run-back time. [Units: s]");
    t.field("Return_Time", &Recoil_Brake_CS::Return_Time, "Run-out time. [Units: s]");
    t.field("Recoil_Length", &Recoil_Brake_CS::Recoil_Length, "Run-back distance along local -z. [Units: m]");
    t.handler("Complete_Turret", &Recoil_Brake_CS::Complete_Turret);
    t.handler("Set_Barrel_Type", &Recoil_Brake_CS::Set_Barrel_Type);
    t.handler("Fire_Linkage", &Recoil_Brake_CS::Fire_Linkage);
    t.handler("TurretBroken_Linkage", &Recoil_Brake_CS::TurretBroken_Linkage);
    t.routine("Recoil_Brake", &Recoil_Brake_CS::Recoil_Brake);
}

void Recoil_Brake_CS::Complete_Turret() {
    thisTransform = &transform();
    initialPos = thisTransform->localPosition();
}

void Recoil_Brake_CS::Set_Barrel_Type(int type) { barrelType = type; }

void Recoil_Brake_CS::Fire_Linkage(int direction) {
    if (!isReady || !thisTransform) return;
    // Type 0 moves at every shot; type 1 moves only when the direction is 1.
    if (barrelType != 0 && barrelType != direction) return;
    isReady = false;
    startRoutine(Recoil_Brake());
}

void Recoil_Brake_CS::TurretBroken_Linkage() { scene().remove(*this); }

Routine Recoil_Brake_CS::Recoil_Brake() {
    for (float t = 0.0f; t < Recoil_Time; t += time().deltaTime) {
        // Each position is worked out from initialPos, so nothing adds up from shot to shot.
        // Halfway through the time the sine is 0.707, which puts a 0.2 m stroke at 0.141 m.
        thisTransform->setLocalPosition(initialPos - Vec3(0.0f, 0.0f, std::sin(t / Recoil_Time * HALF_PI) * Recoil_Length));
        co_await nextFrame();
    }
    for (float t = 0.0f; t < Return_Time; t += time().deltaTime) {
        // The added quarter turn starts the sine at 1, where the run-back ended, and takes it down
        // to 0.
        thisTransform->setLocalPosition(
            initialPos - Vec3(0.0f, 0.0f, std::sin(t / Return_Time * HALF_PI + HALF_PI) * Recoil_Length));
        co_await nextFrame();
    }
    isReady = true;
}

void Barrel_Base_CS::describe(TypeInfo<Barrel_Base_CS>& t) {
    t.field("Materials_Num", &Barrel_Base_CS::Materials_Num, "Materials of the barrel part.");
    t.field("Durability", &Barrel_Base_CS::Durability, "Penetration threshold of the barrel part.");
    t.field("Sub_Durability", &Barrel_Base_CS::Sub_Durability, "Trouble threshold of the barrel part.");
    t.field("Trouble_Time", &Barrel_Base_CS::Trouble_Time, "[Units: s]");
    t.field("Barrel_Type", &Barrel_Base_CS::Barrel_Type, "0 fires on every shot; 1 and 2 alternate.");
}

void Barrel_Base_CS::awake() {
    scene().broadcastMessage(gameObject(), "Set_Barrel_Type", Barrel_Type);
    // Only this component goes; the barrel object stays.
    scene().remove(*this);
}

TANKS_REGISTER_COMPONENT(Recoil_Brake_CS)
TANKS_REGISTER_COMPONENT(Barrel_Base_CS)

} // namespace Morvane::Drokka
