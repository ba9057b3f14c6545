// The dynamics world hands the solver each island's bodies, contacts and joints by a pass of its own,
// one island at a time, possibly on several threads. A world of many islands must step to the same
// bits as with the backend's own pass, which gathers small islands into batches, on any number of
// threads, also with a kinematic body that touches several islands at once.

#include "platform/core/WorkerPool.h"
#include "platform/physics/PhysicsInternal.h"
#include "platform/physics/TerrainShape.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using platform::physics_detail::GameDynamicsWorld;

/// One backend world with its parts; `game` picks the game's dynamics world and its search for a
/// sphere on the terrain.
struct World {
    btDefaultCollisionConfiguration config;
    platform::physics_detail::GameDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    std::unique_ptr<btDiscreteDynamicsWorld> world;
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    std::vector<std::unique_ptr<btTypedConstraint>> joints;

    btRigidBody* slab = nullptr; // kinematic, sliding under the chains

    World(bool game, bool splitIslands, int batchSize, platform::WorkerPool* pool = nullptr) {
        if (game) {
            platform::physics_detail::useTerrainSphereSearch(dispatcher);
            auto* w = new GameDynamicsWorld(&dispatcher, &broadphase, &solver, &config);
            world.reset(w);
            if (pool) {
                std::vector<std::unique_ptr<btConstraintSolver>> solvers;
                for (int t = 1; t < pool->threads(); ++t)
                    solvers.push_back(std::make_unique<btSequentialImpulseConstraintSolver>());
                w->setWorkers(pool, std::move(solvers));
                dispatcher.setWorkers(pool);
            }
        } else {
            world = std::make_unique<btDiscreteDynamicsWorld>(&dispatcher, &broadphase, &solver, &config);
        }
        world->setGravity(btVector3(0, -9.81f, 0));
        world->getSimulationIslandManager()->setSplitIslands(splitIslands);
        world->getSolverInfo().m_minimumSolverBatchSize = batchSize;
        build();
    }
    ~World() {
        for (auto& j : joints) world->removeConstraint(j.get());
        for (auto& b : bodies) world->removeRigidBody(b.get());
    }

