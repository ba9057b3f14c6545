// The game's island pass (platform/physics/Islands.h) must leave every body as the backend's own pass
// does: the same island tags, sleep and wake, and the same order of bodies and contacts handed to the
// solver (else the rows' order, and so the bits, change). Random worlds of many small islands and one
// big chain, with static posts, two kinematic slabs, sleeping and never-sleeping bodies, joints within
// and between islands (one switched off), bodies added, removed and turned kinematic while they run,
// are stepped in the game's world and in the backend's, and compared byte for byte after every step.

#include "platform/physics/PhysicsInternal.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using platform::physics_detail::GameDynamicsWorld;

struct Settings {
    bool split = true;
    int batch = 128;
    bool deterministicPairs = false;
};

struct World {
    btDefaultCollisionConfiguration config;
    platform::physics_detail::GameDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    std::unique_ptr<btDiscreteDynamicsWorld> world;
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    std::vector<bool> inWorld;
    std::vector<std::unique_ptr<btTypedConstraint>> joints;
    std::vector<bool> jointInWorld;
    std::vector<int> jointsOf; // joints in the world per body
    std::mt19937 random;
    btRigidBody* slab = nullptr;
    btRigidBody* paddle = nullptr; // kinematic, added late: the second body of its contacts
    std::vector<int> clusterStart; // the first body of each cluster

    World(bool game, const Settings& s, unsigned seed) : random(seed) {
        if (game)
            world = std::make_unique<GameDynamicsWorld>(&dispatcher, &broadphase, &solver, &config);
        else
            world = std::make_unique<btDiscreteDynamicsWorld>(&dispatcher, &broadphase, &solver, &config);
        world->setGravity(btVector3(0, -9.81f, 0));
        world->getSimulationIslandManager()->setSplitIslands(s.split);
        world->getSolverInfo().m_minimumSolverBatchSize = s.batch;
        world->getDispatchInfo().m_deterministicOverlappingPairs = s.deterministicPairs;
        build();
    }
    ~World() {
        for (size_t i = 0; i < joints.size(); ++i)
            if (jointInWorld[i]) world->removeConstraint(joints[i].get());
        for (size_t i = 0; i < bodies.size(); ++i)
            if (inWorld[i]) world->removeRigidBody(bodies[i].get());
    }

    btScalar uniform(btScalar low, btScalar high) {
        return low + (high - low) * static_cast<btScalar>(random() % 10000) / 10000.0f;
    }

