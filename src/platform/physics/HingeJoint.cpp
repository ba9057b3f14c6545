/*
 * Ties a hinge component to the physics world: enabling it adds the joint, disabling removes it,
 * and the record held in between leads to the live constraint. That constraint is either a plain
 * hinge or a six-axis one with a spring, so the readers of angle and speed branch on which is
 * there. Without a record they answer zero.
 */
#include "platform/physics/PhysicsInternal.h"

#include "platform/core/Scene.h"

namespace platform {

using namespace physics_detail;

void HingeJoint::describe(TypeInfo<HingeJoint>& t) {
    t.field("Connected_Body", &HingeJoint::Connected_Body, "The other body; absent: the world.");
    t.field("Anchor", &HingeJoint::Anchor, "Pivot in this object's frame. [Units: m]");
    t.field("Axis", &HingeJoint::Axis, "Hinge axis in this object's frame.");
    t.field("Use_Spring", &HingeJoint::Use_Spring, "Pull the angle towards Target_Position.");
    t.field("Spring", &HingeJoint::Spring, "Spring stiffness. [Units: N*m/rad] [Limits: >= 0]");
    t.field("Damper", &HingeJoint::Damper, "Spring damping. [Units: N*m*s/rad] [Limits: >= 0]");
    t.field("Target_Position", &HingeJoint::Target_Position, "Rest angle of the spring. [Units: degrees]");
    t.field("Use_Limits", &HingeJoint::Use_Limits, "Keep the angle within Min_Angle..Max_Angle.");
    t.field("Min_Angle", &HingeJoint::Min_Angle, "[Units: degrees] [Limits: -180..0]");
    t.field("Max_Angle", &HingeJoint::Max_Angle, "[Units: degrees] [Limits: 0..180]");
    t.field("Break_Force", &HingeJoint::Break_Force, "Force that breaks the joint. [Units: N] [Limits: > 0]");
    t.field("Break_Torque", &HingeJoint::Break_Torque, "Torque that breaks the joint. [Units: N*m] [Limits: > 0]");
    t.field("Enable_Collision", &HingeJoint::Enable_Collision, "Whether the two bodies collide with each other.");
}

TANKS_REGISTER_COMPONENT(HingeJoint)

void HingeJoint::onEnable() {
    // A joint that broke stays out of the world when its object is enabled again.
    if (broken_) return;
    if (PhysicsWorld* w = physicsWorldOf(gameObject())) w->addJoint(*this);
}

void HingeJoint::onDisable() {
    if (world_) world_->removeJoint(*this);
}

// The fields take the values in every case; the live constraint takes them at once only if it is
// the six-axis kind, the spring is in use and all three numbers are finite.
void HingeJoint::setSpring(float spring, float damper, float targetDegrees) {
    Spring = spring;
    Damper = damper;
    Target_Position = targetDegrees;
    if (record_ && record_->six) {
        btGeneric6DofSpring2Constraint& c = *record_->six;
        if (Use_Spring && std::isfinite(spring) && std::isfinite(damper) && std::isfinite(targetDegrees)) {
            // Index 3 is the first turning axis, after the three linear ones; angle() reads the
            // same axis as getAngle(0).
            c.setStiffness(3, std::max(spring, 0.0f));
            c.setDamping(3, std::max(damper, 0.0f));
            // A target of 30 degrees goes in as about -0.524 rad.
            c.setEquilibriumPoint(3, -targetDegrees * kDegToRad); // the backend counts the other way round
            // Recorded as given, not clamped: a spring of -5 sets stiffness 0 but is noted as -5.
            record_->spring = spring;
            record_->damper = damper;
            record_->target = targetDegrees;
        }
    }
}

float HingeJoint::angle() const {
    if (!record_) return 0.0f;
    if (btHingeConstraint* plain = record_->plain) return -plain->getHingeAngle() * kRadToDeg; // counted the other way round too
    if (btGeneric6DofSpring2Constraint* six = record_->six) {
        // getAngle returns a stored value, so it is worked out afresh from the bodies' present
        // poses first.
        six->calculateTransforms();
        return -six->getAngle(0) * kRadToDeg;
    }
    return 0.0f;
}

float HingeJoint::velocity() const {
    if (!record_ || !record_->constraint) return 0.0f;
    const btTypedConstraint& c = *record_->constraint;
    // The axis in world space: the plain hinge turns about its frame's z, the six-axis one about
    // x.
    const btVector3 axis =
        record_->plain
            ? c.getRigidBodyA().getCenterOfMassTransform().getBasis() * record_->plain->getAFrame().getBasis().getColumn(2)
            : record_->six->getCalculatedTransformA().getBasis().getColumn(0);
    const btVector3 w = c.getRigidBodyB().getAngularVelocity() - c.getRigidBodyA().getAngularVelocity();
    return w.dot(axis) * kRadToDeg;
}

Vec3 HingeJoint::currentForce() const {
    if (record_) record_->feedbackAsked = true;
    return record_ && record_->constraint ? fromBt(record_->feedback.m_appliedForceBodyB) : Vec3(0.0f);
}

Vec3 HingeJoint::currentTorque() const {
    // The flag is shared with currentForce(), so asking for either starts the gathering of both.
    if (record_) record_->feedbackAsked = true;
    return record_ && record_->constraint ? fromBt(record_->feedback.m_appliedTorqueBodyB) : Vec3(0.0f);
}

} // namespace platform
