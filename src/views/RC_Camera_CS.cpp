/*
 * Keeps a camera on the nearest of a set of fixed posts and aims it at one tank's body. start()
 * registers it with the game controller, and Receive_Current_ID() turns a tank ID into the target
 * that update() then works on. Each frame reads the view toggle first, then lets one input handler
 * zoom or turn, aims at the target unless a manual turn is held, and finally picks the post.
 * isRcCamEnabled and gunCamMode together decide through Control_Enabled() whether the camera is
 * on, so a change to either must be followed by that call.
 */
#include "views/RC_Camera_CS.h"

#include "framework/Game_Controller_CS.h"
#include "framework/Tank_ID_Control_CS.h"
#include "platform/audio/AudioListener.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/Scene.h"
#include "platform/input/Input.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Camera.h"
#include "views/Gun_Camera_CS.h"
#include "views/View_Camera.h"

#include <limits>

namespace Morvane::Drokka {

using namespace platform;

void RC_Camera_CS::describe(TypeInfo<RC_Camera_CS>& t) {
    t.field("Input_Type", &RC_Camera_CS::Input_Type, "Own input handler: 0 keys, 1/3 stick, 2 trigger, 4 mouse.");
    t.field("FOV", &RC_Camera_CS::FOV, "Vertical field of view now. [Units: degrees]");
    t.field("Horizontal_Speed", &RC_Camera_CS::Horizontal_Speed, "Yaw per unit of pointer movement. [Units: degrees]");
    t.field("Vertical_Speed", &RC_Camera_CS::Vertical_Speed, "Pitch per unit of pointer movement. [Units: degrees]");
    t.field("Zoom_Speed", &RC_Camera_CS::Zoom_Speed, "Field of view per zoom step. [Units: degrees]");
    t.field("Min_FOV", &RC_Camera_CS::Min_FOV, "Lower bound of FOV. [Units: degrees]");
    t.field("Max_FOV", &RC_Camera_CS::Max_FOV, "Upper bound of FOV. [Units: degrees]");
    t.field("Position_Pack", &RC_Camera_CS::Position_Pack, "Object whose children mark the camera posts.");
    t.method("Receive_Current_ID", &RC_Camera_CS::Receive_Current_ID);
    t.method("Change_GunCamera_Mode", &RC_Camera_CS::Change_GunCamera_Mode);
    t.method("Control_Enabled", &RC_Camera_CS::Control_Enabled);
}

// Leaves the camera and listener off and untagged; they come on in Control_Enabled(), which
// Receive_Current_ID() reaches once it has found a target.
void RC_Camera_CS::awake() {
    input = engine().service<Input>();
    prepareView(gameObject(), "Untagged", 0.0f, thisCamera, thisAudioListener);
    if (Camera* camera = thisCamera.get()) {
        camera->Near_Clip = 0.05f;
        camera->Field_Of_View = FOV;
    }
    AudioListener::setVolume(1.0f);
}

// Without a controller there are no tanks to look up, so the object removes itself and the posts
// are not read.
void RC_Camera_CS::start() {
    GameObject* controllerObject = scene().findWithTag("GameController");
    Game_Controller_CS* controller = controllerObject ? controllerObject->getComponent<Game_Controller_CS>() : nullptr;
    if (!controller) {
        log::error("There is no 'Game_Controller' in the scene. (Brannoch)");
        scene().remove(gameObject());
        return;
    }
    controllerScript.reset(controller);
    controller->RC_Cam_Script.reset(this);
    Set_Positions();
}

// Stores the posts as positions, so moving a post object later has no effect until this runs
// again. A pack without children makes the camera's own place the single post, and Post_Control()
// then keeps it there.
void RC_Camera_CS::Set_Positions() {
    GameObject* pack = Position_Pack.get();
    if (!pack) return;
    camPositions.clear();
    if (pack->children().empty()) {
        camPositions.push_back(transform().position());
        return;
    }
    for (GameObject* post : pack->children()) camPositions.push_back(post->transform().position());
    transform().setPosition(camPositions.front());
}

void RC_Camera_CS::Receive_Current_ID(int id) {
    // Stored before the checks, so that update() can repeat the request with the same ID in later
    // frames while there is no target.
    currentID = id;
    Game_Controller_CS* controller = controllerScript.get();
    if (!controller || id < 0 || id >= static_cast<int>(controller->Operable_Tanks.size())) return;
    Tank_ID_Control_CS* tank = controller->Operable_Tanks[static_cast<size_t>(id)].get();
    if (!tank) return; // the previous target stays
    Rigidbody* body = tank->gameObject().getComponentInChildren<Rigidbody>(true);
    if (!body) return;
    targetTransform.reset(&body->gameObject());
    // The new tank's chase camera has just turned itself on; this switches it off again when the
    // scene camera is the chosen view.
    switchTargetCamera();
    // The mode must be settled before Control_Enabled() reads it. Without the reset to 0, a 2 left
    // by the previous tank would keep this camera off for a tank that has no gun camera.
    if (auto* gunCamera = body->gameObject().getComponentInChildren<Gun_Camera_CS>(true))
        gunCamMode = gunCamera->Get_RC_Camera_Object(this);
    else
        gunCamMode = 0;
    Control_Enabled();
}

void RC_Camera_CS::switchTargetCamera() {
    if (GameObject* target = targetTransform.get()) scene().broadcastMessage(*target, "Switch_Camera", isRcCamEnabled);
}

void RC_Camera_CS::Change_GunCamera_Mode(int tempMode) {
    gunCamMode = tempMode;
    Control_Enabled();
}

// A gun camera in mode 1 leaves this camera on, while mode 2 turns it off even though it is the
// chosen view. The tag changes along with it, so a search for "MainCamera" does not find this
// object while it is off.
void RC_Camera_CS::Control_Enabled() {
    const bool on = gunCamMode != 2 && isRcCamEnabled;
    if (Camera* camera = thisCamera.get()) camera->setEnabled(on);
    if (AudioListener* listener = thisAudioListener.get()) listener->setEnabled(on);
    gameObject().setTag(on ? "MainCamera" : "Untagged");
}

void RC_Camera_CS::update() {
    if (!targetTransform) {
        Receive_Current_ID(currentID);
        return;
    }
    // Read before the enabled test below, because Tab must also work while this camera is off;
    // otherwise the player could not switch back to it.
    if (input && input->getKeyDown("tab")) {
        isRcCamEnabled = !isRcCamEnabled;
        switchTargetCamera();
        Control_Enabled();
    }
    Camera* camera = thisCamera.get();
    if (!camera || !camera->enabled()) return;
    if (input) {
        switch (Input_Type) {
        case 0: KeyBoard_Input(); break;
        case 1:
        case 3: Stick_Input(); break;
        case 2: Trigger_Input(); break;
        case 4: Mouse_Input(); break;
        default: break;
        }
    }
    // A manual turn suspends the aiming, which would otherwise overwrite the player's angles in
    // the same frame.
    if (!isTurning) lookAtTarget();
    if (Position_Pack) Post_Control();
}

void RC_Camera_CS::lookAtTarget() {
    if (GameObject* target = targetTransform.get()) transform().lookAt(target->transform().position());
}

void RC_Camera_CS::KeyBoard_Input() {
    if (input->getKey("e")) Zoom(-Zoom_Speed);
    else if (input->getKey("r")) Zoom(Zoom_Speed);
}

void RC_Camera_CS::Stick_Input() {
    if (input->getButton("Fire3")) Zoom(-Zoom_Speed);
    else if (input->getButton("Fire1")) Zoom(Zoom_Speed);
    if (input->getButton("L_Button")) {
        isTurning = true;
        horizontal = input->getAxis("Horizontal2");
        vertical = input->getAxis("Vertical2");
        Stick_Rotate();
    } else {
        isTurning = false;
    }
}

void RC_Camera_CS::Trigger_Input() {
    if (input->getButton("Fire1")) {
        const float v = input->getAxis("Vertical");
        if (v > 0.0f) Zoom(-Zoom_Speed);
        else if (v < 0.0f) Zoom(Zoom_Speed);
    }
    horizontal = input->getAxis("Horizontal2");
    vertical = input->getAxis("Vertical2");
    if (horizontal != 0.0f || vertical != 0.0f) {
        isTurning = true;
        Stick_Rotate();
    } else {
        isTurning = false;
    }
}

void RC_Camera_CS::Mouse_Input() {
    const Vec2 pointer = input->mousePosition();
    // The frame of the press just records the pointer. Without it, the first held frame would turn
    // the view by the whole distance moved since the last drag.
    if (input->getMouseButtonDown(1)) {
        previousMousePos = pointer;
    } else if (input->getMouseButton(1)) {
        const float wheel = input->getAxis("Mouse ScrollWheel");
        if (wheel > 0.0f) Zoom(-3.0f * Zoom_Speed);
        else if (wheel < 0.0f) Zoom(3.0f * Zoom_Speed);
        // Holding the button still does not stop the tracking; the first movement does, and it
        // stays stopped until the release. A move of 20 units to the right gives horizontal 2, a
        // yaw of 2 degrees at the default speed.
        if (pointer != previousMousePos) isTurning = true;
        horizontal = (pointer.x - previousMousePos.x) * 0.1f;
        vertical = (pointer.y - previousMousePos.y) * 0.1f;
        Rotate();
        previousMousePos = pointer;
    } else if (input->getMouseButtonUp(1)) {
        isTurning = false;
    }
}

// Keeps FOV within its bounds: at 1.2, a wheel step of -0.9 would give 0.3 and ends at the default
// minimum of 1.
void RC_Camera_CS::Zoom(float delta) {
    FOV = clamp(FOV + delta, Min_FOV, Max_FOV);
    if (Camera* camera = thisCamera.get()) camera->Field_Of_View = FOV;
}

// Aims at the target first, so the stick sets an offset from that direction and does not add up
// over frames. Full deflection gives 45 degrees of yaw or 22.5 of pitch.
void RC_Camera_CS::Stick_Rotate() {
    lookAtTarget();
    const Vec3 a = transform().eulerAngles();
    transform().setEulerAngles(Vec3(a.x + vertical * -22.5f, a.y + horizontal * 45.0f, 0.0f));
}

// Adds to the present angles, unlike Stick_Rotate(), so that successive drags accumulate.
void RC_Camera_CS::Rotate() {
    Vec3 a = transform().localEulerAngles();
    if (horizontal != 0.0f) a.y += horizontal * Horizontal_Speed;
    if (vertical != 0.0f) a.x -= vertical * Vertical_Speed;
    transform().setLocalEulerAngles(a);
}

// Measures from the target, not from the camera: with posts 40, 25 and 25 m away from the tank,
// the second is taken.
void RC_Camera_CS::Post_Control() {
    GameObject* target = targetTransform.get();
    if (!target || camPositions.empty()) return;
    const Vec3 at = target->transform().position();
    float best = std::numeric_limits<float>::infinity();
    const Vec3* chosen = nullptr;
    // Strictly nearer only, so the earliest of equally near posts wins.
    for (const Vec3& p : camPositions) {
        const float d = glm::distance(p, at);
        if (d < best) {
            best = d;
            chosen = &p;
        }
    }
    if (chosen) transform().setPosition(*chosen);
}

TANKS_REGISTER_COMPONENT(RC_Camera_CS)

} // namespace Morvane::Drokka
