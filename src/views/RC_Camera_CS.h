#pragma once

#include "platform/core/Component.h"

#include <vector>

namespace platform {
class AudioListener;
class Camera;
class Input;
} // namespace platform

namespace Morvane::Drokka {

class Game_Controller_CS;

/// The battle's scene camera, outside all tanks. It stands on the camera post nearest to the
/// current tank and keeps looking at it; the player can zoom and turn it by hand, and Tab switches
/// between it and the current tank's chase camera. It opens as the chosen view.
class RC_Camera_CS : public platform::Component {
public:
    int Input_Type = 4;               // Its own input handler: 0 keys, 1 and 3 stick, 2 trigger, 4 mouse; others none.
    float FOV = 20.0f;                // Vertical field of view now; zooming changes it. [Units: degrees]
    float Horizontal_Speed = 1.0f;    // Yaw per unit of horizontal pointer movement. [Units: degrees]
    float Vertical_Speed = 1.0f;      // Pitch per unit of vertical pointer movement. [Units: degrees]
    float Zoom_Speed = 0.3f;          // Field of view per zoom step. [Units: degrees]
    float Min_FOV = 1.0f;             // Lower bound of FOV. [Units: degrees]
    float Max_FOV = 50.0f;            // Upper bound of FOV. [Units: degrees]
    platform::Ref<platform::GameObject> Position_Pack; // Its children mark the camera posts, in child order.

    // Working state. The gun camera writes gunCamMode and then calls Control_Enabled().
    bool isRcCamEnabled = true;       // The scene camera is the chosen view.
    int gunCamMode = 0;               // The current tank's gun camera: 0 off, 1 inset, 2 full screen.
    int currentID = 1;                // ID of the tank being watched.

    static void describe(platform::TypeInfo<RC_Camera_CS>& t);

    /// Called by the game controller after it told the tanks; also by itself while its target is gone.
    void Receive_Current_ID(int id);
    void Change_GunCamera_Mode(int tempMode);
    /// Applies the camera arbitration rule to this camera and its listener.
    void Control_Enabled();

    platform::GameObject* targetForTests() const { return targetTransform.get(); }
    const std::vector<platform::Vec3>& postsForTests() const { return camPositions; }
    bool isTurningForTests() const { return isTurning; }

private:
    void awake() override;
    void start() override;
    void update() override;
    void Set_Positions();
    void KeyBoard_Input();
    void Stick_Input();
    void Trigger_Input();
    void Mouse_Input();
    void Zoom(float delta);
    void Stick_Rotate();
    void Rotate();
    void Post_Control();
    void lookAtTarget();
    void switchTargetCamera();

    platform::Ref<platform::GameObject> targetTransform;
    platform::Ref<platform::Camera> thisCamera;
    platform::Ref<platform::AudioListener> thisAudioListener;
    platform::Ref<Game_Controller_CS> controllerScript;
    std::vector<platform::Vec3> camPositions;
    float horizontal = 0.0f;
    float vertical = 0.0f;
    bool isTurning = false;
    platform::Vec2 previousMousePos{0.0f};
    const platform::Input* input = nullptr;
};

} // namespace Morvane::Drokka
