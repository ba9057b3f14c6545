/*
 * Steers a wheel pivot by moving the spring target of its hinge joint. Each frame the update turns
 * the input of the chosen type, or the AI's orders, into a turn command, nominally from -1 to 1,
 * and Steer moves the kept angle towards that share of Max_Angle at a limited rate. A frame that
 * does not reach Steer leaves the angle and the joint's target as they were. The input type, tank
 * ID and drive control arrive through separate calls, and nothing steers before the drive control
 * is set.
 */
#include "mobility/Steer_Wheel_CS.h"

#include "ai/AI_CS.h"

#include "mobility/Drive_Control_CS.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/Scene.h"
#include "platform/core/Time.h"
#include "platform/input/Input.h"
#include "platform/physics/HingeJoint.h"

#include <algorithm>
#include <cmath>

namespace Morvane::Drokka {

using namespace platform;

void Steer_Wheel_CS::describe(TypeInfo<Steer_Wheel_CS>& t) {
    t.field("Reverse", &Steer_Wheel_CS::Reverse, "Multiplies the steering angle; -1 steers the other way.");
    t.field("Max_Angle", &Steer_Wheel_CS::Max_Angle, "Steering angle at full turn input. [Units: degrees]");
    t.field("Rotation_Speed", &Steer_Wheel_CS::Rotation_Speed, "Steering rate. [Units: degrees/s]");
    t.handler("Set_Input_Type", &Steer_Wheel_CS::Set_Input_Type);
    t.handler("Set_Tank_ID", &Steer_Wheel_CS::Set_Tank_ID);
    t.handler("Receive_Current_ID", &Steer_Wheel_CS::Receive_Current_ID);
    t.handler("Get_AI", &Steer_Wheel_CS::Get_AI);
    t.handler("Get_Drive_Control", &Steer_Wheel_CS::Get_Drive_Control);
    t.handler("MainBodyBroken_Linkage", &Steer_Wheel_CS::MainBodyBroken_Linkage);
}

void Steer_Wheel_CS::start() {
    thisHingeJoint.reset(gameObject().getComponent<HingeJoint>());
    if (HingeJoint* joint = thisHingeJoint.get()) {
        // Spring and damper are copied once and written back with each new target, so later
        // changes to the joint's own values are overwritten when the wheel steers.
        jointSpring = {joint->Spring, joint->Damper, joint->Target_Position};
    } else {
        log::error("'" + gameObject().path() +
                   "': Steer_Wheel_CS finds no HingeJoint on its object; the wheel does not steer.");
    }
    input = engine().service<Input>();
}

void Steer_Wheel_CS::Set_Input_Type(int type) {
    inputType = type;
}
void Steer_Wheel_CS::Set_Tank_ID(int id) {
    myID = id;
}
void Steer_Wheel_CS::Receive_Current_ID(int id) {
    // Worked out only when this call comes, so the tank ID and input type must be set before it.
    // Type 10, the AI, counts as current whatever the ID.
    isCurrent = id == myID || inputType == 10;
}
void Steer_Wheel_CS::Get_AI(Component* ai) {
    aiScript.reset(dynamic_cast<AI_CS*>(ai));
}

const AI_Orders* Steer_Wheel_CS::currentAIOrders() {
    return readAIOrders(aiScript.get(), aiOrdersNow, aiOrders);
}

void Steer_Wheel_CS::Get_Drive_Control(Drive_Control_CS* script) {
    controlScript.reset(script);
}
void Steer_Wheel_CS::MainBodyBroken_Linkage() {
    scene().remove(*this);
}

void Steer_Wheel_CS::update() {
    if (!isCurrent) return;
    // Keyboard, stick and trigger input leave the wheels where they are when the turn input is
    // released; mouse and AI input bring them back towards straight ahead.
    if (inputType == 10) {
        const AI_Orders* orders = currentAIOrders();
        if (!orders) return; // no AI driver: nothing to read
        horizontal = orders->Turn_Order;
        if (orders->Slow_Turn_Flag) {
            // A rate of 0 would steer towards an infinite angle and then NaN.
            if (orders->Slow_Turn_Rate > 0.0f && std::isfinite(orders->Slow_Turn_Rate)) {
                // An order of 1 at a rate of 2 becomes 0.5, which aims at 17.5 degrees when
                // Max_Angle is 35.
                horizontal /= orders->Slow_Turn_Rate;
            } else if (!slowTurnRateRefused) {
                // The flag keeps the error from being logged again every frame.
                slowTurnRateRefused = true;
                const AI_CS* ai = aiScript.get();
                log::error("'" + (ai ? ai->gameObject() : gameObject()).path() +
                           "': AI_CS 'Slow_Turn_Rate' must be a number above 0; the turn order is not slowed.");
            }
        }
        Steer();
        return;
    }
    if (!input) return;
    switch (inputType) {
    case 0:
        if (input->getKey("z") || input->getKey("c")) return;
        horizontal = input->getAxis("Horizontal");
        if (horizontal != 0.0f) Steer();
        break;
    case 1:
        if (input->getButton("Jump")) return;
        horizontal = input->getAxis("Horizontal");
        if (horizontal != 0.0f) Steer();
        break;
    // Each side's value is its trigger minus its button. With either side above 0 the command is
    // left minus right: 1 and 0.25 give 0.75. With none above 0 the difference is reversed, so -1
    // and -0.25 also give 0.75. With both at 0 the wheels stay where they are.
    case 2: {
        const float l = input->getAxis("L_Trigger") - input->getAxis("L_Button");
        const float r = input->getAxis("R_Trigger") - input->getAxis("R_Button");
        if (l > 0.0f || r > 0.0f)
            horizontal = l - r;
        else if (l < 0.0f || r < 0.0f)
            horizontal = r - l;
        else
            return;
        // Opposed sides can reach 2, as with 1 and -1, which would aim past Max_Angle.
        horizontal = std::clamp(horizontal, -1.0f, 1.0f);
        Steer();
        break;
    }
    case 3:
        if (input->getButton("Jump")) return;
        horizontal = input->getAxis("Horizontal");
        // A pulled trigger steers even with the stick centred, which brings the wheels back
        // towards straight ahead.
        if (input->getAxis("R_Trigger") != 0.0f || input->getAxis("L_Trigger") != 0.0f || horizontal != 0.0f)
            Steer();
        break;
    case 4:
    case 5:
        // The first held key in this order wins. The 0.3 steps give a gentle turn, 10.5 degrees at
        // a Max_Angle of 35; with no key held the target is 0.
        if (input->getKey("e"))
            horizontal = 0.3f;
        else if (input->getKey("d"))
            horizontal = 1.0f;
        else if (input->getKey("q"))
            horizontal = -0.3f;
        else if (input->getKey("a"))
            horizontal = -1.0f;
        else
            horizontal = 0.0f;
        Steer();
        break;
    default:
        break;
    }
}

void Steer_Wheel_CS::Steer() {
    const Drive_Control_CS* control = controlScript.get();
    // A standing tank does not steer.
    if (!control || control->Stop_Flag) return;
    // The step is tied to frame time: 45 degrees/s over 0.02 s moves 0.9 degrees, so a full 35
    // takes 39 such frames.
    currentAng = moveTowardsAngle(currentAng, Max_Angle * horizontal, Rotation_Speed * time().deltaTime);
    // Reverse is applied to the output alone, so the kept angle stays comparable with the command:
    // 0.9 is sent as -0.9 when Reverse is -1.
    jointSpring.targetPosition = currentAng * Reverse;
    if (HingeJoint* joint = thisHingeJoint.get())
        joint->setSpring(jointSpring.spring, jointSpring.damper, jointSpring.targetPosition);
}

TANKS_REGISTER_COMPONENT(Steer_Wheel_CS)

} // namespace Morvane::Drokka
