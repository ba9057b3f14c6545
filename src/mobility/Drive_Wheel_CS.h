#pragma once

#include "platform/core/Component.h"

namespace platform {
class Rigidbody;
}

namespace Morvane::Drokka {

class Drive_Control_CS;

/// A physically driven wheel: every physics step it takes the drive control's values for its side,
/// caps its angular speed at the commanded share of its top angular speed, sets its angular drag to
/// the side's brake drag and, when it drives, turns itself about its axle (its local y axis). Braking
/// and turning come from the drag and the cap, never from a force on the body.
///
/// A left wheel has a local Euler angle of 0 about z; right wheels are mounted turned over by 180
/// degrees about z, so the same world direction is a negative torque on the left and a positive one
/// on the right.
class Drive_Wheel_CS : public platform::Component {
public:
    bool Drive_Flag = true;   // Receives torque; without it the wheel only gets its cap and drag (an idler).
    float Radius = 0.3f;      // For the angular-speed cap. [Units: m]

    static void describe(platform::TypeInfo<Drive_Wheel_CS>& t);

    void Get_Drive_Control(Drive_Control_CS* script);
    void TrackBroken_Linkage(int direction);
    void MainBodyBroken_Linkage();

    bool isLeftForTests() const { return isLeft; }
    bool isSteeredWheelForTests() const { return isSteeredWheel; }
    float maxAngVelocityForTests() const { return maxAngVelocity; }

private:
    void start() override;
    void fixedUpdate() override;
    void update() override;
    /// Infinite angular drag: the wheel no longer turns.
    void lock();

    platform::Ref<platform::Rigidbody> thisRigidbody;
    platform::Transform* thisTransform = nullptr;
    bool isLeft = true;
    bool isSteeredWheel = false;
    bool isStabilised = false; // a Stabilizer_CS on this object holds the wheel's tilt
    float maxAngVelocity = 0.0f; // [Units: rad/s]
    platform::Quat storedRot{1, 0, 0, 0};
    float storedSpin = 0.0f; // the y angle of storedRot
    bool isFixed = false;
    // The spin last read off the held wheel, and the rotation it was read from.
    platform::Quat spinReadFrom{1, 0, 0, 0};
    float spinRead = 0.0f;
    bool spinKnown = false;
    platform::Ref<Drive_Control_CS> controlScript;
};

} // namespace Morvane::Drokka
