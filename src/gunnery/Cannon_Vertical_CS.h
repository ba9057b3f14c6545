#pragma once

#include "gunnery/Gunnery_Seams.h"
#include "platform/core/Component.h"

namespace platform {
class Input;
}

namespace Morvane::Drokka {

class AI_CS;
class Bullet_Generator_CS;

class Turret_Horizontal_CS;

/// Raises and lowers the gun: by hand for the keyboard, stick and trigger input types; for the
/// pointer and AI types it follows the turret's aim position, along the line of sight in free aim
/// and by the ballistic elevation of the current shell's muzzle speed in lock-on. A negative local
/// pitch raises the muzzle.
class Cannon_Vertical_CS : public platform::Component {
public:
    float Max_Elevation = 13.0f;   // Largest elevation above the initial pitch; the lower pitch bound after set-up. [Units: degrees]
    float Max_Depression = 7.0f;   // Largest depression below it; the upper pitch bound after set-up. [Units: degrees]
    float Speed_Mag = 5.0f;        // Elevation speed at rate 1. [Units: degrees/s]
    float Buffer_Angle = 5.0f;     // Error band over which the automatic speed ramps down. [Units: degrees]
    bool Auto_Angle_Flag = true;   // Ballistic elevation (true) or the line of sight (false).
    bool Upper_Course = false;     // Take the steep one of the two ballistic solutions.
    float OpenFire_Angle = 180.0f; // Largest elevation error at which OpenFire_Flag holds. [Units: degrees]

    float Current_Rate = 0.0f;     // The negated automatic rate.
    bool OpenFire_Flag = false;    // The gun points within OpenFire_Angle of the aim.

    static void describe(platform::TypeInfo<Cannon_Vertical_CS>& t);

    void Complete_Turret();
    void Set_Input_Type(int type);
    void Set_Tank_ID(int id);
    void Receive_Current_ID(int id);
    void Get_AI(AI_CS* ai);
    void Start_Tracking(bool autoAngle);
    void Stop_Tracking();
    void TurretBroken_Linkage();

    /// The elevation above the turret's own tilt that lands a drag-free shell on the aim position;
    /// 45 when out of reach or straight above or below. [Units: degrees]
    float Auto_Angle() const;
    /// The elevation of the straight line from the gun base to the aim position, relative to the
    /// turret. [Units: degrees]
    float Manual_Angle() const;

    /// Muzzle speeds for tests that build no shell generator; the generator found at set-up wins.
    void setShellSpeed(const Shell_Speed* speed) { shellSpeed = speed; }

    float angXForTests() const { return angX; }
    bool isMovingForTests() const { return isMoving; }

private:
    void update() override;
    void fixedUpdate() override;
    void Rotate(float rate);
    void autoElevate();

    bool isReady = false; // Complete_Turret has arrived.
    bool isMoving = false;
    bool isTracking = false;
    float angX = 0.0f;
    float grabity = -9.81f;
    platform::Ref<platform::GameObject> thisTransform;
    platform::Ref<platform::GameObject> parentTransform;
    platform::Ref<Turret_Horizontal_CS> turretScript;
    platform::Ref<AI_CS> aiScript;
    const Shell_Speed* shellSpeed = nullptr;       // handed in by tests when no generator is set
    platform::Ref<Bullet_Generator_CS> generator;  // the first shell generator at or below this part
    mutable Shell_Speed generatorSpeed;
    const Shell_Speed* currentShellSpeed() const;
    bool isCurrent = false;
    int myID = 0;
    int inputType = 4;
    const platform::Input* input = nullptr;
};

} // namespace Morvane::Drokka
