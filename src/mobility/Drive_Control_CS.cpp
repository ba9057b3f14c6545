/*
 * Turns the input of a player or an AI driver into the rates, brake drags and torque that it
 * publishes for the wheels. Each frame update() runs one input handler, then ramps the speed rates
 * and finally limits the torque on slopes, and each stage builds on the one before. Throughout,
 * the left rate is negative for forward and the right rate is positive for forward, so equal
 * numbers mean a pivot. Stop_Flag links the frame to the physics step: while it is set,
 * fixedUpdate() may engage the parking brake, and any drive command releases it.
 */
#include "mobility/Drive_Control_CS.h"

#include "ai/AI_CS.h"

#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/Scene.h"
#include "platform/core/Time.h"
#include "platform/input/Input.h"
#include "platform/input/VirtualInput.h"
#include "platform/physics/Rigidbody.h"

#include <algorithm>
#include <cmath>

namespace Morvane::Drokka {

using namespace platform;

void Drive_Control_CS::describe(TypeInfo<Drive_Control_CS>& t) {
    using D = Drive_Control_CS;
    t.field("Torque", &D::Torque,
            "Torque on each driving wheel; rewritten by the torque limiter. [Units: N*m]");
    t.field("Max_Speed", &D::Max_Speed, "Top track speed. [Units: m/s]");
    t.field("Turn_Brake_Drag", &D::Turn_Brake_Drag, "Full brake drag of one side's wheels. [Units: 1/s]");
    t.field("MaxAngVelocity_Limit", &D::MaxAngVelocity_Limit,
            "Upper bound of a wheel's angular-speed cap. [Units: rad/s]");
    t.field("Acceleration_Flag", &D::Acceleration_Flag, "Speeds ramp up and down over set times.");
    t.field("Acceleration_Time", &D::Acceleration_Time, "From speed rate 0 to 1. [Units: s]");
    t.field("Deceleration_Time", &D::Deceleration_Time, "From speed rate 1 to 0. [Units: s]");
    t.field("Lost_Drag_Rate", &D::Lost_Drag_Rate,
            "Mouse input: brake drag a hard turn gives up at full speed rate.");
    t.field("Lost_Speed_Rate", &D::Lost_Speed_Rate, "Mouse input: speed rate a hard turn loses per second.");
    t.field("Torque_Limitter", &D::Torque_Limitter, "Lower the torque on slopes.");
    t.field("Max_Slope_Angle", &D::Max_Slope_Angle,
            "Pitch at which the limited torque is 0. [Units: degrees] [Limits: > 0]");
    t.field("ParkingBrake_Velocity", &D::ParkingBrake_Velocity, "Parking threshold, m/s and rad/s.");
    t.field("ParkingBrake_Lag", &D::ParkingBrake_Lag, "Standing time before parking. [Units: s]");
    t.field("Fix_Useless_Rotaion", &D::Fix_Useless_Rotaion,
            "While parked, the drive wheels hold their rotation.");
    t.field("Parking_Brake", &D::Parking_Brake, "Published: the parking brake is engaged.");
    t.field("L_Input_Rate", &D::L_Input_Rate, "Published: left rate, -1..1, negative is forward.");
    t.field("R_Input_Rate", &D::R_Input_Rate, "Published: right rate, -1..1, positive is forward.");
    t.field("L_Brake_Drag", &D::L_Brake_Drag, "Published: angular drag of the left wheels.");
    t.field("R_Brake_Drag", &D::R_Brake_Drag, "Published: angular drag of the right wheels.");
    t.field("L_Speed_Rate", &D::L_Speed_Rate, "Published, acceleration mode: left speed rate, 0..1.");
    t.field("R_Speed_Rate", &D::R_Speed_Rate, "Published, acceleration mode: right speed rate, 0..1.");
    t.field("Is_Forward_L", &D::Is_Forward_L, "Published, acceleration mode: the left side goes forward.");
    t.field("Is_Forward_R", &D::Is_Forward_R, "Published, acceleration mode: the right side goes forward.");
    t.field("Stop_Flag", &D::Stop_Flag, "Published: no drive command this frame.");
    // The bus finds these handlers by name, so the strings must match those of the senders.
    t.handler("Set_Input_Type", &D::Set_Input_Type);
    t.handler("Set_Turn_Type", &D::Set_Turn_Type);
    t.handler("Set_Tank_ID", &D::Set_Tank_ID);
    t.handler("Receive_Current_ID", &D::Receive_Current_ID);
    t.handler("Get_AI", &D::Get_AI);
    t.handler("MainBodyBroken_Linkage", &D::MainBodyBroken_Linkage);
}

void Drive_Control_CS::start() {
    thisTransform = &transform();
    // Limit_Torque() rewrites Torque every frame and scales from this copy; scaling Torque itself
    // would shrink it further with each frame on a slope.
    defaultTorque = Torque;
    if (Acceleration_Flag) {
        // A time of 0 ramps at once; a negative time is a content fault and ramps at once too.
        for (auto [name, value] : {std::pair{"Acceleration_Time", Acceleration_Time},
                                   std::pair{"Deceleration_Time", Deceleration_Time}})
            if (value < 0.0f)
                log::error("'" + gameObject().path() + "': Drive_Control_CS '" + name +
                           "' must be 0 or more.");
        // Turns seconds into rate per second: a time of 4 gives 0.25. An infinite rate lets the
        // ramp reach its target in one step.
        acceleRate = Acceleration_Time > 0.0f ? 1.0f / Acceleration_Time : kInfinity;
        deceleRate = Deceleration_Time > 0.0f ? 1.0f / Deceleration_Time : kInfinity;
    }
    // Written as a negated comparison so that a NaN is reported too.
    if (!(MaxAngVelocity_Limit >= 0.0f))
        log::error("'" + gameObject().path() +
                   "': Drive_Control_CS 'MaxAngVelocity_Limit' must be 0 or more; the wheels are capped by "
                   "'Max_Speed' alone.");
    if (Torque_Limitter && !(Max_Slope_Angle > 0.0f))
        log::error("'" + gameObject().path() +
                   "': Drive_Control_CS 'Max_Slope_Angle' must be above 0; the torque is not limited.");
    // Hands this component to the parts on and below the object. The ramp rates and the default
    // torque are set by then.
    scene().broadcastMessage(gameObject(), "Get_Drive_Control", static_cast<Component*>(this));
    // Driving does not need the body here; only the parking brake does, and it does nothing
    // without one.
    mainRigidbody.reset(gameObject().getComponent<Rigidbody>());
    if (!mainRigidbody)
        log::error("'" + gameObject().path() +
                   "': Drive_Control_CS finds no Rigidbody on its object; the tank cannot park.");
    input = engine().service<Input>();
}

// Bus ----------------------------------------------------------------------------------------------------

void Drive_Control_CS::Set_Input_Type(int type) {
    inputType = type;
}
void Drive_Control_CS::Set_Turn_Type(int type) {
    turnType = type;
}
void Drive_Control_CS::Set_Tank_ID(int id) {
    myID = id;
}
// An AI tank's drive always runs, whichever tank the player drives.
void Drive_Control_CS::Receive_Current_ID(int id) {
    // Worked out only when this message arrives, so the tank's ID and input type must have been
    // set before it.
    isCurrent = id == myID || inputType == 10;
}
void Drive_Control_CS::Get_AI(Component* ai) {
    // Null or a component of another type leaves the reference empty; currentAIOrders() then
    // returns the fallback orders.
    aiScript.reset(dynamic_cast<AI_CS*>(ai));
}

const AI_Orders* Drive_Control_CS::currentAIOrders() {
    // Copied anew on each call, so the caller sees the driver's orders as they stand in this
    // frame.
    return readAIOrders(aiScript.get(), aiOrdersNow, aiOrders);
}

void Drive_Control_CS::MainBodyBroken_Linkage() {
    scene().remove(*this);
}

// The frame ----------------------------------------------------------------------------------------------

void Drive_Control_CS::update() {
    // A tank that is not in play reads no new input, but the two stages below still run on the
    // rates it was left with.
    if (isCurrent) {
        switch (inputType) {
        case 0:
            KeyBoard_Input();
            break;
        case 1:
            Stick_Input();
            break;
        case 2:
            Trigger_Input();
            break;
        case 3:
            Stick_Trigger_Input();
            break;
        case 4:
            Mouse_Input();
            break;
        case 5:
            Mouse_Input_Easy();
            break;
        case 10:
            AI_Input();
            break;
        default:
            break;
        }
    }
    // Follows the handlers, so new input enters the ramp in the same frame.
    if (Acceleration_Flag) Acceleration();
    // Comes last because it reads the directions that the ramp has just set and may clear the
    // ramped rates.
    if (Torque_Limitter) Limit_Torque();
}

void Drive_Control_CS::fixedUpdate() {
    // Runs in the physics step because it reads the body's velocities and changes its constraints.
    Parking_Brake_Step();
}

// Input handlers -----------------------------------------------------------------------------------------

void Drive_Control_CS::KeyBoard_Input() {
    if (!input) return;
    // z and f lend the arrow keys to the turret and the gun camera.
    if (input->getKey("z") || input->getKey("f")) {
        // Stop_Flag is set along with the zero rates, so a tank that stands while the player aims
        // can still park.
        Stop_Flag = true;
        L_Input_Rate = R_Input_Rate = 0.0f;
        return;
    }
    vertical = input->getAxis("Vertical");
    horizontal = input->getAxis("Horizontal");
    Basic_Drive();
}

void Drive_Control_CS::Stick_Input() {
    if (!input) return;
    if (input->getButton("Jump")) {
        Stop_Flag = true;
        L_Input_Rate = R_Input_Rate = 0.0f;
        return;
    }
    vertical = input->getAxis("Vertical");
    horizontal = input->getAxis("Horizontal");
    Basic_Drive();
}

// Shared end of the keyboard, stick and easy mouse handlers, which fill vertical and horizontal
// first. No input on either axis means stop; the brake drags then keep their last values.
void Drive_Control_CS::Basic_Drive() {
    if (vertical == 0.0f && horizontal == 0.0f) {
        Stop_Flag = true;
        L_Input_Rate = R_Input_Rate = 0.0f;
        return;
    }
    Stop_Flag = false;
    // Turn type 1 steers by braking alone, type 0 can also pivot on the spot. Any other type
    // leaves the rates as they were.
    if (turnType == 1)
        Classic_Turn();
    else if (turnType == 0)
        Easy_Turn();
}

void Drive_Control_CS::Classic_Turn() {
    // Turning brakes the inner side only, so turn input alone does not move the tank.
    L_Input_Rate = -vertical;
    // With vertical 1 and horizontal -0.5 the rates are -1 and 1, both sides forward, and the left
    // wheels get half of Turn_Brake_Drag: the tank bears left.
    R_Input_Rate = vertical;
    if (horizontal < 0.0f) {
        L_Brake_Drag = -horizontal * Turn_Brake_Drag;
        R_Brake_Drag = 0.0f;
    } else if (horizontal > 0.0f) {
        L_Brake_Drag = 0.0f;
        R_Brake_Drag = horizontal * Turn_Brake_Drag;
    } else {
        L_Brake_Drag = R_Brake_Drag = 0.0f;
    }
}

void Drive_Control_CS::Easy_Turn() {
    // While the tank drives, both turn types steer alike; the pivot is for turn input on its own.
    if (vertical != 0.0f) {
        Classic_Turn();
        return;
    }
    // The tracks run against each other: the tank pivots on the spot.
    L_Input_Rate = R_Input_Rate = -horizontal;
    // A pivot needs both tracks running free. With horizontal 1 both rates are -1: left forward,
    // right backward, so the tank turns right.
    L_Brake_Drag = R_Brake_Drag = 0.0f;
}

void Drive_Control_CS::Trigger_Input() {
    if (!input) return;
    // Triggers drive their side forward, shoulder buttons backward.
    const float lt = input->getAxis("L_Trigger");
    const float rt = input->getAxis("R_Trigger");
    const float lb = input->getAxis("L_Button");
    const float rb = input->getAxis("R_Button");
    // No trigger and no button is a full stop, and the drags of the last turn are lifted as well.
    if (!(lt > 0.0f || rt > 0.0f || lb > 0.0f || rb > 0.0f)) {
        L_Input_Rate = R_Input_Rate = 0.0f;
        L_Brake_Drag = R_Brake_Drag = 0.0f;
        Stop_Flag = true;
        return;
    }
    Stop_Flag = false;
    // A side without a command of its own copies the other side's rate under full brake drag.
    const float lastRight = R_Input_Rate;
    if (!(lt > 0.0f) && lb > 0.0f) {
        L_Input_Rate = lb;
        // A shoulder button sets both the rate and the drag: pressed to 0.5, it commands half rate
        // against half drag.
        L_Brake_Drag = (1.0f - lb) * Turn_Brake_Drag;
    } else if (lt > 0.0f && lb == 0.0f) {
        L_Input_Rate = -1.0f;
        // A trigger always commands full rate and is metered by the drag alone: pulled to 0.5, it
        // runs against half of Turn_Brake_Drag.
        L_Brake_Drag = (1.0f - lt) * Turn_Brake_Drag;
    } else {
        // Taken when neither or both of the left controls are pressed. The right rate is the one
        // saved from the previous frame, since this frame's is not known yet. The same number
        // means the opposite direction on this side.
        L_Input_Rate = lastRight;
        L_Brake_Drag = Turn_Brake_Drag;
    }
    if (!(rt > 0.0f) && rb > 0.0f) {
        R_Input_Rate = -rb;
        R_Brake_Drag = (1.0f - rb) * Turn_Brake_Drag;
    } else if (rt > 0.0f && rb == 0.0f) {
        R_Input_Rate = 1.0f;
        R_Brake_Drag = (1.0f - rt) * Turn_Brake_Drag;
    } else {
        // Here the left rate is already this frame's, so the order of the two blocks matters.
        R_Input_Rate = L_Input_Rate;
        R_Brake_Drag = Turn_Brake_Drag;
    }
}

void Drive_Control_CS::Stick_Trigger_Input() {
    if (!input) return;
    // Lifts the drags too, unlike the stop in Basic_Drive().
    auto stop = [this] {
        L_Input_Rate = R_Input_Rate = 0.0f;
        L_Brake_Drag = R_Brake_Drag = 0.0f;
        Stop_Flag = true;
    };
    if (input->getButton("Jump")) {
        stop();
        return;
    }
    // The triggers work against each other: both fully pulled give 0, and the tank stands or
    // pivots.
    vertical = input->getAxis("R_Trigger") - input->getAxis("L_Trigger");
    horizontal = input->getAxis("Horizontal");
    if (vertical != 0.0f) {
        Stop_Flag = false;
        // Input with a drive part always uses the braking turn, whatever the turn type.
        Classic_Turn();
    } else if (horizontal != 0.0f) {
        Stop_Flag = false;
        L_Input_Rate = R_Input_Rate = -horizontal;
        L_Brake_Drag = R_Brake_Drag = 0.0f;
    } else {
        stop();
    }
}

void Drive_Control_CS::Mouse_Input() {
    if (!input) return;
    if (!input->anyKey()) {
        // Speed works like a gear lever: it stays set with no key down, while a turn lasts only as
        // long as its key.
        turnStep = 0; // the speed step stays
    } else {
        // w and s count on the press, so one press is one step however long the key is held; x
        // stops at any time while it is down.
        if (input->getKeyDown("w"))
            ++speedStep;
        else if (input->getKeyDown("s"))
            --speedStep;
        else if (input->getKey("x"))
            speedStep = 0;
        // Steps are quarters, so the range runs from half speed backward to full speed forward.
        speedStep = std::clamp(speedStep, -2, 4);
        // Read after the speed step, because a and d choose a pivot (5, 6) at step 0 and a hard
        // turn (3, 4) otherwise. q and e are the gentle turns, and the first key in this order
        // wins.
        if (input->getKey("q"))
            turnStep = 1;
        else if (input->getKey("e"))
            turnStep = 2;
        else if (input->getKey("a"))
            turnStep = speedStep == 0 ? 5 : 3;
        else if (input->getKey("d"))
            turnStep = speedStep == 0 ? 6 : 4;
        else
            turnStep = 0;
    }
    Rate_Control();
}

void Drive_Control_CS::Rate_Control() {
    const float s = static_cast<float>(speedStep);
    // Speed step 0 with a turn key is not a stop: it goes on to the switch below.
    if (speedStep == 0 && turnStep == 0) {
        // The standing tank is held by its brakes.
        Zero_Rates();
        Stop_Flag = true;
        L_Brake_Drag = R_Brake_Drag = Turn_Brake_Drag;
        return;
    }
    Stop_Flag = false;
    // Each speed step is a quarter of the top speed.
    const float left = -s * 0.25f;
    // At step 3 the pair is -0.75 and 0.75, and at step -1 it is 0.25 and -0.25, which is backward
    // on both sides.
    const float right = s * 0.25f;
    // A hard turn bleeds the inner side's speed into both sides of that direction.
    auto loseSpeed = [this](bool forward, float inner) {
        // With an inner rate of 0.8, a loss of 0.1 and a 0.02 s frame, both sides are set to
        // 0.7984. Where the ramp is on, Acceleration() then pulls them back towards the commanded
        // step in the same frame.
        const float rate = inner - inner * Lost_Speed_Rate * time().deltaTime;
        if (forward)
            leftForwardRate = rightForwardRate = rate;
        else
            leftBackwardRate = rightBackwardRate = rate;
    };
    switch (turnStep) {
    case 0:
        L_Input_Rate = left, R_Input_Rate = right;
        L_Brake_Drag = R_Brake_Drag = 0.0f;
        break;
    case 1:
        L_Input_Rate = left, R_Input_Rate = right;
        // A gentle turn uses a fixed 15 percent of the brake drag and costs no speed rate.
        L_Brake_Drag = Turn_Brake_Drag * 0.15f, R_Brake_Drag = 0.0f;
        break;
    case 2:
        L_Input_Rate = left, R_Input_Rate = right;
        L_Brake_Drag = 0.0f, R_Brake_Drag = Turn_Brake_Drag * 0.15f;
        break;
    case 3:
        L_Input_Rate = left, R_Input_Rate = right;
        // The faster the inner side runs, the weaker its brake: with Lost_Drag_Rate 0.5 and a
        // speed rate of 0.8 the factor is 0.6. Without the ramp L_Speed_Rate is not refreshed by
        // Acceleration().
        L_Brake_Drag = Turn_Brake_Drag * (1.0f - Lost_Drag_Rate * L_Speed_Rate), R_Brake_Drag = 0.0f;
        loseSpeed(Is_Forward_L, Is_Forward_L ? leftForwardRate : leftBackwardRate);
        break;
    case 4:
        L_Input_Rate = left, R_Input_Rate = right;
        L_Brake_Drag = 0.0f, R_Brake_Drag = Turn_Brake_Drag * (1.0f - Lost_Drag_Rate * R_Speed_Rate);
        loseSpeed(Is_Forward_R, Is_Forward_R ? rightForwardRate : rightBackwardRate);
        break;
    case 5: // a, standing: pivot left at half speed
        L_Input_Rate = R_Input_Rate = 0.5f;
        L_Brake_Drag = R_Brake_Drag = 0.0f;
        break;
    case 6: // d, standing: pivot right at half speed
        L_Input_Rate = R_Input_Rate = -0.5f;
        L_Brake_Drag = R_Brake_Drag = 0.0f;
        break;
    default:
        break;
    }
}

void Drive_Control_CS::Mouse_Input_Easy() {
    if (!input) return;
    const VirtualInput& screen = input->virtualInput();
    const bool open = (screen.axis("Horizontal") != 0.0f && screen.axis("Vertical") != 0.0f) ||
                      screen.button("W") || screen.button("S") || screen.button("A") || screen.button("D");
    // The keys below are read only while an on-screen control is in use: the stick off centre on
    // both axes, or one of the four buttons. Otherwise both axes are 0 and Basic_Drive() stops the
    // tank.
    if (!open) {
        vertical = horizontal = 0.0f;
    } else {
        if (input->getKey("w") || screen.button("W"))
            vertical = 1.0f;
        else if (input->getKey("s") || screen.button("S"))
            vertical = -1.0f;
        else
            vertical = 0.0f;
        if (input->getKey("x")) {
            // Full brake; the drive command of this frame is left as it was.
            Zero_Rates();
            L_Brake_Drag = R_Brake_Drag = Turn_Brake_Drag;
            return;
        }
        // Left is asked first, so it wins when both sides are pressed.
        if (input->getKey("a") || screen.button("A"))
            horizontal = -1.0f;
        else if (input->getKey("d") || screen.button("D"))
            horizontal = 1.0f;
        else
            horizontal = 0.0f;
    }
    Basic_Drive();
}

void Drive_Control_CS::AI_Input() {
    const AI_Orders* orders = currentAIOrders();
    // The rates and Stop_Flag keep their last values in this case.
    if (!orders) return; // no AI driver: nothing to read
    vertical = orders->Speed_Order;
    horizontal = orders->Turn_Order;
    if (vertical == 0.0f && horizontal == 0.0f) {
        L_Input_Rate = R_Input_Rate = 0.0f;
        Stop_Flag = true;
        return;
    }
    Stop_Flag = false;
    // The brake drags stay as they are (0 for an AI tank); a positive turn order turns right.
    L_Input_Rate = std::clamp(-vertical - horizontal, -1.0f, 1.0f);
    // Speed and turn are mixed and then cut to the range. Speed 1 with turn 0.5 gives -1.5, cut to
    // -1, on the left and 0.5 on the right: the left side runs full, the right at half, and the
    // tank turns right.
    R_Input_Rate = std::clamp(vertical - horizontal, -1.0f, 1.0f);
}

// Clears the command and the ramp behind it, so the next start builds up from 0. The published
// speed rates follow at the next Acceleration().
void Drive_Control_CS::Zero_Rates() {
    L_Input_Rate = R_Input_Rate = 0.0f;
    leftForwardRate = leftBackwardRate = rightForwardRate = rightBackwardRate = 0.0f;
}

// Acceleration -------------------------------------------------------------------------------------------

void Drive_Control_CS::Acceleration() {
    // Published before this frame's ramp, so the wheels lag the ramp by one frame.
    L_Speed_Rate = Is_Forward_L ? leftForwardRate : leftBackwardRate;
    // The direction flag selects which of a side's two ramps the wheels see; the flags still hold
    // last frame's choice here.
    R_Speed_Rate = Is_Forward_R ? rightForwardRate : rightBackwardRate;

    // A change of direction first brings the old direction's rate down to 0, then builds the new one.
    auto side = [this](float wantForward, float& forwardRate, float& backwardRate, bool& isForward) {
        if (wantForward > 0.0f) {
            // Going backward at 0.3 and told to go forward, the side first slows to 0 and still
            // reports backward. The exact test needs Calculate_Speed_Rate() to land on 0 itself.
            if (backwardRate != 0.0f) {
                backwardRate = Calculate_Speed_Rate(backwardRate, 0.0f);
                isForward = false;
            } else {
                forwardRate = Calculate_Speed_Rate(forwardRate, wantForward);
                isForward = true;
            }
        } else if (wantForward < 0.0f) {
            if (forwardRate != 0.0f) {
                forwardRate = Calculate_Speed_Rate(forwardRate, 0.0f);
                isForward = true;
            } else {
                backwardRate = Calculate_Speed_Rate(backwardRate, wantForward);
                isForward = false;
            }
        } else {
            // Without a command both ramps run down and the direction flag stays, so a coasting
            // side keeps reporting the way it was going.
            if (forwardRate != 0.0f) forwardRate = Calculate_Speed_Rate(forwardRate, 0.0f);
            if (backwardRate != 0.0f) backwardRate = Calculate_Speed_Rate(backwardRate, 0.0f);
        }
    };
    // The left rate is negated because the lambda takes forward as positive for both sides.
    side(-L_Input_Rate, leftForwardRate, leftBackwardRate, Is_Forward_L);
    side(R_Input_Rate, rightForwardRate, rightBackwardRate, Is_Forward_R);
    // Last, so that it evens out the rates this frame's ramp has produced.
    Stabilize();
}

float Drive_Control_CS::Calculate_Speed_Rate(float current, float input_) const {
    // The ramps hold sizes, not signs; the caller has already picked the forward or backward one.
    // An input of -0.5 therefore aims at 0.5.
    const float target = std::abs(input_);
    if (current == target) return current;
    // Easing off to a lower speed counts as slowing down too: going from 1 to 0.5 uses the
    // deceleration time.
    const float rate = current < target ? acceleRate : deceleRate;
    return moveTowards(current, target, rate * time().deltaTime);
}

void Drive_Control_CS::Stabilize() {
    // Both sides commanded alike: driving straight, so the sides are evened out.
    if (std::abs(L_Input_Rate + R_Input_Rate) < 0.1f && L_Speed_Rate != R_Speed_Rate) {
        // Rates of 0.6 and 0.5 both become 0.55. A braking turn qualifies as well, since its two
        // commands also add up to 0, so its turning comes from the drag alone. A pivot at 0.5 adds
        // up to 1 and is left alone.
        leftForwardRate = rightForwardRate = (leftForwardRate + rightForwardRate) * 0.5f;
        leftBackwardRate = rightBackwardRate = (leftBackwardRate + rightBackwardRate) * 0.5f;
    }
}

// Torque limiter -----------------------------------------------------------------------------------------

void Drive_Control_CS::Limit_Torque() {
    if (!(Max_Slope_Angle > 0.0f)) return; // refused at start
    // Positive pitch tilts the nose down, so the way back to level is positive when the nose is up.
    float a = deltaAngle(thisTransform->eulerAngles().x, 0.0f) / Max_Slope_Angle;
    // Unless both sides go forward the sign flips, because a tank backing up a slope has its nose
    // down.
    if (!(Is_Forward_L && Is_Forward_R)) a = -a;
    // With Max_Slope_Angle 30 and the nose up by 15 degrees, pitch reads 345, a is 0.5 and half
    // the torque is left. Downhill a is negative and clamps to 0, which keeps the full torque.
    Torque = defaultTorque * (1.0f - clamp01(a));
    // At the limit angle or beyond, the ramp is emptied too, so the tank does not leap off with
    // its old speed rate once the slope eases.
    if (Torque == 0.0f) Zero_Rates();
}

// Parking brake ------------------------------------------------------------------------------------------

void Drive_Control_CS::Parking_Brake_Step() {
    Rigidbody* body = mainRigidbody.get();
    if (!body) return;
    // Any drive command lifts the brake at the next physics step, before speeds are looked at.
    if (!Stop_Flag) {
        Release_Parking_Brake();
        return;
    }
    const float v = glm::length(body->velocity());
    const float w = glm::length(body->angularVelocity());
    if (!Parking_Brake) {
        // One threshold serves both speeds, in m/s and in rad/s: a tank spinning on the spot does
        // not count as standing.
        if (v < ParkingBrake_Velocity && w < ParkingBrake_Velocity) {
            // Only slow steps add to the count. A faster step merely pauses it, and releasing the
            // brake sets it back to 0.
            lagCount += time().deltaTime;
            if (lagCount > ParkingBrake_Lag) {
                Parking_Brake = true;
                Hold_Brake_Freeze(*body);
            }
        }
    } else if (v > ParkingBrake_Velocity || w > ParkingBrake_Velocity) {
        // A parked tank that is shoved hard enough comes loose and has to stand through the whole
        // lag again.
        Release_Parking_Brake();
    } else {
        // Whatever lifted part of the freeze meanwhile (a soft landing ending), the parked tank
        // must not creep.
        Hold_Brake_Freeze(*body);
    }
}

void Drive_Control_CS::Hold_Brake_Freeze(Rigidbody& body) {
    // Height, pitch and roll stay free, so the parked hull can still settle on its springs while
    // it cannot slide or turn.
    constexpr int freeze = constraints::FreezePositionX | constraints::FreezePositionZ | constraints::FreezeRotationY;
    const int missing = freeze & ~body.Constraints;
    if (missing == 0) return;
    // Only newly added axes are recorded as the brake's own. If X is already frozen by something
    // else, the brake adds Z and the Y rotation, and the release will lift just those two.
    brakeConstraints |= missing;
    body.Constraints |= missing;
}

void Drive_Control_CS::Release_Parking_Brake() {
    // Also called on every physics step under a drive command, where it changes nothing once the
    // brake is off.
    Parking_Brake = false;
    // Only the axes the brake froze itself: others (a soft landing's) are not the brake's to lift.
    if (Rigidbody* body = mainRigidbody.get(); body && brakeConstraints != 0)
        body->Constraints &= ~brakeConstraints;
    // Forgotten after the lift, so a later freeze of the same axes by another component is not
    // undone by the next call.
    brakeConstraints = 0;
    lagCount = 0.0f;
}

TANKS_REGISTER_COMPONENT(Drive_Control_CS)

} // namespace Morvane::Drokka
