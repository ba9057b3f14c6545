#pragma once

#include "platform/core/Component.h"

namespace platform {
class AudioSource;
class Rigidbody;
} // namespace platform

namespace Morvane::Drokka {

class Cannon_Vertical_CS;
class Static_Track_CS;
class Track_Scroll_CS;
class Turret_Horizontal_CS;

/// Drives one sound source of a tank, in one of four roles chosen by `Type`:
/// 0 the engine, whose pitch and volume follow the rim speed of the tank's reference wheels (every tank);
/// 1 the thump of the main body landing, when its vertical speed changes abruptly between two steps;
/// 2 and 3 the whine of the turret traverse and of the gun elevation, whose volume follows the motor.
/// Roles 1 to 3 sound only on the tank the player currently drives. Each role sits on the object of
/// what it listens to: the engine on a child of the main body, the impact on the main body, the motors
/// on the turret and gun objects, each with its own sound source.
class Sound_Control_CS : public platform::Component {
public:
    int Type = 0;                    // 0 engine, 1 impact, 2 turret motor, 3 gun motor.
    float Min_Engine_Pitch = 1.0f;   // Engine pitch at standstill.
    float Max_Engine_Pitch = 2.0f;   // Engine pitch at Max_Velocity.
    float Min_Engine_Volume = 0.1f;  // Engine volume at standstill. [Limits: 0..1]
    float Max_Engine_Volume = 0.3f;  // Engine volume at Max_Velocity. [Limits: 0..1]
    float Max_Velocity = 7.0f;       // Rim speed that counts as full speed. [Units: m/s] [Limits: > 0]
    float Min_Impact = 0.25f;        // Smallest change of vertical speed between two steps that sounds. [Units: m/s]
    float Max_Impact = 0.5f;         // Change that sounds at full pitch and volume. [Units: m/s] [Limits: > 0]
    float Min_Impact_Pitch = 0.3f;
    float Max_Impact_Pitch = 1.0f;
    float Min_Impact_Volume = 0.1f;
    float Max_Impact_Volume = 0.5f;
    float Max_Motor_Volume = 0.5f;   // Motor volume at full motor rate. [Limits: 0..1]

    static constexpr float DOUBLE_PI = 6.2831855f;

    static void describe(platform::TypeInfo<Sound_Control_CS>& t);

    void Set_Tank_ID(int id);
    void Receive_Current_ID(int id);
    void Get_Static_Track(Static_Track_CS* track);
    void Get_Track_Scroll(Track_Scroll_CS* scroll);
    void TurretBroken_Linkage();
    void MainBodyBroken_Linkage();

    float currentRateForTests() const { return currentRate; }
    bool hasReferencesForTests(bool left) const {
        return left ? leftRigidbody.get() != nullptr : rightRigidbody.get() != nullptr;
    }

private:
    void awake() override;
    void start() override;
    void fixedUpdate() override;

    /// Takes the drive wheels named as sprockets, else the driven steered wheels, as references.
    void findDriveWheels();
    void takeReference(platform::GameObject& wheel, bool left);
    void engineStep();
    void motorStep(float motorRate);
    /// The impact check: plays the clip for a large enough change of vertical speed.
    void impactCheck();
    platform::Routine playImpact(float change);
    void stopAndRemove();

    platform::Ref<platform::Rigidbody> leftRigidbody, rightRigidbody;
    float leftCircumference = 0.0f, rightCircumference = 0.0f;
    float currentRate = 0.0f;
    float previousVelocity = 0.0f;
    bool isPrepared = true;
    platform::Ref<platform::Rigidbody> mainRigidBody;
    float clipLength = 0.0f;
    platform::Ref<Turret_Horizontal_CS> turretScript;
    platform::Ref<Cannon_Vertical_CS> cannonScript;
    platform::Ref<platform::AudioSource> thisAudioSource;
    bool isCurrent = false;
    int myID = 0;
};

} // namespace Morvane::Drokka
