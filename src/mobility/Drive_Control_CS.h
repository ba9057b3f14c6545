#pragma once

#include "mobility/AI_Orders.h"
#include "platform/core/Component.h"

namespace platform {
class Input;
class Rigidbody;
} // namespace platform

namespace Morvane::Drokka {

class AI_CS;

/// The drive of a tank, on its main body. Every frame it turns the commands of the tank's input type
/// into per-side rates, brake drags and a torque that the drive and steered wheels read and apply in
/// the physics steps; it never moves the tank itself. It also ramps the speed in acceleration mode,
/// evens out the sides when driving straight, lowers the torque on slopes and parks a standing tank.
///
/// Signs: a negative left value and a positive right value both mean that the track runs forward, so
/// full ahead is left -1, right +1 and a pivot to the left is left +1, right +1.
class Drive_Control_CS : public platform::Component {
public:
    // Tuning.
    float Torque = 400.0f;                // On each driving wheel; rewritten by the torque limiter. [Units: N*m]
    float Max_Speed = 10.0f;              // Top track speed. [Units: m/s]
    float Turn_Brake_Drag = 100.0f;       // Full brake drag of one side's wheels. [Units: 1/s]
    float MaxAngVelocity_Limit = 45.0f;   // Upper bound of any wheel's angular-speed cap. [Units: rad/s]
    bool Acceleration_Flag = false;       // Speeds ramp up and down instead of following the input at once.
    float Acceleration_Time = 4.0f;       // From speed rate 0 to 1. [Units: s]
    float Deceleration_Time = 2.0f;       // From speed rate 1 to 0. [Units: s]
    float Lost_Drag_Rate = 0.85f;         // Mouse input: share of the brake drag a hard turn gives up at full speed.
    float Lost_Speed_Rate = 0.3f;         // Mouse input: share of the speed rate a hard turn loses per second.
    bool Torque_Limitter = false;         // Lower the torque on slopes.
    float Max_Slope_Angle = 35.0f;        // Pitch at which the limited torque reaches 0. [Units: degrees]
    float ParkingBrake_Velocity = 0.5f;   // Speed (m/s) and angular speed (rad/s) of parking and unparking.
    float ParkingBrake_Lag = 0.5f;        // Standing time before the parking brake engages. [Units: s]
    bool Fix_Useless_Rotaion = false;     // While parked, the drive wheels hold their rotation.

    // Published for the wheels; nothing else writes them.
    bool Parking_Brake = false;
    float L_Input_Rate = 0.0f;            // -1 .. 1
    float R_Input_Rate = 0.0f;            // -1 .. 1
    float L_Brake_Drag = 0.0f;
    float R_Brake_Drag = 0.0f;
    float L_Speed_Rate = 0.0f;            // Acceleration mode: 0 .. 1
    float R_Speed_Rate = 0.0f;
    bool Is_Forward_L = false;            // Acceleration mode: the side's present direction is forward.
    bool Is_Forward_R = false;
    bool Stop_Flag = true;                // No drive command this frame.

    static void describe(platform::TypeInfo<Drive_Control_CS>& t);

    // Bus handlers.
    void Set_Input_Type(int type);
    void Set_Turn_Type(int type);
    void Set_Tank_ID(int id);
    void Receive_Current_ID(int id);
    void Get_AI(platform::Component* ai);
    void MainBodyBroken_Linkage();

    // Input handlers, one per input type.
    void KeyBoard_Input();
    void Stick_Input();
    void Trigger_Input();
    void Stick_Trigger_Input();
    void Mouse_Input();
    void Mouse_Input_Easy();
    void AI_Input();

    /// Reads the AI driver's orders from `orders` (null: no AI driver). A seam for tests until the AI
    /// driver exists.
    void setAIOrdersForTests(const AI_Orders* orders) { aiOrders = orders; }
    int speedStepForTests() const { return speedStep; }
    bool isCurrentForTests() const { return isCurrent; }

private:
    void start() override;
    void update() override;
    void fixedUpdate() override;

    void Basic_Drive();
    void Classic_Turn();
    void Easy_Turn();
    void Rate_Control();
    void Acceleration();
    float Calculate_Speed_Rate(float current, float input) const;
    void Stabilize();
    void Limit_Torque();
    void Parking_Brake_Step();
    void Release_Parking_Brake();
    /// Freezes the axes of the parking brake that are free, and remembers them as the brake's.
    void Hold_Brake_Freeze(platform::Rigidbody& body);
    /// Both input rates and all four speed rates to 0.
    void Zero_Rates();

    int turnType = 0;
    float vertical = 0.0f;
    float horizontal = 0.0f;
    int speedStep = 0;   // -2 .. 4
    int turnStep = 0;    // 0 .. 6
    float defaultTorque = 400.0f;
    float acceleRate = 0.0f;
    float deceleRate = 0.0f;
    float rightForwardRate = 0.0f;
    float rightBackwardRate = 0.0f;
    float leftForwardRate = 0.0f;
    float leftBackwardRate = 0.0f;
    float lagCount = 0.0f;
    int brakeConstraints = 0; // the frozen axes the parking brake added (bits of platform::constraints)
    platform::Ref<platform::Rigidbody> mainRigidbody;
    platform::Transform* thisTransform = nullptr;
    bool isCurrent = false;
    int myID = 0;
    int inputType = 4;
    const AI_Orders* currentAIOrders();

    platform::Ref<AI_CS> aiScript;
    const AI_Orders* aiOrders = nullptr; // orders handed in by tests when no AI driver is set
    AI_Orders aiOrdersNow;
    const platform::Input* input = nullptr;
};

} // namespace Morvane::Drokka
