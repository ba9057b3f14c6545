#include "mobility/Drive_Wheel_CS.h"

#include "framework/MainBody_Setting_CS.h"
#include "mobility/Drive_Control_CS.h"
#include "mobility/Steer_Wheel_CS.h"
#include "platform/core/Log.h"
#include "platform/core/Scene.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/MeshRenderer.h"

#include <algorithm>
#include <cmath>

namespace Morvane::Drokka {

using namespace platform;

namespace {
// A parked wheel within these of its held rotation has not turned. [Units: degrees, quaternion components]
constexpr float kHeldSpin = 1e-3f;
constexpr float kHeldTurn = 2e-6f;
} // namespace

void Drive_Wheel_CS::describe(TypeInfo<Drive_Wheel_CS>& t) {
    t.field("Drive_Flag", &Drive_Wheel_CS::Drive_Flag, "Receives torque; false: an idler with cap and drag only.");
    t.field("Radius", &Drive_Wheel_CS::Radius, "Wheel radius, for the angular-speed cap. [Units: m]");
    t.handler("Get_Drive_Control", &Drive_Wheel_CS::Get_Drive_Control);
    t.handler("TrackBroken_Linkage", &Drive_Wheel_CS::TrackBroken_Linkage);
    t.handler("MainBodyBroken_Linkage", &Drive_Wheel_CS::MainBodyBroken_Linkage);
}

void Drive_Wheel_CS::start() {
    thisTransform = &transform();
    thisRigidbody.reset(gameObject().getComponent<Rigidbody>());
    if (!thisRigidbody) log::error("'" + gameObject().path() + "': Drive_Wheel_CS finds no Rigidbody on its object; the wheel is not driven.");
    // Right wheels are mounted turned over about z.
    isLeft = thisTransform->localEulerAngles().z == 0.0f;
    isSteeredWheel = gameObject().getComponentInParent<Steer_Wheel_CS>(true) != nullptr;
    isStabilised = gameObject().getComponent<Stabilizer_CS>() != nullptr;
}

void Drive_Wheel_CS::Get_Drive_Control(Drive_Control_CS* script) {
    controlScript.reset(script);
    if (!script) return;
    // The angular speed at which the rim moves at the top speed: revolutions per second, in radians.
    maxAngVelocity = script->Max_Speed / (2.0f * Radius * 3.1415927f) * 360.0f * kDegToRad;
    // A limit below 0 (or not a number) is refused by the drive control, which says so.
    const float limit = script->MaxAngVelocity_Limit >= 0.0f ? script->MaxAngVelocity_Limit : kInfinity;
    maxAngVelocity = std::clamp(maxAngVelocity, 0.0f, limit);
}

void Drive_Wheel_CS::fixedUpdate() {
    const Drive_Control_CS* c = controlScript.get();
    Rigidbody* body = thisRigidbody.get();
    if (!c || !body) return;
    const float brakeDrag = isLeft ? c->L_Brake_Drag : c->R_Brake_Drag;
    float torque = 0.0f;
    float cap = 0.0f;
    if (!c->Acceleration_Flag) {
        const float inputRate = isLeft ? c->L_Input_Rate : c->R_Input_Rate;
        cap = std::abs(maxAngVelocity * inputRate);
        // A standing side would push with +Torque (the sign of 0 counts as +1); its cap of 0 keeps
        // the wheel still.
        torque = c->Torque * sign(inputRate);
    } else {
        cap = maxAngVelocity * (isLeft ? c->L_Speed_Rate : c->R_Speed_Rate);
        // Forward is a negative torque on a left wheel and a positive one on a right wheel.
        if (isLeft) torque = c->Is_Forward_L ? -c->Torque : c->Torque;
        else torque = c->Is_Forward_R ? c->Torque : -c->Torque;
    }
    body->Max_Angular_Velocity = cap;
    // Steered wheels roll freely; the brake would fight the steering.
    if (!isSteeredWheel) body->Angular_Drag = brakeDrag;
    // A wheel held to no spin at all gains nothing from the torque, and a push would keep its body
    // (and the tank with it) from ever falling asleep.
    if (Drive_Flag && cap > 0.0f && torque != 0.0f) body->addRelativeTorque(Vec3(0.0f, torque, 0.0f), ForceMode::Force);
}

void Drive_Wheel_CS::update() {
    const Drive_Control_CS* c = controlScript.get();
    if (!c || !c->Fix_Useless_Rotaion) return;
    // A parked tank's wheels would otherwise creep.
    if (c->Parking_Brake) {
        if (!isFixed) {
            storedRot = thisTransform->localRotation();
            storedSpin = toEulerYaw(storedRot);
            spinKnown = false;
            isFixed = true;
        }
        // Put back only when it turned: the write would wake the parked wheel. A stabiliser on the
        // wheel holds its tilt to its own start, so only the spin about the axle is the wheel's.
        const Quat now = thisTransform->localRotation();
        bool turned;
        if (isStabilised) {
            // A parked wheel mostly stands still: its spin is read again only when it moved.
            if (!spinKnown || !identicalBits(now, spinReadFrom)) {
                spinReadFrom = now;
                spinRead = toEulerYaw(now);
                spinKnown = true;
            }
            turned = std::abs(deltaAngle(spinRead, storedSpin)) > kHeldSpin;
        } else {
            turned = !nearlySameRotation(now, storedRot, kHeldTurn);
        }
        if (turned) thisTransform->setLocalRotation(storedRot);
    } else {
        isFixed = false;
    }
}

void Drive_Wheel_CS::lock() {
    // The message may come before this wheel's first frame, when the body is not cached yet.
    if (Rigidbody* body = thisRigidbody ? thisRigidbody.get() : gameObject().getComponent<Rigidbody>())
        body->Angular_Drag = kInfinity;
}

void Drive_Wheel_CS::TrackBroken_Linkage(int direction) {
    if ((direction == 0 && !isLeft) || (direction == 1 && isLeft)) return;
    lock();
    // Without its track the wheel rests on its own rim.
    const auto* mesh = gameObject().getComponent<MeshRenderer>();
    auto* sphere = gameObject().getComponent<SphereCollider>();
    Vec3 lo, hi;
    if (mesh && mesh->enabled() && sphere && mesh->localBounds(lo, hi)) sphere->Radius = (hi.x - lo.x) * 0.5f;
    // The removal waits for the end of the frame; the physics steps left in this frame must not
    // loosen the lock again.
    setEnabled(false);
    scene().remove(*this);
}

void Drive_Wheel_CS::MainBodyBroken_Linkage() {
    lock();
    setEnabled(false);
}

TANKS_REGISTER_COMPONENT(Drive_Wheel_CS)

} // namespace Morvane::Drokka
