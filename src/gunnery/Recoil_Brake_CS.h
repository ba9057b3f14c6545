#pragma once

#include "platform/core/Component.h"

namespace Morvane::Drokka {

/// Slides a barrel back and out again at each shot of its barrel number: a quarter sine back over
/// `Recoil_Time`, a quarter cosine forward over `Return_Time`. A shot that arrives during the motion
/// gets no motion of its own.
class Recoil_Brake_CS : public platform::Component {
public:
    float Recoil_Time = 0.25f;    // Run-back. [Units: s]
    float Return_Time = 0.45f;    // Run-out. [Units: s]
    float Recoil_Length = 0.2f;   // Along the barrel's local backward axis. [Units: m]
    static constexpr float HALF_PI = 1.5707964f;

    static void describe(platform::TypeInfo<Recoil_Brake_CS>& t);

    void Complete_Turret();
    void Set_Barrel_Type(int type);
    void Fire_Linkage(int direction);
    void TurretBroken_Linkage();
    platform::Routine Recoil_Brake();

    bool isReadyForTests() const { return isReady; }
    int barrelTypeForTests() const { return barrelType; }

private:
    int barrelType = 0;
    bool isReady = true;
    platform::Transform* thisTransform = nullptr;
    platform::Vec3 initialPos{0.0f};
};

/// Build-time data of a barrel part. At creation it tells the recoil brake and the shell generator
/// below it their barrel type, and then removes itself.
class Barrel_Base_CS : public platform::Component {
public:
    int Materials_Num = 1;
    float Durability = platform::kInfinity;
    float Sub_Durability = 100000.0f;
    float Trouble_Time = 20.0f;        // [Units: s]
    int Barrel_Type = 0;               // 0 fires on every shot; 1 and 2 alternate.

    static void describe(platform::TypeInfo<Barrel_Base_CS>& t);

private:
    void awake() override;
};

} // namespace Morvane::Drokka