    btRigidBody& body(btScalar mass, const btVector3& at, const btVector3& half) {
        shapes.push_back(std::make_unique<btBoxShape>(half));
        btVector3 inertia(0, 0, 0);
        if (mass > 0) shapes.back()->calculateLocalInertia(mass, inertia);
        btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shapes.back().get(), inertia);
        info.m_startWorldTransform.setOrigin(at);
        bodies.push_back(std::make_unique<btRigidBody>(info));
        world->addRigidBody(bodies.back().get());
        return *bodies.back();
    }

    // Chains of hinged boxes, each its own island, falling onto the ground: some hang from a static
    // post (the joint's first body is static, so its island is its second's), one is loose boxes
    // without any joint that fall onto the chain below them later, so that islands join during the
    // run. The joints are added chain by chain in turn, so that only the sort groups them by island;
    // and there are enough of them for several batches.
    std::vector<float> heights;

    /// A body of `shape` (kept with the others) at `at`.
    btRigidBody& bodyOf(btCollisionShape* shape, btScalar mass, const btVector3& at) {
        shapes.emplace_back(shape);
        btVector3 inertia(0, 0, 0);
        if (mass > 0) shape->calculateLocalInertia(mass, inertia);
        btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, inertia);
        info.m_startWorldTransform.setOrigin(at);
        bodies.push_back(std::make_unique<btRigidBody>(info));
        world->addRigidBody(bodies.back().get());
        return *bodies.back();
    }

    // Balls, a capsule and a two-box compound rolling down a bumpy terrain beside the chains: the
    // contact searches of shapes on a terrain and of balls on boxes, which may run on other threads,
    // and those of compounds, which stay on the calling one.
    void buildTerrain() {
        constexpr int kSide = 24;
        for (int z = 0; z < kSide; ++z)
            for (int x = 0; x < kSide; ++x)
                heights.push_back(0.4f * std::sin(0.7f * x) * std::cos(0.5f * z) - 0.05f * static_cast<float>(x));
        auto* terrain = new platform::physics_detail::TerrainShape(kSide, kSide, heights.data(), -3.0f, 3.0f);
        bodyOf(terrain, 0, btVector3(45, 0.5f, 0));
        for (int i = 0; i < 12; ++i)
            bodyOf(new btSphereShape(0.35f), 2.0f,
                   btVector3(38.0f + 1.3f * static_cast<btScalar>(i % 4), 3.0f + static_cast<btScalar>(i / 4),
                             -4.0f + 2.7f * static_cast<btScalar>(i % 3)));
        for (int i = 0; i < 4; ++i) // balls on the ground's box, away from the chains
            bodyOf(new btSphereShape(0.3f), 1.0f, btVector3(-60.0f + 1.5f * static_cast<btScalar>(i), 2.0f, 20.0f));
        bodyOf(new btCapsuleShape(0.3f, 1.0f), 3.0f, btVector3(42, 4.5f, 3));
        auto* pair = new btCompoundShape();
        shapes.emplace_back(new btBoxShape(btVector3(0.5f, 0.3f, 0.4f)));
        btTransform left, right;
        left.setIdentity();
        right.setIdentity();
        left.setOrigin(btVector3(-0.6f, 0, 0));
        right.setOrigin(btVector3(0.6f, 0.1f, 0));
        pair->addChildShape(left, shapes.back().get());
        pair->addChildShape(right, shapes.back().get());
        bodyOf(pair, 4.0f, btVector3(47, 4, -2));
    }

    void build() {
        body(0, btVector3(0, -1, 0), btVector3(200, 1, 200));
        buildTerrain();
        slab = &body(0, btVector3(-30, 0.3f, 2.5f), btVector3(6, 0.3f, 4));
        slab->setCollisionFlags(slab->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
        slab->setActivationState(DISABLE_DEACTIVATION);
        constexpr int kChains = 14, kLinks = 6;
        const int loose = kChains - 1; // this chain's boxes stay apart
        std::vector<std::vector<btRigidBody*>> chains(kChains);
        std::vector<btRigidBody*> posts(kChains, nullptr);
        for (int c = 0; c < kChains; ++c) {
            const btScalar x = static_cast<btScalar>(c == loose ? c - 1 : c) * 4.0f - 28.0f;
            const btScalar y = c == loose ? 11.0f : 6.0f;
            if (c % 3 == 0) posts[static_cast<size_t>(c)] = &body(0, btVector3(x, 6.0f, -1.5f), btVector3(0.2f, 0.2f, 0.2f));
            for (int k = 0; k < kLinks; ++k)
                chains[static_cast<size_t>(c)].push_back(
                    &body(1.0f + 0.25f * static_cast<btScalar>(k), btVector3(x + 0.1f * k, y, static_cast<btScalar>(k) * 1.1f),
                          btVector3(0.4f, 0.3f, 0.5f)));
        }
        for (int k = 0; k <= kLinks; ++k)
            for (int c = 0; c < kChains; ++c) {
                if (c == loose) continue;
                const auto& chain = chains[static_cast<size_t>(c)];
                btTypedConstraint* j = nullptr;
                if (k == 0) {
                    btRigidBody* post = posts[static_cast<size_t>(c)];
                    if (!post) continue;
                    j = new btHingeConstraint(*post, *chain[0], btVector3(0, 0, 0.8f), btVector3(0, 0, -0.7f),
                                              btVector3(1, 0, 0), btVector3(1, 0, 0));
                } else if (k < kLinks) {
                    j = new btHingeConstraint(*chain[static_cast<size_t>(k - 1)], *chain[static_cast<size_t>(k)],
                                              btVector3(0, 0, 0.55f), btVector3(0, 0, -0.55f), btVector3(1, 0, 0),
                                              btVector3(1, 0, 0));
                } else {
                    // A second kind of joint, from the chain's end back to its start.
                    btTransform a, b;
                    a.setIdentity();
                    b.setIdentity();
                    j = new btGeneric6DofSpring2Constraint(*chain.back(), *chain.front(), a, b);
                }
                joints.emplace_back(j);
                world->addConstraint(j, true);
            }
    }

    /// Moves the slab along the row of chains and steps.
    void step(int n) {
        btTransform t = slab->getWorldTransform();
        t.setOrigin(btVector3(-30.0f + 0.4f * static_cast<btScalar>(n), 0.3f, 2.5f));
        slab->setWorldTransform(t);
        world->stepSimulation(1.0f / 60.0f, 0);
    }

    /// Every body's pose and velocities, as bytes.
    std::string state() const {
        std::string s;
        for (const auto& b : bodies) {
            const btTransform& t = b->getWorldTransform();
            s.append(reinterpret_cast<const char*>(&t), sizeof t);
            s.append(reinterpret_cast<const char*>(&b->getLinearVelocity()), sizeof(btVector3));
            s.append(reinterpret_cast<const char*>(&b->getAngularVelocity()), sizeof(btVector3));
        }
        return s;
    }
};

TEST(IslandSolve, StepsToTheSameBitsAsTheBackendsOwnPass) {
    struct Case { bool split; int batch; };
    const Case cases[] = {{true, 128}, {true, 1}, {true, 20}, {false, 128}};
    for (const Case& c : cases) {
        SCOPED_TRACE("split islands " + std::to_string(c.split) + ", batch " + std::to_string(c.batch));
        World backend(false, c.split, c.batch);
        World game(true, c.split, c.batch);
        ASSERT_EQ(backend.state(), game.state());
        const std::string start = game.state();
        for (int step = 0; step < 150; ++step) {
            backend.step(step);
            game.step(step);
            ASSERT_EQ(backend.state(), game.state()) << "step " << step;
        }
        EXPECT_NE(game.state(), start);
        // The chains landed, so that contacts were in the batches too.
        EXPECT_GT(game.dispatcher.getNumManifolds(), 10);
    }
}

TEST(IslandSolve, StepsToTheSameBitsOnAnyNumberOfThreads) {
    for (int threads : {2, 4, 7}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        platform::WorkerPool pool(threads);
        World many(true, true, 128, &pool);
        World reference(true, true, 128);
        for (int step = 0; step < 150; ++step) {
            reference.step(step);
            many.step(step);
            ASSERT_EQ(reference.state(), many.state()) << "step " << step;
        }
        EXPECT_GT(many.dispatcher.getNumManifolds(), 10);
        // The balls rolled down the terrain.
        EXPECT_LT(many.bodies[3]->getWorldTransform().getOrigin().y(), 2.0f);
    }
}

} // namespace
