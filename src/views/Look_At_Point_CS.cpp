/*
 * Turns the pivot that carries the chase camera, from input read once a frame while the tank is
 * current and that camera is on. The input methods only fill horizontal and vertical; Rotate_TPS
 * or Rotate_FPS then applies them. Third person accumulates world angles in angY and angZ, while
 * first person turns the local angles directly. Switch_View moves between the two poses and
 * reloads the stored angles on the way back to third person.
 */
#include "views/Look_At_Point_CS.h"

#include "framework/MainBody_Setting_CS.h"
#include "platform/core/Engine.h"
#include "platform/input/Input.h"
#include "platform/input/VirtualInput.h"
#include "platform/render/Camera.h"

namespace Morvane::Drokka {

using namespace platform;

void Look_At_Point_CS::describe(TypeInfo<Look_At_Point_CS>& t) {
    t.field("Offset_X", &Look_At_Point_CS::Offset_X, "Third-person offset from the design position, local X. [Units: m]");
    t.field("Offset_Y", &Look_At_Point_CS::Offset_Y, "The same, local Y. [Units: m]");
    t.field("Offset_Z", &Look_At_Point_CS::Offset_Z, "The same, local Z. [Units: m]");
    t.field("Horizontal_Speed", &Look_At_Point_CS::Horizontal_Speed, "Yaw per unit of input per frame. [Units: degrees]");
    t.field("Vertical_Speed", &Look_At_Point_CS::Vertical_Speed, "Pitch per unit of input per frame. [Units: degrees]");
    t.field("Invert_Flag", &Look_At_Point_CS::Invert_Flag, "Inverts the vertical input.");
    t.handler("Set_Input_Type", &Look_At_Point_CS::Set_Input_Type);
    t.handler("Set_Tank_ID", &Look_At_Point_CS::Set_Tank_ID);
    t.handler("Receive_Current_ID", &Look_At_Point_CS::Receive_Current_ID);
    // Camera_Distance_CS sends this message by its text name, so the two strings must stay equal.
    t.handler("Switch_View", &Look_At_Point_CS::Switch_View);
    t.handler("TurretBroken_Linkage", &Look_At_Point_CS::TurretBroken_Linkage);
}

void Look_At_Point_CS::Set_Input_Type(int type) { inputType = type; }
void Look_At_Point_CS::Set_Tank_ID(int id) { myID = id; }
// Any other tank's id clears the flag, so one message both starts the new tank's pivot and stops
// the old one's.
void Look_At_Point_CS::Receive_Current_ID(int id) { isCurrent = id == myID; }

void Look_At_Point_CS::start() {
    input = engine().service<Input>();
    Transform& self = transform();
    // Must be read before the offset is applied: offsetPosition adds to it, and first person
    // returns to it.
    initialPos = self.localPosition();
    self.setLocalPosition(offsetPosition());
    angY = self.eulerAngles().y;
    angZ = self.eulerAngles().z;
    invertNum = Invert_Flag ? -1 : 1;
    mainCamera.reset(gameObject().getComponentInChildren<Camera>(true));
}

void Look_At_Point_CS::update() {
    Camera* camera = mainCamera.get();
    if (!isCurrent || !camera || !camera->enabled()) return;
    switch (inputType) {
    case 0:
    case 2: KeyBoard_Input(); break;
    case 1:
    case 3: GamePad_Input(); break;
    case 4:
    case 5:
    case 10: Mouse_Input(); break;
    default: break; // the last values stay
    }
    // Runs even with zero input, since in third person the world angles must be written again to
    // undo the parent's turning.
    if (isThirdPersonView) Rotate_TPS();
    else Rotate_FPS();
}

void Look_At_Point_CS::KeyBoard_Input() {
    if (!input) return;
    horizontal = input->getAxis("Horizontal2");
    vertical = input->getAxis("Vertical2");
}

void Look_At_Point_CS::GamePad_Input() {
    if (!input) return;
    // While the left shoulder is held the stick turns the scene camera instead.
    if (input->getButton("L_Button")) {
        // Zeroed rather than left alone, because the last values would otherwise keep turning the
        // pivot each frame.
        horizontal = 0.0f;
        vertical = 0.0f;
        return;
    }
    horizontal = input->getAxis("Horizontal2");
    vertical = input->getAxis("Vertical2");
}

void Look_At_Point_CS::Mouse_Input() {
    if (!input) return;
    horizontal = input->virtualInput().axis("Horizontal");
    vertical = input->virtualInput().axis("Vertical");
}

void Look_At_Point_CS::Rotate_TPS() {
    // The orbit is held in world space: it does not follow the turret's or the hull's turning.
    angY += horizontal * Horizontal_Speed;
    // With the default speed, a vertical input of 0.5 adds 1 degree, or takes 1 away when
    // Invert_Flag made invertNum -1 in start.
    angZ += vertical * Vertical_Speed * static_cast<float>(invertNum);
    transform().setEulerAngles(Vec3(0.0f, angY, angZ));
}

// Works on local angles, so the view turns along with the parent. The vertical sign is opposite to
// Rotate_TPS: the same input that adds pitch there subtracts it here.
void Look_At_Point_CS::Rotate_FPS() {
    const Vec3 a = transform().localEulerAngles();
    transform().setLocalEulerAngles(Vec3(a.x, a.y + horizontal * Horizontal_Speed,
                                         a.z - vertical * Vertical_Speed * static_cast<float>(invertNum)));
}

void Look_At_Point_CS::Switch_View(bool isTPV) {
    isThirdPersonView = isTPV;
    Transform& self = transform();
    if (isTPV) {
        // The orbit goes on from where the pivot stands now.
        angY = self.eulerAngles().y;
        angZ = self.eulerAngles().z;
        self.setLocalPosition(offsetPosition());
    } else {
        // At this yaw the pivot's -X, along which the camera looks, lies on the parent's +Z. Any
        // earlier orbit angle is dropped.
        self.setLocalEulerAngles(Vec3(0.0f, 90.0f, 0.0f));
        self.setLocalPosition(initialPos);
    }
}

void Look_At_Point_CS::TurretBroken_Linkage() {
    // The camera follows the hull from now on, not the turret that may fall off.
    if (auto* body = gameObject().getComponentInParent<MainBody_Setting_CS>(true))
        transform().setParent(&body->transform(), true);
}

TANKS_REGISTER_COMPONENT(Look_At_Point_CS)

} // namespace Morvane::Drokka
