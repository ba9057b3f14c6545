#pragma once

#include "platform/core/Component.h"

namespace platform {
class AudioListener;
class Camera;
class Input;
} // namespace platform

namespace Morvane::Drokka {

/// The chase camera of one tank, a child of the tank's look-at point, which swings it around. It
/// only slides along its own viewing axis; at the near limit it switches the tank to first-person
/// view and back when pulled out. Only the current tank's chase camera is ever on, and only while
/// neither the scene camera nor the full-screen gun sight has the view.
class Camera_Distance_CS : public platform::Component {
public:
    float FPV_FOV = 50.0f;                // Vertical field of view in first-person view. [Units: degrees]
    float TPV_FOV = 30.0f;                // Vertical field of view in third-person view. [Units: degrees]
    float Clipping_Planes_Near = 0.05f;   // Near clipping distance. [Units: m] [Limits: > 0]
    float Min_Distance = 1.0f;            // At or below it a step closer switches to first-person view. [Units: m]
    float Max_Distance = 30.0f;           // At or beyond it a step away is refused. [Units: m]

    // Working state. The gun camera writes gunCamMode and then calls Control_Enabled().
    float currentDistance = 0.0f;         // Wheel travel done so far. [Units: m]
    float targetDistance = 0.0f;          // Wheel travel asked for. [Units: m]
    bool isTPV = true;                    // Third-person view (false: first-person).
    int gunCamMode = 0;                   // The tank's gun camera: 0 off, 1 inset, 2 full screen.
    bool isRcCamEnabled = false;          // The scene camera is the chosen view.
    bool isCurrent = false;               // This tank is the current tank.

    static void describe(platform::TypeInfo<Camera_Distance_CS>& t);

    void Set_Input_Type(int type);
    void Set_Tank_ID(int id);
    void Receive_Current_ID(int id);
    void Switch_Camera(bool flag);
    void Change_GunCamera_Mode(int tempMode);
    /// Applies the camera arbitration rule to this camera and its listener.
    void Control_Enabled();

    /// One step closer by `rate`; at the near limit, the switch to first-person view.
    void Forward(float rate);
    /// One step away by `rate`; out of first-person view, the switch back to third-person view.
    void Backward(float rate);

private:
    void awake() override;
    void update() override;
    void KeyBoard_Input();
    void Stick_Input();
    void Trigger_Input();
    void Mouse_Input();
    float lookAtDistance() const;
    void resetTravel() { currentDistance = targetDistance = 0.0f; }

    platform::Ref<platform::Camera> thisCamera;
    platform::Ref<platform::AudioListener> thisAudioListener;
    int myID = 0;
    int inputType = 4;
    const platform::Input* input = nullptr;
};

} // namespace Morvane::Drokka
