// The per-body passes of an internal step: kinematic velocities, gravity, prediction, velocity rules
// and integration.
//
// The backend walks every body of the world once for each of its passes, and at 40 tanks (a thousand
// bodies of twelve cache lines each) each walk fetches the bodies again from beyond the second-level
// cache. Here passes that follow each other with nothing between them that reads what they write go in
// one walk, each body's arithmetic the same and in the same order as the backend's, so the bits are
// the same (BodyPasses_test steps random worlds both ways). The integration's formula is the backend's
// own, from its header, worked out in place rather than by a call per body.

#include "platform/physics/PhysicsInternal.h"

#include <LinearMath/btTransformUtil.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform::physics_detail {

namespace {

template <class T> bool sameBits(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

/// The backend's prediction of a body's pose at the end of the internal step, with the helpers of its
/// header (the rotation's quaternion and back) worked out in place rather than called.
[[gnu::flatten]] void predictPose(const btRigidBody& body, btScalar timeStep, btTransform& pose) {
    btTransformUtil::integrateTransform(body.getWorldTransform(), body.getLinearVelocity(),
                                        body.getAngularVelocity(), timeStep, pose);
}

/// What the backend's integration pass does for an awake dynamic body without a sweep.
inline void integrate(btRigidBody& body, btScalar timeStep) {
    btTransform next;
    predictPose(body, timeStep, next);
    body.proceedToTransform(next);
}

} // namespace

void GameDynamicsWorld::addRigidBody(btRigidBody* body) {
    motionStates_ = motionStates_ || body->getMotionState();
    addingBody_ = true;
    btDiscreteDynamicsWorld::addRigidBody(body);
    addingBody_ = false;
    if (body->isStaticObject() && body->getBroadphaseHandle()) outsideList_.push_back(body);
}

void GameDynamicsWorld::addRigidBody(btRigidBody* body, int group, int mask) {
    motionStates_ = motionStates_ || body->getMotionState();
    addingBody_ = true;
    btDiscreteDynamicsWorld::addRigidBody(body, group, mask);
    addingBody_ = false;
    if (body->isStaticObject() && body->getBroadphaseHandle()) outsideList_.push_back(body);
}

void GameDynamicsWorld::addCollisionObject(btCollisionObject* object, int group, int mask) {
    untracked_ = untracked_ || (!addingBody_ && btRigidBody::upcast(object));
    btDiscreteDynamicsWorld::addCollisionObject(object, group, mask);
}

void GameDynamicsWorld::removeRigidBody(btRigidBody* body) {
    const auto at = std::find(outsideList_.begin(), outsideList_.end(), body);
    if (at != outsideList_.end()) outsideList_.erase(at);
    btDiscreteDynamicsWorld::removeRigidBody(body);
}

// The backend's first two passes of a step: the kinematic bodies' velocities from how far they were
// moved (a walk over every object of the world, the scenery too) and gravity on every awake body
// (a walk over the moving ones). Nothing runs between them and the prediction pass (no callback
// before the internal step is set), and each touches only its own body: a kinematic body's
// velocities and interpolation pose, a dynamic one's force, neither of which the prediction of
// another body reads. So they are done in its walk, and the kinematic bodies outside its list (added
// static) after it; without motion states no code of the game's runs in them.
void GameDynamicsWorld::saveKinematicState(btScalar timeStep) {
    if (ownBodyPasses && !untracked_ && !motionStates_ && !m_internalPreTickCallback) {
        kinematicDue_ = true;
        kinematicStep_ = timeStep;
        return;
    }
    btDiscreteDynamicsWorld::saveKinematicState(timeStep);
}

void GameDynamicsWorld::applyGravity() {
    if (ownBodyPasses && !m_internalPreTickCallback)
        gravityDue_ = true;
    else
        btDiscreteDynamicsWorld::applyGravity();
}

// The backend's own pass before collision detection: it damps every moving body and predicts its
// pose at the end of the internal step. Our bodies carry no damping of the backend's (the drags are
// applied in integrateTransforms), so its damping would multiply the velocities by exactly 1; and a
// prediction from the same pose, velocities and step length gives the same bits, so one of a sleeping
// body whose inputs and result are still in place is not worked out again. An awake body has moved
// since (it was integrated), so it is predicted without a look.
//
// The pass right after it (createPredictiveContacts) sets every body's hit fraction to 1 and, for a
// body with a motion threshold, sweeps its shape; it reads nothing this pass writes, so its hit
// fractions are set here, and the backend's pass only runs when some body sweeps.
void GameDynamicsWorld::predictUnconstraintMotion(btScalar timeStep) {
    if (!ownBodyPasses) {
        btDiscreteDynamicsWorld::predictUnconstraintMotion(timeStep);
        return;
    }
    const bool kinematic = kinematicDue_, gravity = gravityDue_;
    kinematicDue_ = gravityDue_ = false;
    const int n = m_nonStaticRigidBodies.size();
    if (predictions_.size() < static_cast<size_t>(n)) {
        predictions_.resize(static_cast<size_t>(n));
        predicted_.resize(static_cast<size_t>(n), nullptr);
    }
    int dynamic = 0;
    bool sweeps = false;
    for (int i = 0; i < n; ++i) {
        btRigidBody* body = m_nonStaticRigidBodies[i];
        if (kinematic && body->isKinematicObject() && body->getActivationState() != ISLAND_SLEEPING)
            body->saveKinematicState(kinematicStep_);
        if (gravity && body->isActive()) body->applyGravity();
        sweeps = sweeps || body->getCcdMotionThreshold() != 0;
        body->setHitFraction(1);
        if (body->isStaticOrKinematicObject()) continue;
        ++dynamic;
        if (body->getLinearDamping() != 0 || body->getAngularDamping() != 0) body->applyDamping(timeStep);
        btTransform& result = body->getInterpolationWorldTransform();
        const btRigidBody*& key = predicted_[static_cast<size_t>(i)];
        if (body->isActive()) {
            key = nullptr;
            predictPose(*body, timeStep, result);
            continue;
        }
        Prediction& p = predictions_[static_cast<size_t>(i)];
        if (key == body && p.dt == timeStep && sameBits(p.from, body->getWorldTransform()) &&
            sameBits(p.linear, body->getLinearVelocity()) &&
            sameBits(p.angular, body->getAngularVelocity()) && sameBits(p.result, result))
            continue;
        predictPose(*body, timeStep, result);
        key = body;
        p.dt = timeStep;
        p.from = body->getWorldTransform();
        p.linear = body->getLinearVelocity();
        p.angular = body->getAngularVelocity();
        p.result = result;
    }
    if (kinematic)
        for (btRigidBody* body : outsideList_)
            if (body->isKinematicObject() && body->getActivationState() != ISLAND_SLEEPING)
                body->saveKinematicState(kinematicStep_);
    dynamicBodies_ = dynamic;
    sweeps_ = sweeps;
}

// The backend's pass for continuous collision: for every body it sets the hit fraction to 1, predicts
// the pose once more and, only for a body with a motion threshold that moved farther, sweeps its shape
// to add contacts. No body of ours has a threshold, so the pass comes down to the hit fractions, which
// the prediction has set; the backend's own pass runs as soon as any body has one.
void GameDynamicsWorld::createPredictiveContacts(btScalar timeStep) {
    if (!ownBodyPasses || sweeps_) {
        btDiscreteDynamicsWorld::createPredictiveContacts(timeStep);
        return;
    }
    if (m_predictiveManifolds.size() > 0) releasePredictiveContacts();
}

// The velocity rules (drag factors, frozen axes, the angular cap), then the backend's integration.
// The two go in one walk when they may: a body's rule reads and writes only its own velocities, and
// its integration reads them and writes its pose, which no rule reads; a locked body reads its
// partner's angular velocity, which the integration leaves as it is. So each body may be integrated
// right after its rule. The backend also sets every body's hit fraction to 1 there; the prediction
// pass of this internal step did, and nothing since changes it without a sweep. Its integration walks
// the world's list of moving bodies; the rules cover the same dynamic bodies (one each) when their
// counts agree, and the kinematic ones it does not move.
void GameDynamicsWorld::integrateTransforms(btScalar timeStep) {
    if (ownBodyPasses && !sweeps_ && !m_applySpeculativeContactRestitution &&
        static_cast<int>(rules.size()) == dynamicBodies_) {
        applyRules<true>(timeStep);
        return;
    }
    applyRules<false>(timeStep);
    btDiscreteDynamicsWorld::integrateTransforms(timeStep);
}

template <bool integrated> void GameDynamicsWorld::applyRules(btScalar timeStep) {
    bool anyLocked = false;
    for (const VelocityRule& r : rules) {
        btRigidBody* b = r.body;
        if (!b->isActive()) continue;
        if (r.locked) {
            anyLocked = true;
            continue;
        }
        btVector3 v = b->getLinearVelocity() * r.linFactor * b->getLinearFactor();
        btVector3 w = b->getAngularVelocity() * r.angFactor * b->getAngularFactor();
        const btScalar cap = r.maxAngular;
        const btScalar w2 = w.length2();
        if (w2 > cap * cap) w *= cap / std::sqrt(w2);
        b->setLinearVelocity(v);
        b->setAngularVelocity(w);
        if (integrated && !b->isStaticOrKinematicObject()) integrate(*b, timeStep);
    }
    // A locked body no longer turns about its hinge but still turns with what the hinge holds it to
    // (a locked wheel goes round with its arm as the hull turns); without a hinge it stops turning.
    // Its own cap is no limit here: it caps the spin, and a drive leaves a cap of 0 on a wheel that
    // stood when it locked. Done after the others, so that it takes its partner's velocity of this
    // internal step.
    if (anyLocked)
        for (const VelocityRule& r : rules) {
            btRigidBody* b = r.body;
            if (!r.locked || !b->isActive()) continue;
            const JointRecord* j = r.locked->hinge;
            const btVector3 w = j && j->other ? j->other->body->getAngularVelocity() : btVector3(0, 0, 0);
            b->setLinearVelocity(b->getLinearVelocity() * r.linFactor * b->getLinearFactor());
            b->setAngularVelocity(w * b->getAngularFactor());
            if (integrated && !b->isStaticOrKinematicObject()) integrate(*b, timeStep);
        }
}

// No body of the layer's has a motion state (the step writes the poses back itself), so the backend's
// pass, which visits every awake body to look for one, has nothing to do.
void GameDynamicsWorld::synchronizeMotionStates() {
    if (!ownBodyPasses || motionStates_) btDiscreteDynamicsWorld::synchronizeMotionStates();
}

} // namespace platform::physics_detail
