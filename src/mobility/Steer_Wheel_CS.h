#pragma once

#include "mobility/AI_Orders.h"
#include "platform/core/Component.h"

namespace platform {
class HingeJoint;
class Input;
} // namespace platform

namespace Morvane::Drokka {

class AI_CS;

class Drive_Control_CS;

/// The steering pivot above a steerable wheel: turns it by moving the target angle of the spring of
/// its hinge joint towards the turn command, at a set rate, while the tank is driven.
class Steer_Wheel_CS : public platform::Component {
public:
    float Reverse = 1.0f;          // Multiplies the steering angle; -1 steers the other way (rear axle).
    float Max_Angle = 35.0f;       // Steering angle at full turn input. [Units: degrees]
    float Rotation_Speed = 45.0f;  // Steering rate. [Units: degrees/s]

    static void describe(platform::TypeInfo<Steer_Wheel_CS>& t);

    void Set_Input_Type(int type);
    void Set_Tank_ID(int id);
    void Receive_Current_ID(int id);
    void Get_AI(platform::Component* ai);
    void Get_Drive_Control(Drive_Control_CS* script);
    void MainBodyBroken_Linkage();

    /// Reads the AI driver's orders from `orders` (null: no AI driver). A seam for tests until the AI
    /// driver exists.
    void setAIOrdersForTests(const AI_Orders* orders) { aiOrders = orders; }
    float currentAngleForTests() const { return currentAng; }

private:
    struct JointSpring {
        float spring = 0.0f;
        float damper = 0.0f;
        float targetPosition = 0.0f;
    };

    void start() override;
    void update() override;
    void Steer();

    float horizontal = 0.0f;
    float currentAng = 0.0f;
    platform::Ref<platform::HingeJoint> thisHingeJoint;
    JointSpring jointSpring;
    bool isCurrent = false;
    int myID = 0;
    int inputType = 4;
    const AI_Orders* currentAIOrders();

    platform::Ref<AI_CS> aiScript;
    const AI_Orders* aiOrders = nullptr; // orders handed in by tests when no AI driver is set
    AI_Orders aiOrdersNow;
    bool slowTurnRateRefused = false; // said once
    platform::Ref<Drive_Control_CS> controlScript;
    const platform::Input* input = nullptr;
};

} // namespace Morvane::Drokka
