/*
 * Slides the chase camera along its line to the parent pivot, and settles when it draws and
 * listens. isRcCamEnabled and gunCamMode feed Control_Enabled, which sets camera, listener and tag
 * together; losing the current tank switches the first two off directly. update takes input only
 * while the camera is on, and all its input schemes end in Forward or Backward. Those two also
 * make the change between first and third person, telling the pivot through Switch_View.
 */
#include "views/Camera_Distance_CS.h"

#include "platform/audio/AudioListener.h"
#include "platform/core/Engine.h"
#include "platform/core/Scene.h"
#include "platform/input/Input.h"
#include "platform/render/Camera.h"
#include "views/RC_Camera_CS.h"
#include "views/View_Camera.h"

namespace Morvane::Drokka {

using namespace platform;

void Camera_Distance_CS::describe(TypeInfo<Camera_Distance_CS>& t) {
    t.field("FPV_FOV", &Camera_Distance_CS::FPV_FOV, "Field of view in first-person view. [Units: degrees]");
    t.field("TPV_FOV", &Camera_Distance_CS::TPV_FOV, "Field of view in third-person view. [Units: degrees]");
    t.field("Clipping_Planes_Near", &Camera_Distance_CS::Clipping_Planes_Near, "Near clipping distance. [Units: m]");
    t.field("Min_Distance", &Camera_Distance_CS::Min_Distance, "Distance at which a step closer goes first-person. [Units: m]");
    t.field("Max_Distance", &Camera_Distance_CS::Max_Distance, "Distance at which a step away is refused. [Units: m]");
    t.handler("Set_Input_Type", &Camera_Distance_CS::Set_Input_Type);
    t.handler("Set_Tank_ID", &Camera_Distance_CS::Set_Tank_ID);
    t.handler("Receive_Current_ID", &Camera_Distance_CS::Receive_Current_ID);
    t.handler("Switch_Camera", &Camera_Distance_CS::Switch_Camera);
    t.handler("Change_GunCamera_Mode", &Camera_Distance_CS::Change_GunCamera_Mode);
    t.method("Control_Enabled", &Camera_Distance_CS::Control_Enabled);
}

void Camera_Distance_CS::awake() {
    input = engine().service<Input>();
    prepareView(gameObject(), "MainCamera", 0.0f, thisCamera, thisAudioListener);
    if (Camera* camera = thisCamera.get()) {
        camera->Near_Clip = Clipping_Planes_Near;
        camera->Field_Of_View = TPV_FOV;
    }
    // Aiming at the pivot puts local Z on the line to it, so later steps along Z change the
    // distance without swinging the view.
    if (Transform* parent = transform().parent()) transform().lookAt(parent->position());
    // A respawned tank's camera takes the view the player has chosen at once; it hears of the tank
    // being current before the scene camera does, and would otherwise draw beside it for a frame.
    if (const RC_Camera_CS* rc = registeredSceneCamera(gameObject())) isRcCamEnabled = rc->isRcCamEnabled;
}

void Camera_Distance_CS::Set_Input_Type(int type) { inputType = type; }
void Camera_Distance_CS::Set_Tank_ID(int id) { myID = id; }

void Camera_Distance_CS::Receive_Current_ID(int id) {
    if (id == myID) {
        isCurrent = true;
        // Becoming current does not by itself turn the camera on: with gunCamMode 2 or the scene
        // camera chosen it stays off.
        Control_Enabled();
    } else if (isCurrent) {
        // The tag stays: only a camera that is on counts as the main camera.
        isCurrent = false;
        if (Camera* camera = thisCamera.get()) camera->setEnabled(false);
        if (AudioListener* listener = thisAudioListener.get()) listener->setEnabled(false);
    }
}

void Camera_Distance_CS::Switch_Camera(bool flag) {
    isRcCamEnabled = flag;
    Control_Enabled();
}

void Camera_Distance_CS::Change_GunCamera_Mode(int tempMode) {
    gunCamMode = tempMode;
    // When the tank is not current the mode is only stored; Receive_Current_ID applies it once the
    // tank becomes current.
    if (isCurrent) Control_Enabled();
}

void Camera_Distance_CS::Control_Enabled() {
    // Mode 1 draws an inset over this view, so the camera must stay on beneath it; only mode 2
    // replaces it.
    const bool on = gunCamMode != 2 && !isRcCamEnabled;
    if (Camera* camera = thisCamera.get()) camera->setEnabled(on);
    if (AudioListener* listener = thisAudioListener.get()) listener->setEnabled(on);
    gameObject().setTag(on ? "MainCamera" : "Untagged");
}

void Camera_Distance_CS::update() {
    Camera* camera = thisCamera.get();
    if (!isCurrent || !camera || !camera->enabled() || !input) return;
    switch (inputType) {
    case 0: KeyBoard_Input(); break;
    case 1:
    case 3: Stick_Input(); break;
    case 2: Trigger_Input(); break;
    case 4:
    case 5:
    case 10: Mouse_Input(); break;
    default: break;
    }
}

void Camera_Distance_CS::KeyBoard_Input() {
    if (input->getKey("e")) Forward(0.5f);
    else if (input->getKey("q")) Backward(0.5f);
}

void Camera_Distance_CS::Stick_Input() {
    if (input->getButton("Fire3")) Forward(0.5f);
    else if (input->getButton("Fire1")) Backward(0.5f);
}

void Camera_Distance_CS::Trigger_Input() {
    // Fire1 is the held modifier here, and the sign of the axis picks the direction. The step
    // stays 0.5 m however far the axis is pushed.
    if (!input->getButton("Fire1")) return;
    const float v = input->getAxis("Vertical");
    if (v > 0.0f) Forward(0.5f);
    else if (v < 0.0f) Backward(0.5f);
}

void Camera_Distance_CS::Mouse_Input() {
    // A wheel notch asks for 3 m; the travel then runs 0.5 m a frame, button held or not.
    if (input->getMouseButton(1)) {
        const float wheel = input->getAxis("Mouse ScrollWheel");
        if (wheel > 0.0f) targetDistance -= 3.0f;
        else if (wheel < 0.0f) targetDistance += 3.0f;
    }
    // One notch up from rest gives target -3 and current 0, so d is -3 and six frames of 0.5 m
    // follow. Notches made meanwhile add to the target, and an opposite one cancels travel still
    // to come.
    const float d = targetDistance - currentDistance;
    if (d < -0.1f) {
        currentDistance = moveTowards(currentDistance, targetDistance, 0.5f);
        Forward(0.5f);
    } else if (d > 0.1f) {
        currentDistance = moveTowards(currentDistance, targetDistance, 0.5f);
        Backward(0.5f);
    } else {
        // Within 0.1 m the travel counts as done. Both counters return to zero, so the next notch
        // is measured afresh.
        resetTravel();
    }
}

// Without a parent the result is 0, which Forward takes as being at the near limit.
float Camera_Distance_CS::lookAtDistance() const {
    const Transform* parent = transform().parent();
    return parent ? glm::distance(transform().position(), parent->position()) : 0.0f;
}

void Camera_Distance_CS::Forward(float rate) {
    // The limit is tested before the step, so the camera may end inside it: from 1.2 m it slides
    // to 0.7 m, and the next call switches to first person.
    if (lookAtDistance() > Min_Distance) {
        transform().translate(Vec3(0.0f, 0.0f, rate));
        return;
    }
    if (isTPV) {
        isTPV = false;
        if (GameObject* parent = gameObject().parent()) scene().sendMessage(*parent, "Switch_View", false);
        // On the pivot the distance is 0, so further calls to Forward end in resetTravel and move
        // nothing.
        transform().setLocalPosition(Vec3(0.0f));
        if (Camera* camera = thisCamera.get()) camera->Field_Of_View = FPV_FOV;
    }
    resetTravel();
}

void Camera_Distance_CS::Backward(float rate) {
    if (lookAtDistance() >= Max_Distance) {
        // Dropping the pending wheel travel here lets a notch the other way act at once instead of
        // first working off refused steps.
        resetTravel();
        return;
    }
    transform().translate(Vec3(0.0f, 0.0f, -rate));
    if (!isTPV) {
        isTPV = true;
        // The look-at point takes its third-person pose at once, inside the send.
        if (GameObject* parent = gameObject().parent()) scene().sendMessage(*parent, "Switch_View", true);
        // With the 0.5 m step above, the camera comes out 3.5 m from the pivot. At 0.5 m it would
        // still be inside the default Min_Distance, and the next step closer would return to first
        // person.
        transform().translate(Vec3(0.0f, 0.0f, -3.0f));
        if (Camera* camera = thisCamera.get()) camera->Field_Of_View = TPV_FOV;
    }
}

TANKS_REGISTER_COMPONENT(Camera_Distance_CS)

} // namespace Morvane::Drokka
