#pragma once

#include "platform/core/Component.h"

namespace platform {
class Camera;
class Input;
} // namespace platform

namespace Morvane::Drokka {

/// The pivot of a tank's chase camera, normally below the turret. The chase camera is its child:
/// turning the pivot swings the camera around the tank in third-person view, and turns the view in
/// first-person view, where the camera sits on the pivot. The chase camera says which view is on
/// through Switch_View.
///
/// The chase camera looks along the pivot's -X axis (the pivot stands yawed 90 degrees at design
/// time, which is also its first-person pose), so the orbit's pitch is a turn about the pivot's Z.
class Look_At_Point_CS : public platform::Component {
public:
    float Offset_X = 0.0f;          // Pivot offset from its design position in third-person view, local X. [Units: m]
    float Offset_Y = -1.0f;         // The same, local Y. [Units: m]
    float Offset_Z = 0.75f;         // The same, local Z. [Units: m]
    float Horizontal_Speed = 3.0f;  // Yaw per unit of horizontal input per frame. [Units: degrees]
    float Vertical_Speed = 2.0f;    // Pitch per unit of vertical input per frame. [Units: degrees]
    bool Invert_Flag = false;       // Inverts the vertical input.

    static void describe(platform::TypeInfo<Look_At_Point_CS>& t);

    void Set_Input_Type(int type);
    void Set_Tank_ID(int id);
    void Receive_Current_ID(int id);
    void Switch_View(bool isTPV);
    void TurretBroken_Linkage();

    bool isThirdPersonViewForTests() const { return isThirdPersonView; }
    float angYForTests() const { return angY; }
    float angZForTests() const { return angZ; }

private:
    void start() override;
    void update() override;
    void KeyBoard_Input();
    void GamePad_Input();
    void Mouse_Input();
    void Rotate_TPS();
    void Rotate_FPS();
    platform::Vec3 offsetPosition() const { return initialPos + platform::Vec3(Offset_X, Offset_Y, Offset_Z); }

    platform::Vec3 initialPos{0.0f};
    float angY = 0.0f;
    float angZ = 0.0f;
    bool isThirdPersonView = true;
    float horizontal = 0.0f;
    float vertical = 0.0f;
    int invertNum = 1;
    platform::Ref<platform::Camera> mainCamera;
    bool isCurrent = false;
    int myID = 0;
    int inputType = 4;
    const platform::Input* input = nullptr;
};

} // namespace Morvane::Drokka
