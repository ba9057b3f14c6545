// The game's per-body passes of an internal step (kinematic velocities, gravity, prediction, velocity
// rules and integration in fewer walks) must leave every body as the backend's passes do, to the bit:
// random worlds of boxes and balls, some hinged, kinematic, asleep, damped, with frozen axes, capped or
// locked spins, are stepped both ways side by side, also where the game's passes hand over to the
// backend's (a body without a rule, a body that sweeps its shape, a static rigid body).

#include "platform/physics/PhysicsInternal.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using platform::physics_detail::BodyPool;
using platform::physics_detail::BodyRecord;
using platform::physics_detail::GameDynamicsWorld;
using platform::physics_detail::JointRecord;

enum class Variant { AllRuled, NoLocks, OneWithoutRule, OneSweeps, StaticBody };

/// One world; `own` picks the game's passes. Both worlds of a case are built from the same seed.
struct World {
    btDefaultCollisionConfiguration config;
    platform::physics_detail::GameDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    std::unique_ptr<GameDynamicsWorld> world;
    BodyPool pool;
    btBoxShape ground{btVector3(50, 1, 50)}, box{btVector3(0.5f, 0.3f, 0.4f)};
    btSphereShape ball{0.35f};
    std::unique_ptr<btRigidBody> groundBody;
    btCollisionObject groundObject;
    std::vector<std::unique_ptr<BodyRecord>> records;
    std::vector<std::unique_ptr<JointRecord>> hinges;
    std::vector<std::unique_ptr<btTypedConstraint>> joints;
    std::mt19937 pushes;

    World(bool own, unsigned seed, Variant variant) : pushes(seed + 1) {
        world = std::make_unique<GameDynamicsWorld>(&dispatcher, &broadphase, &solver, &config);
        world->ownBodyPasses = own;
        world->setGravity(btVector3(0, -9.81f, 0));
        // The ground is scenery, as the layer's is; a static rigid body instead keeps the kinematic
        // bodies' pass the backend's.
        btTransform at(btQuaternion::getIdentity(), btVector3(0, -1, 0));
        if (variant == Variant::StaticBody) {
            btRigidBody::btRigidBodyConstructionInfo g(0, nullptr, &ground);
            g.m_startWorldTransform = at;
            groundBody = std::make_unique<btRigidBody>(g);
            world->addRigidBody(groundBody.get());
        } else {
            groundObject.setCollisionShape(&ground);
            groundObject.setWorldTransform(at);
            groundObject.setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
            world->addCollisionObject(&groundObject, 1, -1);
            groundObject.forceActivationState(ISLAND_SLEEPING);
        }

        std::mt19937 rng(seed);
        auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
        auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
        constexpr int kBodies = 60;
        for (int i = 0; i < kBodies; ++i) {
            btCollisionShape* shape = pick(3) == 0 ? static_cast<btCollisionShape*>(&ball) : &box;
            const btScalar mass = uniform(0.5f, 5.0f);
            btVector3 inertia;
            shape->calculateLocalInertia(mass, inertia);
            btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, inertia);
            info.m_startWorldTransform.setOrigin(btVector3(uniform(-8, 8), uniform(0.2f, 6), uniform(-8, 8)));
            info.m_startWorldTransform.setRotation(btQuaternion(
                btVector3(uniform(-1, 1), uniform(-1, 1), uniform(0.1f, 1)).normalized(), uniform(-3, 3)));
            if (pick(8) == 0) {
                info.m_linearDamping = uniform(0, 0.5f);
                info.m_angularDamping = uniform(0, 0.5f);
            }
            auto r = std::make_unique<BodyRecord>();
            r->body = pool.make(info);
            btRigidBody& b = *r->body;
            // Spins from none through the backend's small-angle branch to past its step limit.
            const int spin = pick(5);
            const btScalar w = spin == 0   ? 0
                               : spin == 1 ? uniform(0, 0.0009f)
                               : spin == 2 ? uniform(0, 60)
                                           : uniform(0, 3);
            b.setAngularVelocity(btVector3(uniform(-1, 1), uniform(-1, 1), uniform(-1, 1)) * w);
            b.setLinearVelocity(btVector3(uniform(-4, 4), uniform(-2, 2), uniform(-4, 4)));
            if (pick(6) == 0) b.setLinearFactor(btVector3(1, 0, 1));
            if (pick(6) == 0) b.setAngularFactor(btVector3(0, 1, 0));
            r->kinematic = pick(10) == 0;
            if (r->kinematic) {
                b.setCollisionFlags(b.getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
                b.setMassProps(0, btVector3(0, 0, 0));
                b.setLinearVelocity(btVector3(0, 0, 0));
                b.setAngularVelocity(btVector3(0, 0, 0));
            }
            r->linFactor = pick(3) == 0 ? 1 : uniform(0.95f, 1);
            r->angFactor = pick(3) == 0 ? 1 : uniform(0.9f, 1);
            r->maxAngular = pick(4) == 0 ? 0 : uniform(0.5f, 20);
            world->addRigidBody(&b);
            if (r->kinematic)
                b.forceActivationState(DISABLE_DEACTIVATION);
            else if (pick(5) == 0) { // asleep in mid air until something wakes it
                b.setLinearVelocity(btVector3(0, 0, 0));
                b.setAngularVelocity(btVector3(0, 0, 0));
                b.forceActivationState(ISLAND_SLEEPING);
            }
            records.push_back(std::move(r));
        }
        // Hinges between neighbours in the list, and locked bodies that turn with their hinge's
        // other body (or with none).
        for (int i = 0; i + 1 < kBodies; i += 2) {
            BodyRecord& a = *records[static_cast<size_t>(i)];
            BodyRecord& c = *records[static_cast<size_t>(i + 1)];
            if (pick(3) != 0) continue;
            joints.push_back(std::make_unique<btHingeConstraint>(*a.body, *c.body, btVector3(0.6f, 0, 0),
                                                                 btVector3(-0.6f, 0, 0), btVector3(0, 0, 1),
                                                                 btVector3(0, 0, 1)));
            world->addConstraint(joints.back().get(), true);
            if (variant != Variant::NoLocks && pick(2) == 0) {
                hinges.push_back(std::make_unique<JointRecord>());
                hinges.back()->own = &a;
                hinges.back()->other = pick(4) == 0 ? nullptr : &c;
                a.hinge = hinges.back().get();
                a.angularDrag = INFINITY;
            }
        }
        // Locked bodies without a hinge at all (they stop turning), and some that turn with a body
        // they are not joined to, which may sleep while they are awake.
        if (variant != Variant::NoLocks) {
            for (auto& r : records)
                if (!r->kinematic && !r->hinge && pick(12) == 0) {
                    r->angularDrag = INFINITY;
                    break;
                }
            for (auto& r : records)
                if (!r->kinematic && !r->hinge && !std::isinf(r->angularDrag) && pick(8) == 0) {
                    hinges.push_back(std::make_unique<JointRecord>());
                    hinges.back()->own = r.get();
                    hinges.back()->other = records[static_cast<size_t>(pick(kBodies))].get();
                    r->hinge = hinges.back().get();
                    r->angularDrag = INFINITY;
                }
        }
        for (auto& r : records)
            if (!r->kinematic)
                world->rules.push_back({r->body.get(), r->linFactor, r->angFactor, r->maxAngular,
                                        std::isinf(r->angularDrag) ? r.get() : nullptr});
        if (variant == Variant::OneWithoutRule) world->rules.erase(world->rules.begin() + 3);
        if (variant == Variant::OneSweeps) {
            world->rules.front().body->setCcdMotionThreshold(0.01f);
            world->rules.front().body->setCcdSweptSphereRadius(0.2f);
        }
    }