    btRigidBody& body(btCollisionShape* shape, btScalar mass, const btVector3& at) {
        shapes.emplace_back(shape);
        btVector3 inertia(0, 0, 0);
        if (mass > 0) shape->calculateLocalInertia(mass, inertia);
        btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, inertia);
        info.m_startWorldTransform.setOrigin(at);
        info.m_startWorldTransform.setRotation(btQuaternion(uniform(-0.3f, 0.3f), uniform(-0.3f, 0.3f), 0));
        bodies.push_back(std::make_unique<btRigidBody>(info));
        inWorld.push_back(true);
        jointsOf.push_back(0);
        world->addRigidBody(bodies.back().get());
        return *bodies.back();
    }
    btRigidBody& randomBody(const btVector3& at) {
        btCollisionShape* shape =
            random() % 3 == 0
                ? static_cast<btCollisionShape*>(new btSphereShape(uniform(0.2f, 0.5f)))
                : new btBoxShape(btVector3(uniform(0.2f, 0.6f), uniform(0.2f, 0.5f), uniform(0.2f, 0.6f)));
        return body(shape, uniform(0.5f, 4.0f), at);
    }
    int indexOf(const btRigidBody* b) const {
        for (size_t i = 0; i < bodies.size(); ++i)
            if (bodies[i].get() == b) return static_cast<int>(i);
        return -1;
    }

    /// A ball joint between `a` and `b` at the middle of their centres.
    void join(btRigidBody& a, btRigidBody& b) {
        const btVector3 mid = (a.getWorldTransform().getOrigin() + b.getWorldTransform().getOrigin()) * 0.5f;
        joints.emplace_back(new btPoint2PointConstraint(a, b, a.getWorldTransform().inverse() * mid,
                                                        b.getWorldTransform().inverse() * mid));
        jointInWorld.push_back(true);
        ++jointsOf[static_cast<size_t>(indexOf(&a))];
        ++jointsOf[static_cast<size_t>(indexOf(&b))];
        world->addConstraint(joints.back().get(), random() % 2 == 0);
    }

    void build() {
        body(new btBoxShape(btVector3(100, 1, 100)), 0, btVector3(0, -1, 0));
        slab = &body(new btBoxShape(btVector3(1.5f, 0.4f, 3)), 0, btVector3(-20, 0.4f, 0));
        slab->setCollisionFlags(slab->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
        slab->setActivationState(DISABLE_DEACTIVATION);

        // Small islands: clusters of one to five bodies dropped in a row, near enough for some to
        // meet as they fall and tumble.
        const int clusters = 10 + static_cast<int>(random() % 6);
        for (int c = 0; c < clusters; ++c) {
            clusterStart.push_back(static_cast<int>(bodies.size()));
            const btScalar x = -16.0f + 2.6f * static_cast<btScalar>(c);
            const int n = 1 + static_cast<int>(random() % 5);
            for (int k = 0; k < n; ++k)
                randomBody(btVector3(x + uniform(-0.4f, 0.4f), 0.6f + 1.1f * static_cast<btScalar>(k),
                                     uniform(-0.5f, 0.5f)));
            for (int k = 1; k < n; ++k)
                if (random() % 3 == 0)
                    join(*bodies[bodies.size() - static_cast<size_t>(k)],
                         *bodies[bodies.size() - static_cast<size_t>(k) - 1]);
        }
        clusterStart.push_back(static_cast<int>(bodies.size()));
        // Joints between clusters, one of them switched off.
        for (int j = 0; j < 3; ++j) {
            const int a = clusterStart[random() % static_cast<unsigned>(clusters)];
            const int b = clusterStart[random() % static_cast<unsigned>(clusters)];
            if (a != b) join(*bodies[static_cast<size_t>(a)], *bodies[static_cast<size_t>(b)]);
        }
        if (!joints.empty()) joints.front()->setEnabled(false);

        // One big island: a chain hanging from a static post over the far end of the row.
        btRigidBody& post = body(new btBoxShape(btVector3(0.2f, 0.2f, 0.2f)), 0, btVector3(14, 9, 4));
        btRigidBody* last = &post;
        for (int k = 0; k < 16; ++k) {
            btRigidBody& link = body(new btBoxShape(btVector3(0.25f, 0.25f, 0.25f)), 1.0f,
                                     btVector3(14.0f - 0.55f * static_cast<btScalar>(k + 1), 9, 4));
            join(*last, link);
            last = &link;
        }

        // Odd states: a body asleep in the air (it hangs until something wakes it), one that never
        // sleeps, one that moves but responds to no contact, one taken out of the simulation.
        randomBody(btVector3(-3, 6, 0)).setActivationState(ISLAND_SLEEPING);
        randomBody(btVector3(3, 1, -3)).setActivationState(DISABLE_DEACTIVATION);
        btRigidBody& ghost = randomBody(btVector3(0, 3, 0.2f));
        ghost.setCollisionFlags(ghost.getCollisionFlags() | btCollisionObject::CF_NO_CONTACT_RESPONSE);
        randomBody(btVector3(6, 3, 3)).forceActivationState(DISABLE_SIMULATION);
    }

    /// Changes while the world runs, the same in both worlds.
    void change(int step) {
        switch (step) {
        case 100: // a second kinematic body, sliding the other way from the far end
            paddle = &body(new btBoxShape(btVector3(0.5f, 0.5f, 2)), 0, btVector3(16, 0.5f, 0));
            paddle->setCollisionFlags(paddle->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
            paddle->setActivationState(DISABLE_DEACTIVATION);
            break;
        case 150: // a new body on a cluster
            randomBody(btVector3(-10, 4, 0));
            break;
        case 220: { // a body without joints taken out
            for (int c = 5; c < static_cast<int>(clusterStart.size()) - 1; ++c) {
                const auto b = static_cast<size_t>(clusterStart[static_cast<size_t>(c)]);
                if (inWorld[b] && jointsOf[b] == 0) {
                    world->removeRigidBody(bodies[b].get());
                    inWorld[b] = false;
                    break;
                }
            }
            break;
        }
        case 260: // a joint between clusters taken out, the switched-off one switched on
            for (size_t j = joints.size(); j-- > 0;)
                if (jointInWorld[j] && j > 0) {
                    world->removeConstraint(joints[j].get());
                    jointInWorld[j] = false;
                    break;
                }
            if (!joints.empty()) joints.front()->setEnabled(true);
            break;
        case 300: // a body turned kinematic while it lies there, and back later
            kinematic(true);
            break;
        case 380:
            kinematic(false);
            break;
        case 330: // a wake from the game's side
            for (size_t b = 2; b < bodies.size(); ++b)
                if (inWorld[b] && bodies[b]->getActivationState() == ISLAND_SLEEPING) {
                    bodies[b]->activate(true);
                    break;
                }
            break;
        case 420: // a heavy ball onto a sleeping cluster
            body(new btSphereShape(0.6f), 20.0f, btVector3(-13, 5, 0));
            break;
        default:
            break;
        }
    }
    /// Turns a body kinematic as the layer does, its mass gone (a kinematic body that kept its mass
    /// would be pushed by the solver, and by two islands at once where the backend batches them).
    void kinematic(bool on) {
        btRigidBody& b = *bodies[static_cast<size_t>(clusterStart[2])];
        if (on) {
            mass = 1 / b.getInvMass();
            inertia = b.getLocalInertia();
            b.setCollisionFlags(b.getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
            b.setMassProps(0, btVector3(0, 0, 0));
            b.forceActivationState(DISABLE_DEACTIVATION);
        } else {
            b.setCollisionFlags(b.getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT);
            b.setMassProps(mass, inertia);
            b.forceActivationState(ACTIVE_TAG);
        }
        b.updateInertiaTensor();
    }
    btScalar mass = 0;
    btVector3 inertia;

    void step(int n) {
        change(n);
        // The slab slides along the row and back, through the clusters, waking what it meets.
        btTransform t = slab->getWorldTransform();
        const int phase = n % 400;
        t.setOrigin(
            btVector3(-20.0f + 0.1f * static_cast<btScalar>(phase < 200 ? phase : 400 - phase), 0.4f, 0));
        slab->setWorldTransform(t);
        if (paddle) {
            t.setOrigin(btVector3(16.0f - 0.08f * static_cast<btScalar>(n - 100), 0.5f, 0.3f));
            paddle->setWorldTransform(t);
        }
        world->stepSimulation(1.0f / 60.0f, 0);
    }

    /// Every body's figures that the island pass or the solver may touch, as bytes, one string per
    /// body. (Not the count of writes to a body: a kinematic body shared by several islands is
    /// written back once per island the game solves, once per batch in the backend.)
    std::vector<std::string> state() const {
        std::vector<std::string> all;
        for (const auto& b : bodies) {
            std::string s;
            const auto add = [&s](const auto& v) { s.append(reinterpret_cast<const char*>(&v), sizeof v); };
            add(b->getWorldTransform());
            add(b->getInterpolationWorldTransform());
            add(b->getLinearVelocity());
            add(b->getAngularVelocity());
            add(b->getActivationState());
            add(b->getDeactivationTime());
            add(b->getIslandTag());
            add(b->getCompanionId());
            add(b->getHitFraction());
            all.push_back(s);
        }
        return all;
    }
    int count(int activationState) const {
        int n = 0;
        for (size_t i = 0; i < bodies.size(); ++i)
            n += inWorld[i] && bodies[i]->getActivationState() == activationState;
        return n;
    }
};

/// Whether both worlds' bodies hold the same bytes; else names the first body that differs and where.
testing::AssertionResult same(const std::vector<std::string>& backend, const std::vector<std::string>& game) {
    if (backend.size() != game.size()) return testing::AssertionFailure() << "different numbers of bodies";
    for (size_t i = 0; i < backend.size(); ++i)
        if (backend[i] != game[i]) {
            size_t at = 0;
            while (backend[i][at] == game[i][at])
                ++at;
            return testing::AssertionFailure() << "body " << i << " differs from byte " << at;
        }
    return testing::AssertionSuccess();
}

TEST(Islands, RandomWorldsStepToTheBackendsBytes) {
    struct Case {
        const char* name;
        Settings settings;
    };
    const Case cases[] = {
        {"split, batches of 128", {true, 128, false}},
        {"split, batches of 1", {true, 1, false}},
        {"not split", {false, 128, false}},
        {"deterministic pairs (the backend's pass)", {true, 128, true}},
    };
    for (const Case& c : cases)
        for (unsigned seed : {1u, 2u, 3u}) {
            SCOPED_TRACE(std::string(c.name) + ", seed " + std::to_string(seed));
            World backend(false, c.settings, seed);
            World game(true, c.settings, seed);
            ASSERT_TRUE(same(backend.state(), game.state()));
            int mostAsleep = 0, wokenAfterSleep = 0;
            for (int step = 0; step < 600; ++step) {
                const int asleepBefore = game.count(ISLAND_SLEEPING);
                backend.step(step);
                game.step(step);
                ASSERT_TRUE(same(backend.state(), game.state())) << "step " << step;
                const int asleep = game.count(ISLAND_SLEEPING);
                mostAsleep = std::max(mostAsleep, asleep);
                if (asleep < asleepBefore) ++wokenAfterSleep;
            }
            // The run went through what it is for: islands fell asleep and were woken again, and
            // contacts reached the solver.
            EXPECT_GE(mostAsleep, 3);
            EXPECT_GT(wokenAfterSleep, 0);
            EXPECT_GT(game.dispatcher.getNumManifolds(), 10);
        }
}

} // namespace
