#pragma once
// A hinge between the rigid body of this object and a connected body (or the world). The anchor and
// axis are in this object's frame; the hinge angle is 0 at the pose the joint was made in and grows
// with a right-handed turn of this object about the axis, relative to the connected body. Fields are
// read at every physics step; anchor, axis or connected body changes remake the joint.

#include "platform/core/Component.h"

namespace platform {

class PhysicsWorld;
class Rigidbody;
namespace physics_detail {
struct JointRecord;
}

class HingeJoint : public Component {
public:
    Ref<Rigidbody> Connected_Body;      // The other body; absent: the hinge holds on to the world.
    Vec3 Anchor{0.0f, 0.0f, 0.0f};      // Pivot in this object's frame. [Units: m]
    Vec3 Axis{1.0f, 0.0f, 0.0f};        // Hinge axis in this object's frame; need not be unit length.
    bool Use_Spring = false;            // Pull the angle towards Target_Position.
    float Spring = 0.0f;                // Spring stiffness. [Units: N·m/rad] [Limits: >= 0]
    float Damper = 0.0f;                // Spring damping. [Units: N·m·s/rad] [Limits: >= 0]
    float Target_Position = 0.0f;       // The spring's rest angle. [Units: degrees] [Limits: -180..180]
    bool Use_Limits = false;            // Keep the angle within Min_Angle..Max_Angle.
    float Min_Angle = -45.0f;           // [Units: degrees] [Limits: -180..0]
    float Max_Angle = 45.0f;            // [Units: degrees] [Limits: 0..180]
    float Break_Force = kInfinity;      // The joint breaks when its force exceeds this. [Units: N] [Limits: > 0]
    float Break_Torque = kInfinity;     // The joint breaks when its torque about the anchor exceeds this. [Units: N·m] [Limits: > 0]
    bool Enable_Collision = false;      // Whether the two bodies collide with each other.

    static void describe(TypeInfo<HingeJoint>& t);

    /// Sets the spring in one call, as steering does every frame.
    void setSpring(float spring, float damper, float targetDegrees);
    /// The present hinge angle. [Units: degrees]
    float angle() const;
    /// The present angular speed about the axis. [Units: degrees/s]
    float velocity() const;
    /// Force and torque that the joint applied to this object's body in the last step. A joint that
    /// cannot break gathers them from the step after the first ask on, and answers zero until then.
    Vec3 currentForce() const;
    Vec3 currentTorque() const;
    bool broken() const { return broken_; }

protected:
    void onEnable() override;
    void onDisable() override;

private:
    friend class PhysicsWorld;
    PhysicsWorld* world_ = nullptr;
    physics_detail::JointRecord* record_ = nullptr;
    bool broken_ = false;
};

} // namespace platform
