#pragma once

#include "gunnery/Gunnery_Seams.h"
#include "platform/core/Component.h"

#include <string>

namespace platform {
class Camera;
class Image;
class Input;
class RectTransform;
class Rigidbody;
} // namespace platform

namespace Morvane::Drokka {

class AI_CS;
class Bullet_Generator_CS;

/// Turns the turret about its vertical axis: by hand for the keyboard, stick and trigger input
/// types, towards the aim position `Target_Pos` for the pointer and AI types. Owns the aim position
/// and the on-screen aim marker, and says whether the turret points closely enough to fire.
class Turret_Horizontal_CS : public platform::Component {
public:
    bool Limit_Flag = false;         // Traverse limited to a sector.
    float Max_Right = 170.0f;        // Right limit from the initial yaw; an absolute bound after set-up. [Units: degrees]
    float Max_Left = 170.0f;         // Left limit from the initial yaw; an absolute bound after set-up. [Units: degrees]
    float Speed_Mag = 10.0f;         // Traverse speed at rate 1. [Units: degrees/s]
    float Buffer_Angle = 5.0f;       // Error band in which the automatic traverse slows. [Units: degrees]
    float Acceleration_Time = 0.5f;  // Seconds for the rate to change by 1 while speeding up.
    float Deceleration_Time = 0.1f;  // Seconds for the rate to change by 1 while slowing down.
    float OpenFire_Angle = 180.0f;   // Largest yaw error at which OpenFire_Flag holds. [Units: degrees]
    std::string Aim_Marker_Name = "Aim_Marker"; // Scene object holding the aim marker image.

    platform::Vec3 Target_Pos{0.0f}; // World aim position.
    platform::Vec3 Adjust_Ang{0.0f}; // Hand correction: x adds to the yaw error, y to the gun's elevation error.
    float Current_Rate = 0.0f;       // Signed traverse rate, -1 .. 1.
    bool OpenFire_Flag = true;       // The turret points at the aim position within OpenFire_Angle.

    static void describe(platform::TypeInfo<Turret_Horizontal_CS>& t);

    void Complete_Turret();
    void Set_Input_Type(int type);
    void Set_Tank_ID(int id);
    void Receive_Current_ID(int id);
    void Get_AI(AI_CS* ai);
    void AI_Set_Lock_On(platform::GameObject* target);
    void AI_Reset_Lock_On();
    void TurretBroken_Linkage();

    /// Puts the turret out of action for `count` seconds. False, changing nothing, during a trouble.
    bool Trouble(float count);
    /// Draws a new aim point on the AI's locked target: scatter plus the lead of the target's motion.
    void AI_Random_Offset();

    /// Muzzle speeds for tests that build no shell generator; the generator found at set-up wins.
    void setShellSpeed(const Shell_Speed* speed) { shellSpeed = speed; }

    int modeForTests() const { return mode; }
    bool isMovingForTests() const { return isMoving; }
    bool isTrackingForTests() const { return isTracking; }
    float angYForTests() const { return angY; }
    platform::GameObject* targetForTests() const { return targetTransform.get(); }
    platform::Vec3 targetOffsetForTests() const { return targetOffset; }

private:
    void start() override;
    void update() override;
    void lateUpdate() override;
    void fixedUpdate() override;
    platform::Routine Trouble_Count(float count);

    void Rotate(float rate);
    void pointerInput();
    void switchMode();
    platform::Camera* rayCamera(const platform::Vec2& p) const;
    void lockOnRaycast(const platform::Vec2& p);
    void freeAimRaycast(const platform::Vec2& p);
    void placeMarker();
    void showMarker(bool show);
    void autoTraverse();

    bool isReady = false;            // Complete_Turret has arrived.
    bool isMoving = false;
    bool isTracking = false;
    bool isTrouble = false;
    float angY = 0.0f;
    platform::Ref<platform::GameObject> targetTransform;
    platform::Ref<platform::Rigidbody> targetRigidbody;
    platform::Vec3 targetOffset{0.0f};
    platform::Ref<platform::GameObject> thisTransform;
    platform::Ref<platform::GameObject> bodyTransform;
    platform::Ref<platform::GameObject> rootTransform;
    platform::Ref<platform::Image> markerImage;
    platform::Ref<platform::RectTransform> markerTransform;
    platform::Ref<AI_CS> aiScript;
    const Shell_Speed* shellSpeed = nullptr;       // handed in by tests when no generator is set
    platform::Ref<Bullet_Generator_CS> generator;  // the first shell generator at or below this part
    mutable Shell_Speed generatorSpeed;
    const Shell_Speed* currentShellSpeed() const;
    platform::Ref<platform::Camera> gunCam;
    int mode = 0;
    int layerMask = -1029;
    bool isCurrent = false;
    int myID = 0;
    int inputType = 4;
    platform::Vec3 previousMousePos{0.0f};
    const platform::Input* input = nullptr;
};

} // namespace Morvane::Drokka
