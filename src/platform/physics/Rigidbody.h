#pragma once
// A simulated rigid body on an object. Its colliders are those on its object and on descendants that
// have no body of their own (a compound). The physics world reads the public fields at every step, so
// game code may simply write them; a value that is not finite or out of its limits is refused with one
// log line and the previous value stays.

#include "platform/core/Component.h"
#include "platform/physics/Collision.h"

namespace platform {

class PhysicsWorld;
namespace physics_detail {
struct BodyRecord;
}

class Rigidbody final : public Component {
public:
    float Mass = 1.0f;                   // Mass of the body. [Units: kg] [Limits: finite, > 0]
    float Drag = 0.0f;                   // Linear velocity is scaled by 1/(1 + Drag·dt) each step; +infinity stops it. [Units: 1/s] [Limits: >= 0]
    // +infinity locks the body: it no longer turns on its own but still turns with the Connected_Body
    // of the first built HingeJoint on its object (a locked wheel goes round with its arm as the hull
    // turns); with no such joint or body it does not turn at all.
    float Angular_Drag = 0.05f;          // Angular velocity is scaled by 1/(1 + Angular_Drag·dt) each step; +infinity locks it. [Units: 1/s] [Limits: >= 0]
    bool Use_Gravity = true;             // Whether the scene's gravity pulls the body.
    bool Is_Kinematic = false;           // Moved only by pose writes; pushes dynamic bodies, is never pushed.
    float Max_Angular_Velocity = 7.0f;   // Cap on the angular speed, applied inside the step. [Units: rad/s] [Limits: finite, >= 0]
    int Solver_Iterations = 6;           // Solver iterations the body asks for; the scene solves with the largest asked. [Limits: 1..255]
    float Sleep_Threshold = -1.0f;       // Mass-normalised kinetic energy below which the body may sleep; negative: the scene's. [Units: J/kg]
    int Constraints = 0;                 // Frozen world axes: bits of platform::constraints (2, 4, 8 positions; 16, 32, 64 rotations).

    static void describe(TypeInfo<Rigidbody>& t);

    /// Pushes the body. Force and Acceleration act over the current physics step (or the next one when
    /// called outside a step); Impulse and VelocityChange change the velocity at once.
    void addForce(const Vec3& force, ForceMode mode = ForceMode::Force);
    /// Like addForce, with the force in the body object's frame.
    void addRelativeForce(const Vec3& force, ForceMode mode = ForceMode::Force);
    /// A force at a world point: also a torque about the centre of mass.
    void addForceAtPosition(const Vec3& force, const Vec3& position, ForceMode mode = ForceMode::Force);
    void addTorque(const Vec3& torque, ForceMode mode = ForceMode::Force);
    void addRelativeTorque(const Vec3& torque, ForceMode mode = ForceMode::Force);

    Vec3 velocity() const;               // [Units: m/s]
    void setVelocity(const Vec3& v);
    Vec3 angularVelocity() const;        // World frame. [Units: rad/s]
    void setAngularVelocity(const Vec3& w);
    /// Velocity of the body at a world point, rotation included. [Units: m/s]
    Vec3 pointVelocity(const Vec3& worldPoint) const;
    Vec3 worldCenterOfMass() const;
    /// The body's pose as simulated (the object's world pose after the last step or pose write).
    Vec3 position() const;
    Quat rotation() const;

    /// What the last step left, read without applying pending changes (a read through `position()` and
    /// the others applies them first, which moves the world's own work to another moment and so changes
    /// the run). False for a body that is not simulated yet. For watchers that must not touch the run.
    struct SimulatedState {
        Vec3 position{0.0f}, velocity{0.0f}, angularVelocity{0.0f};
    };
    bool peekSimulated(SimulatedState& out) const;

    bool isSleeping() const;
    void sleep();
    void wakeUp();

    /// The world this body lives in, null while the component is disabled.
    PhysicsWorld* world() const { return world_; }

protected:
    void onEnable() override;
    void onDisable() override;

private:
    friend class PhysicsWorld;
    bool finiteOrRefuse(const Vec3& v, const char* what) const;

    PhysicsWorld* world_ = nullptr;
    physics_detail::BodyRecord* record_ = nullptr;
};

} // namespace platform
