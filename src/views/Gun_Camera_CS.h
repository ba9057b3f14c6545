#pragma once

#include "platform/core/Component.h"

#include <string>

namespace platform {
class AudioListener;
class Camera;
class Image;
class Input;
class RectTransform;
} // namespace platform

namespace Morvane::Drokka {

class Camera_Distance_CS;
class RC_Camera_CS;

/// The tank's gun sight, below the gun. One button cycles its modes: 0 off, 1 a small picture over
/// the main view, 2 full screen (it then owns the listener and the "MainCamera" tag). In modes 1
/// and 2 the sight zooms and tilts, and the reticle image is sized and placed to match. When the
/// turret is destroyed the sight hands the view back and goes.
class Gun_Camera_CS : public platform::Component {
public:
    platform::Ref<Camera_Distance_CS> MainCamera_Script; // The tank's chase camera; found when not set.
    std::string Reticle_Name = "Reticle";  // Object of the reticle image on the screen layer; empty: none.
    float Small_Width = 0.4f;              // Width of the inset, share of the screen width. [Limits: 0..1]
    float Small_Height = 0.4f;             // Height of the inset, share of the screen height. [Limits: 0..1]

    int mode = 0;                          // 0 off, 1 inset, 2 full screen.

    static void describe(platform::TypeInfo<Gun_Camera_CS>& t);

    void Set_Input_Type(int type);
    void Set_Tank_ID(int id);
    void Receive_Current_ID(int id);
    void TurretBroken_Linkage();
    /// The scene camera registers itself here; returns the mode.
    int Get_RC_Camera_Object(RC_Camera_CS* tempScript);

    float angleXForTests() const { return angleX; }
    bool reticleEnabledForTests() const { return reticleEnabled; }

private:
    void awake() override;
    void start() override;
    void update() override;
    void KeyBoard_Input();
    void GamePad_Input();
    void Mouse_Input();
    void nextMode();
    void Change_Mode();
    void Zoom();
    void Rotate();
    void showReticle(bool show);
    /// Scales and places the reticle for the mode, from its size on the screen now.
    void placeReticle();

    platform::Ref<platform::Camera> thisCamera;
    platform::Ref<platform::AudioListener> thisListener;
    platform::Ref<platform::Image> reticleImage;
    platform::Ref<platform::RectTransform> reticleTransform;
    platform::Vec2 reticleSize{0.0f};        // The size the reticle was last placed for. [Units: px]
    bool reticleEnabled = false;
    float angleX = 0.0f;
    float zoomAxis = 0.0f;
    float angleAxis = 0.0f;
    platform::Ref<RC_Camera_CS> rcCameraScript;
    bool isCurrent = false;
    int myID = 0;
    int inputType = 4;
    const platform::Input* input = nullptr;
};

} // namespace Morvane::Drokka
