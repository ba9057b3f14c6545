/*
 * Connects a game object's body component to its Bullet body: enabling adds it to the scene's
 * physics world, disabling takes it out again. Calls for pushes, velocities and poses first ask
 * liveBody or bodyForPush for the Bullet body, which may make the world sync pending changes;
 * peekSimulated alone goes round that. Continuous pushes are summed in the shared BodyRecord until
 * the step, while impulses and velocity changes go straight to the Bullet body. Without a live
 * body, writes do nothing and reads fall back to the transform, zero or false.
 */
#include "platform/physics/PhysicsInternal.h"

#include "platform/core/Log.h"
#include "platform/core/Scene.h"

namespace platform {

using namespace physics_detail;

void Rigidbody::describe(TypeInfo<Rigidbody>& t) {
    t.field("Mass", &Rigidbody::Mass, "Mass of the body. [Units: kg] [Limits: finite, > 0]");
    t.field("Drag", &Rigidbody::Drag, "Velocity scale 1/(1 + Drag*dt) each step; +infinity stops. [Units: 1/s] [Limits: >= 0]");
    t.field("Angular_Drag", &Rigidbody::Angular_Drag,
            "Angular velocity scale 1/(1 + Angular_Drag*dt) each step; +infinity locks: it turns only with "
            "its hinge's Connected_Body. [Units: 1/s] [Limits: >= 0]");
    t.field("Use_Gravity", &Rigidbody::Use_Gravity, "Whether the scene's gravity pulls the body.");
    t.field("Is_Kinematic", &Rigidbody::Is_Kinematic, "Moved only by pose writes; never pushed.");
    t.field("Max_Angular_Velocity", &Rigidbody::Max_Angular_Velocity,
            "Cap on the angular speed inside the step. [Units: rad/s] [Limits: finite, >= 0]");
    t.field("Solver_Iterations", &Rigidbody::Solver_Iterations, "Solver iterations asked for. [Limits: 1..255]");
    t.field("Sleep_Threshold", &Rigidbody::Sleep_Threshold,
            "Mass-normalised kinetic energy for sleep; negative: the scene's. [Units: J/kg]");
    // The bits add up: freezing the rotations about x and z is 16 + 64 = 80.
    t.field("Constraints", &Rigidbody::Constraints,
            "Frozen world axes: 2, 4, 8 positions x, y, z; 16, 32, 64 rotations x, y, z.");
}

TANKS_REGISTER_COMPONENT(Rigidbody)

void Rigidbody::onEnable() {
    if (PhysicsWorld* w = physicsWorldOf(gameObject())) w->addBody(*this);
}

void Rigidbody::onDisable() {
    if (world_) world_->removeBody(*this);
}

// The caller must return on false, so that a not-a-number never reaches the record's sums or the
// Bullet body, where it would spread to later results.
bool Rigidbody::finiteOrRefuse(const Vec3& v, const char* what) const {
    if (isFinite(v)) return true;
    log::error("Rigidbody on '" + gameObject().path() + "': " + what + " that is not finite was refused.");
    return false;
}

namespace {

/// The body, brought up to date; null while the component is not in a world.
btRigidBody* liveBody(PhysicsWorld* w, BodyRecord* r) {
    if (!w || !r) return nullptr;
    // A full sync comes first where the shape changed or the body is not in the world yet; the
    // lighter query sync is enough when just a pose was written.
    if (r->shapeDirty || !r->inWorld) w->sync();
    else if (r->teleport) w->impl().syncForQuery(); // the poses written since the last sync, as a query
    // Asked again because the sync above may have left the body out of the world. A non-null
    // result also means that the record is non-null, which callers rely on when they read record_
    // straight after.
    return r->inWorld ? r->body.get() : nullptr;
}

/// The body, for a force or torque that the record gathers until the step: that needs the body to
/// exist but none of the poses written since the last sync, which the step brings in anyway. (The
/// drive wheels push every step after the stabiliser has set their poses.)
btRigidBody* bodyForPush(PhysicsWorld* w, BodyRecord* r, ForceMode mode) {
    // The other two modes change the Bullet body at once, so they need it fully up to date.
    if (mode != ForceMode::Force && mode != ForceMode::Acceleration) return liveBody(w, r);
    if (!w || !r) return nullptr;
    if (r->shapeDirty || !r->inWorld) w->sync();
    return r->inWorld ? r->body.get() : nullptr;
}

} // namespace

void Rigidbody::addForce(const Vec3& force, ForceMode mode) {
    if (!finiteOrRefuse(force, "a force")) return;
    btRigidBody* b = bodyForPush(world_, record_, mode);
    if (!b || record_->kinematic) return;
    const btVector3 f = toBt(force);
    switch (mode) {
    case ForceMode::Force: record_->force += f; break;
    case ForceMode::Acceleration: record_->accel += f; break;
    case ForceMode::Impulse: b->applyCentralImpulse(f); break;
    // An impulse is divided by the mass when applied, so multiplying first cancels it: with mass 2
    // and a change of 3, the impulse 6 gives a velocity change of 3.
    case ForceMode::VelocityChange: b->applyCentralImpulse(f * record_->mass); break;
    }
    record_->pushed = true;
    b->activate(true);
}

// The rotated vector is what addForce checks, so a rotation that is not finite is refused there
// too.
void Rigidbody::addRelativeForce(const Vec3& force, ForceMode mode) { addForce(transform().rotation() * force, mode); }

void Rigidbody::addForceAtPosition(const Vec3& force, const Vec3& position, ForceMode mode) {
    if (!finiteOrRefuse(force, "a force") || !finiteOrRefuse(position, "a force position")) return;
    // Takes liveBody in every mode, unlike addForce: the lever arm below needs the present centre
    // of mass, including poses written since the last sync.
    btRigidBody* b = liveBody(world_, record_);
    if (!b || record_->kinematic) return;
    const btVector3 r = toBt(position) - b->getCenterOfMassPosition();
    const btVector3 f = toBt(force);
    switch (mode) {
    case ForceMode::Force:
        record_->force += f;
        record_->torque += r.cross(f);
        break;
    case ForceMode::Acceleration:
        // Turned into a force here so that the torque matches it. With mass 2, an acceleration of
        // 3 along y and an arm of 1 along x, this adds a force of 6 along y and a torque of 6
        // about z.
        record_->force += f * record_->mass;
        record_->torque += r.cross(f * record_->mass);
        break;
    case ForceMode::Impulse: b->applyImpulse(f, r); break;
    case ForceMode::VelocityChange: b->applyImpulse(f * record_->mass, r); break;
    }
    record_->pushed = true;
    b->activate(true);
}

void Rigidbody::addTorque(const Vec3& torque, ForceMode mode) {
    if (!finiteOrRefuse(torque, "a torque")) return;
    btRigidBody* b = bodyForPush(world_, record_, mode);
    if (!b || record_->kinematic) return;
    const btVector3 t = toBt(torque);
    switch (mode) {
    case ForceMode::Force: record_->torque += t; break;
    // Summed apart from the torque, as no inertia is applied to it here.
    case ForceMode::Acceleration: record_->angAccel += t; break;
    case ForceMode::Impulse: b->applyTorqueImpulse(t); break;
    // Written directly, with no inertia involved, so the angular factor has to be applied by hand
    // to keep frozen axes from turning.
    case ForceMode::VelocityChange: b->setAngularVelocity(b->getAngularVelocity() + t * b->getAngularFactor()); break;
    }
    record_->pushed = true;
    b->activate(true);
}

void Rigidbody::addRelativeTorque(const Vec3& torque, ForceMode mode) { addTorque(transform().rotation() * torque, mode); }

Vec3 Rigidbody::velocity() const {
    const btRigidBody* b = liveBody(world_, record_);
    return b ? fromBt(b->getLinearVelocity()) : Vec3(0.0f);
}

void Rigidbody::setVelocity(const Vec3& v) {
    if (!finiteOrRefuse(v, "a velocity")) return;
    if (btRigidBody* b = liveBody(world_, record_); b && !record_->kinematic) {
        b->setLinearVelocity(toBt(v));
        b->activate(true);
    }
}

Vec3 Rigidbody::angularVelocity() const {
    const btRigidBody* b = liveBody(world_, record_);
    return b ? fromBt(b->getAngularVelocity()) : Vec3(0.0f);
}

void Rigidbody::setAngularVelocity(const Vec3& w) {
    if (!finiteOrRefuse(w, "an angular velocity")) return;
    if (btRigidBody* b = liveBody(world_, record_); b && !record_->kinematic) {
        btVector3 v = toBt(w);
        const btScalar cap = record_->maxAngular;
        // Scales the length down and keeps the direction: with a cap of 7, a speed of 14 is
        // halved. The strict comparison also keeps a zero vector with a zero cap from dividing by
        // zero. The finite check must come before this, since a not-a-number compares false and
        // would pass uncapped.
        if (v.length2() > cap * cap) v *= cap / v.length();
        b->setAngularVelocity(v);
        b->activate(true);
    }
}

Vec3 Rigidbody::pointVelocity(const Vec3& worldPoint) const {
    const btRigidBody* b = liveBody(world_, record_);
    // Bullet wants the point as an offset from the centre of mass, in world axes.
    return b ? fromBt(b->getVelocityInLocalPoint(toBt(worldPoint) - b->getCenterOfMassPosition())) : Vec3(0.0f);
}

Vec3 Rigidbody::worldCenterOfMass() const {
    const btRigidBody* b = liveBody(world_, record_);
    return b ? fromBt(b->getCenterOfMassPosition()) : transform().position();
}

Vec3 Rigidbody::position() const {
    const btRigidBody* b = liveBody(world_, record_);
    if (!b) return transform().position();
    // Bullet's transform sits at the centre of mass, along the principal axes; the inverse leads
    // back to the object's own frame. With a principal offset of 1 along y and no rotation, a
    // centre at y = 5 gives an object at y = 4.
    return fromBt((b->getWorldTransform() * record_->principal.inverse()).getOrigin());
}

Quat Rigidbody::rotation() const {
    const btRigidBody* b = liveBody(world_, record_);
    if (!b) return transform().rotation();
    return fromBt((b->getWorldTransform() * record_->principal.inverse()).getRotation());
}

bool Rigidbody::peekSimulated(SimulatedState& out) const {
    // Tests the record directly instead of calling liveBody, which could sync. On false, out is
    // left untouched.
    if (!world_ || !record_ || !record_->inWorld || !record_->body) return false;
    const btRigidBody& b = *record_->body;
    out.position = fromBt((b.getWorldTransform() * record_->principal.inverse()).getOrigin());
    out.velocity = fromBt(b.getLinearVelocity());
    out.angularVelocity = fromBt(b.getAngularVelocity());
    return true;
}

bool Rigidbody::isSleeping() const {
    const btRigidBody* b = liveBody(world_, record_);
    // A kinematic body never counts as sleeping, nor does one that is not in the world.
    return b && !record_->kinematic && !b->isActive();
}

void Rigidbody::sleep() {
    if (btRigidBody* b = liveBody(world_, record_); b && !record_->kinematic) {
        // Velocities are cleared before the state is set, so that the body does not resume its old
        // motion when something wakes it.
        b->setLinearVelocity(btVector3(0, 0, 0));
        b->setAngularVelocity(btVector3(0, 0, 0));
        b->setActivationState(ISLAND_SLEEPING);
    }
}

void Rigidbody::wakeUp() {
    if (btRigidBody* b = liveBody(world_, record_); b && !record_->kinematic) b->activate(true);
}

} // namespace platform
