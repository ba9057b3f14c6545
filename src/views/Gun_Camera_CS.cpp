#include "views/Gun_Camera_CS.h"

#include "framework/MainBody_Setting_CS.h"
#include "platform/audio/AudioListener.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/Scene.h"
#include "platform/input/Input.h"
#include "platform/input/VirtualInput.h"
#include "platform/render/Camera.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Widgets.h"
#include "views/Camera_Distance_CS.h"
#include "views/RC_Camera_CS.h"
#include "views/View_Camera.h"

namespace Morvane::Drokka {

using namespace platform;

namespace {
// The inset's left edge, as a share of the screen width: right of the screen's centre-left, where
// the on-screen controls leave room.
constexpr float kInsetX = 0.35f;
} // namespace

void Gun_Camera_CS::describe(TypeInfo<Gun_Camera_CS>& t) {
    t.field("MainCamera_Script", &Gun_Camera_CS::MainCamera_Script, "The tank's chase camera; found when not set.");
    t.field("Reticle_Name", &Gun_Camera_CS::Reticle_Name, "Screen-layer object of the reticle image; empty: none.");
    t.field("Small_Width", &Gun_Camera_CS::Small_Width, "Inset width, share of the screen width.");
    t.field("Small_Height", &Gun_Camera_CS::Small_Height, "Inset height, share of the screen height.");
    t.handler("Set_Input_Type", &Gun_Camera_CS::Set_Input_Type);
    t.handler("Set_Tank_ID", &Gun_Camera_CS::Set_Tank_ID);
    t.handler("Receive_Current_ID", &Gun_Camera_CS::Receive_Current_ID);
    t.handler("TurretBroken_Linkage", &Gun_Camera_CS::TurretBroken_Linkage);
    t.method("Get_RC_Camera_Object", &Gun_Camera_CS::Get_RC_Camera_Object);
}

void Gun_Camera_CS::awake() {
    input = engine().service<Input>();
    // The sight draws over the other views; it brings a listener of its own if the design has none.
    if (!gameObject().getComponent<AudioListener>()) gameObject().addComponent<AudioListener>();
    prepareView(gameObject(), "Untagged", 1.0f, thisCamera, thisListener);
    AudioListener::setVolume(1.0f);
    // A respawned tank's sight tells the scene camera its mode as soon as the tank is current, so that
    // the mode of the sight that went with the old tank does not linger there.
    rcCameraScript.reset(registeredSceneCamera(gameObject()));

    if (!MainCamera_Script) {
        auto* body = gameObject().getComponentInParent<MainBody_Setting_CS>(true);
        MainCamera_Script.reset(body ? body->gameObject().getComponentInChildren<Camera_Distance_CS>(true) : nullptr);
        if (!MainCamera_Script) {
            log::error("Gun_Camera cannont find the 'Main Camera'.");
            scene().remove(*this);
        }
    }

    if (Reticle_Name.empty()) return;
    GameObject* reticle = scene().find(Reticle_Name);
    Image* image = reticle ? reticle->getComponent<Image>() : nullptr;
    if (!image) {
        log::warning(Reticle_Name + " cannot be found in the scene.");
        return;
    }
    reticleImage.reset(image);
    reticleTransform.reset(reticle->getComponent<RectTransform>());
    if (RectTransform* rect = reticleTransform.get()) reticleSize = rect->rect().size;
}

void Gun_Camera_CS::start() {
    if (Camera* camera = thisCamera.get()) {
        camera->Field_Of_View = 12.0f;
        camera->Far_Clip = 800.0f;
    }
}

void Gun_Camera_CS::Set_Input_Type(int type) { inputType = type; }
void Gun_Camera_CS::Set_Tank_ID(int id) { myID = id; }

void Gun_Camera_CS::Receive_Current_ID(int id) {
    if (id == myID) {
        isCurrent = true;
        Change_Mode();
    } else if (isCurrent) {
        isCurrent = false;
        if (Camera* camera = thisCamera.get()) camera->setEnabled(false);
        if (AudioListener* listener = thisListener.get()) listener->setEnabled(false);
        showReticle(false);
    }
}

int Gun_Camera_CS::Get_RC_Camera_Object(RC_Camera_CS* tempScript) {
    rcCameraScript.reset(tempScript);
    return mode;
}

void Gun_Camera_CS::update() {
    if (!isCurrent) return;
    if (input) {
        switch (inputType) {
        case 0: KeyBoard_Input(); break;
        case 1:
        case 2:
        case 3: GamePad_Input(); break;
        case 4:
        case 5:
        case 10: Mouse_Input(); break;
        default: break;
        }
    }
    showReticle(reticleEnabled);
    // The reticle stretches with the screen: after a resize (or the switch to full screen) its size
    // differs from the one it was placed for, and the inset's offset is measured in its pixels.
    if (reticleEnabled)
        if (const RectTransform* rect = reticleTransform.get(); rect && rect->rect().size != reticleSize) placeReticle();
}

void Gun_Camera_CS::placeReticle() {
    RectTransform* rect = reticleTransform.get();
    if (!rect) return;
    reticleSize = rect->rect().size;
    if (mode == 2) {
        rect->Scale = Vec2(1.0f, 1.0f);
        rect->Anchored_Position = Vec2(0.0f);
    } else if (mode == 1) {
        // The reticle is as large as the screen; shrunk to the inset's size, it is moved from the
        // screen's centre to the inset's.
        const float w = reticleSize.x, h = reticleSize.y;
        rect->Scale = Vec2(Small_Width, Small_Height);
        rect->Anchored_Position =
            Vec2(w * kInsetX + w * Small_Width * 0.5f - w * 0.5f, h * Small_Height * 0.5f - h * 0.5f);
    }
}

void Gun_Camera_CS::KeyBoard_Input() {
    if (input->virtualInput().buttonDown("R")) {
        nextMode();
    } else if (mode != 0 && input->getKey("f")) {
        zoomAxis = input->getAxisRaw("Horizontal");
        angleAxis = input->getAxisRaw("Vertical") * 0.05f;
        Zoom();
        Rotate();
    }
}

void Gun_Camera_CS::GamePad_Input() {
    if (input->getButtonDown("Fire2")) {
        nextMode();
    } else if (mode != 0 && input->getButton("Jump")) {
        zoomAxis = input->getAxis("Horizontal");
        angleAxis = input->getAxis("Vertical") * 0.05f;
        Zoom();
        Rotate();
    }
}

void Gun_Camera_CS::Mouse_Input() {
    if (input->virtualInput().buttonDown("R")) {
        nextMode();
    } else if (input->getMouseButtonDown(1) && mode == 2) {
        mode = 0;
        Change_Mode();
    } else if (mode != 0 && !input->getMouseButton(1)) {
        // With the right button held the wheel belongs to the chase camera's distance.
        const float w = input->getAxis("Mouse ScrollWheel");
        if (w == 0.0f) return;
        if (input->getKey("f")) {
            angleAxis = w;
            Rotate();
        } else {
            zoomAxis = w;
            Zoom();
        }
    }
}

void Gun_Camera_CS::nextMode() {
    mode = mode >= 2 ? 0 : mode + 1;
    Change_Mode();
}

void Gun_Camera_CS::Change_Mode() {
    Camera* camera = thisCamera.get();
    AudioListener* listener = thisListener.get();
    switch (mode) {
    case 2:
        if (camera) {
            camera->Viewport_Rect = Vec4(0.0f, 0.0f, 1.0f, 1.0f);
            camera->setEnabled(true);
        }
        if (listener) listener->setEnabled(true);
        if (reticleImage) {
            reticleEnabled = true;
            placeReticle();
        }
        gameObject().setTag("MainCamera");
        break;
    case 1:
        if (camera) {
            camera->Viewport_Rect = Vec4(kInsetX, 0.0f, Small_Width, Small_Height);
            camera->setEnabled(true);
        }
        if (listener) listener->setEnabled(false);
        if (reticleImage) {
            reticleEnabled = true;
            placeReticle();
        }
        gameObject().setTag("Untagged");
        break;
    case 0:
        if (camera) camera->setEnabled(false);
        if (listener) listener->setEnabled(false);
        if (reticleImage) reticleEnabled = false;
        gameObject().setTag("Untagged");
        break;
    default: break;
    }
    if (Camera_Distance_CS* chase = MainCamera_Script.get()) {
        chase->gunCamMode = mode;
        if (chase->isCurrent) chase->Control_Enabled();
    }
    if (RC_Camera_CS* rc = rcCameraScript.get()) {
        rc->gunCamMode = mode;
        rc->Control_Enabled();
    }
}

void Gun_Camera_CS::Zoom() {
    Camera* camera = thisCamera.get();
    if (!camera) return;
    float fov = camera->Field_Of_View;
    if (zoomAxis > 0.0f) fov *= 0.9f;
    else if (zoomAxis < 0.0f) fov *= 1.1f;
    camera->Field_Of_View = clamp(fov, 0.1f, 50.0f);
}

void Gun_Camera_CS::Rotate() {
    angleX = clamp(angleX - angleAxis, 0.0f, 90.0f);
    transform().setLocalEulerAngles(Vec3(angleX, 0.0f, 0.0f));
}

void Gun_Camera_CS::showReticle(bool show) {
    if (Image* image = reticleImage.get()) image->setEnabled(show);
}

void Gun_Camera_CS::TurretBroken_Linkage() {
    // The object goes only at the end of the frame, after this frame is drawn: the sight lets go of
    // the view now, so that only the camera taking it back draws and listens.
    if (Camera* camera = thisCamera.get()) camera->setEnabled(false);
    if (AudioListener* listener = thisListener.get()) listener->setEnabled(false);
    gameObject().setTag("Untagged");
    if (Camera_Distance_CS* chase = MainCamera_Script.get()) {
        chase->gunCamMode = 0;
        if (chase->isCurrent) chase->Control_Enabled();
    }
    if (isCurrent) {
        showReticle(false);
        if (RC_Camera_CS* rc = rcCameraScript.get()) {
            rc->gunCamMode = 0;
            rc->Control_Enabled();
        }
    }
    scene().remove(gameObject());
}

TANKS_REGISTER_COMPONENT(Gun_Camera_CS)

} // namespace Morvane::Drokka