    ~World() {
        for (auto& j : joints)
            world->removeConstraint(j.get());
        for (auto& r : records)
            world->removeRigidBody(r->body.get());
        if (groundBody)
            world->removeRigidBody(groundBody.get());
        else
            world->removeCollisionObject(&groundObject);
    }

    void step(int n) {
        // The game's pushes: forces now and then, and a pose written into a sleeping body.
        std::uniform_int_distribution<int> which(0, static_cast<int>(records.size()) - 1);
        btRigidBody& b = *records[static_cast<size_t>(which(pushes))]->body;
        if (n % 7 == 0) b.applyCentralForce(btVector3(0, 40, 5));
        if (n % 53 == 0 && !b.isActive()) {
            btTransform t = b.getWorldTransform();
            t.getOrigin() += btVector3(0, 0.01f, 0);
            b.setWorldTransform(t);
        }
        // The kinematic bodies are moved, and take their velocities from it.
        for (auto& r : records)
            if (r->kinematic) {
                btTransform t = r->body->getWorldTransform();
                t.getOrigin() += btVector3(0.01f, 0, 0.003f * static_cast<btScalar>(n % 5));
                t.setRotation(t.getRotation() * btQuaternion(btVector3(0, 1, 0), 0.02f));
                r->body->setWorldTransform(t);
            }
        world->stepSimulation(1.0f / 240.0f, 0, 1.0f / 240.0f);
    }

    std::string state() const {
        std::string s;
        auto put = [&](const auto& v) { s.append(reinterpret_cast<const char*>(&v), sizeof v); };
        for (const auto& r : records) {
            const btRigidBody& b = *r->body;
            put(b.getWorldTransform());
            put(b.getInterpolationWorldTransform());
            put(b.getInterpolationLinearVelocity());
            put(b.getInterpolationAngularVelocity());
            put(b.getLinearVelocity());
            put(b.getAngularVelocity());
            put(b.getInvInertiaTensorWorld());
            put(b.getTotalForce());
            put(b.getTotalTorque());
            put(b.getHitFraction());
            put(b.getActivationState());
            put(b.getDeactivationTime());
            put(b.getUpdateRevisionInternal());
        }
        return s;
    }
};

TEST(BodyPasses, StepTheSameBitsAsTheBackendsPasses) {
    struct Case {
        const char* name;
        Variant variant;
    };
    const Case cases[] = {{"every dynamic body ruled", Variant::AllRuled},
                          {"no locked bodies", Variant::NoLocks},
                          {"one body without a rule", Variant::OneWithoutRule},
                          {"one body sweeps", Variant::OneSweeps},
                          {"a static rigid body", Variant::StaticBody}};
    for (const Case& c : cases)
        for (unsigned seed : {1u, 2u, 3u}) {
            SCOPED_TRACE(std::string(c.name) + ", seed " + std::to_string(seed));
            World backend(false, seed, c.variant);
            World game(true, seed, c.variant);
            ASSERT_EQ(backend.state(), game.state());
            const std::string start = game.state();
            int asleep = 0;
            for (int step = 0; step < 900; ++step) {
                backend.step(step);
                game.step(step);
                ASSERT_EQ(backend.state(), game.state()) << "step " << step;
                if (step == 899)
                    for (const auto& r : game.records)
                        asleep += r->body->getActivationState() == ISLAND_SLEEPING;
            }
            EXPECT_NE(game.state(), start);
            // Bodies came to rest on the ground and fell asleep, so the sleeping bodies' path ran too.
            EXPECT_GT(asleep, 0);
        }
}

} // namespace
