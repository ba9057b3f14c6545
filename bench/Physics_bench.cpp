// Tank-sized rigs (a 2 t hull, 8 suspension arms on spring hinges, 16 road wheels of 30 kg on hinges)
// stepped through the physics layer and with bare backend calls, plus ray casts among 40 rigs and the
// stability of one rig on a 15 degree slope under several backend settings.

#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/Scene.h"
#include "platform/physics/Collider.h"
#include "platform/physics/ConstraintRows.h"
#include "platform/physics/HingeJoint.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"

#include <BulletDynamics/ConstraintSolver/btGeneric6DofSpring2Constraint.h>
#include <btBulletDynamicsCommon.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace platform;

namespace {

constexpr float kStep = 0.02f;
// The substep and iteration counts drive BareScene only. LayerScene takes its own from
// PhysicsSettings, so the two sides compare fairly only while both hold the same values.
constexpr int kSubsteps = 4;
constexpr int kIterations = 10;
const float kSpring = 60000.0f, kDamper = 3000.0f;

// Where the parts of a rig sit, relative to the hull.
struct RigLayout {
    Vec3 hullSize{3, 1, 6};
    Vec3 armSize{0.2f, 0.2f, 1.0f};
    float wheelRadius = 0.35f;
    // Arms sit at z = -2.25, -0.75, 0.75 and 2.25. At x = 1.7 an arm 0.2 m wide clears the hull's
    // side, at 1.5, by 0.1 m.
    Vec3 armAt(int side, int k) const { return {side * 1.7f, -0.6f, -2.25f + 1.5f * static_cast<float>(k)}; }
    Vec3 wheelAt(int side, int w) const { return {side * 0.3f, -0.3f, w ? 0.5f : -0.5f}; } // relative to the arm
};

Vec3 rigPosition(int i) { return {static_cast<float>(i % 8) * 10.0f - 35.0f, 1.6f, static_cast<float>(i / 8) * 12.0f - 24.0f}; }

// The pointers are borrowed from the scene, so a Rig is usable only while its scene lives. Entry k
// of localStart belongs to entry k of parts.
struct Rig {
    GameObject* hull = nullptr;
    std::vector<GameObject*> parts; // arms and wheels, with their first local positions
    std::vector<Vec3> localStart;
};

// Builds the tree hull, arm, wheel, each part hinged to its parent's body: 1 hull, 8 arms and 16
// wheels, 25 bodies in all. Arms and wheels are placed by local position, so the hull's pose
// carries the whole rig onto a slope.
Rig buildRig(Scene& scene, const Vec3& at, const Quat& rotation, bool brakes) {
    const RigLayout L;
    Rig rig;
    GameObject& hull = scene.createObject("Hull");
    hull.setLayer(11);
    hull.transform().setPose(at, rotation);
    auto* hb = hull.addComponent<Rigidbody>();
    hb->Mass = 2000;
    hb->Sleep_Threshold = 0; // both sides stay awake, so the step is measured, not sleep
    hull.addComponent<BoxCollider>()->Size = L.hullSize;
    rig.hull = &hull;
    // The step of 2 makes side -1 and then 1, the sign that mirrors the x offsets in RigLayout.
    for (int side = -1; side <= 1; side += 2)
        for (int k = 0; k < 4; ++k) {
            GameObject& arm = scene.createObject("Arm", &hull);
            arm.setLayer(9);
            arm.transform().setLocalPosition(L.armAt(side, k));
            auto* ab = arm.addComponent<Rigidbody>();
            ab->Mass = 50;
            ab->Sleep_Threshold = 0;
            arm.addComponent<BoxCollider>()->Size = L.armSize;
            auto* ah = arm.addComponent<HingeJoint>();
            ah->Connected_Body = hb;
            ah->Use_Spring = true;
            ah->Spring = kSpring;
            ah->Damper = kDamper;
            rig.parts.push_back(&arm);
            for (int w = 0; w < 2; ++w) {
                GameObject& wheel = scene.createObject("Wheel", &arm);
                wheel.setLayer(9);
                wheel.transform().setLocalPosition(L.wheelAt(side, w));
                auto* wb = wheel.addComponent<Rigidbody>();
                wb->Mass = 30;
                wb->Sleep_Threshold = 0;
                wb->Max_Angular_Velocity = 40;
                // Infinite angular drag serves as the brake: it holds the wheel against turning,
                // so that a rig on a slope does not simply roll away.
                if (brakes) wb->Angular_Drag = kInfinity;
                wheel.addComponent<SphereCollider>()->Radius = L.wheelRadius;
                wheel.addComponent<HingeJoint>()->Connected_Body = ab;
                rig.parts.push_back(&wheel);
            }
        }
    // Taken before the first step, so these are the places as built, from which BM_RigStability
    // measures drift.
    for (GameObject* p : rig.parts) rig.localStart.push_back(p->transform().localPosition());
    return rig;
}

struct LayerScene {
    Engine engine;
    std::vector<Rig> rigs;
    explicit LayerScene(int count, const PhysicsSettings& s = {}, float slopeDegrees = 0, bool brakes = false)
        : engine(EngineOptions{}) {
        log::setConsoleMinimum(LogLevel::Warning);
        Scene& scene = engine.newEmptyScene("Bench");
        PhysicsWorld& w = *scene.system<PhysicsWorld>();
        w.setSettings(s);
        // Parts overlap as built and would push each other apart: wheels of neighbouring arms are
        // 0.5 m from centre to centre but 0.7 m across, and a wheel also cuts into its own arm.
        // Layer 9 holds arms and wheels, layer 11 the hulls.
        w.ignoreLayerCollision(9, 9);
        w.ignoreLayerCollision(9, 11);
        const Quat slope = angleAxis(slopeDegrees, vec3::right);
        GameObject& ground = scene.createObject("Ground");
        // The box is 1 m thick, so lowering its centre by 0.5 m along its own normal makes the top
        // surface pass through the origin at any slope.
        ground.transform().setPose(slope * Vec3(0, -0.5f, 0), slope);
        ground.addComponent<BoxCollider>()->Size = {200, 1, 200};
        for (int i = 0; i < count; ++i) {
            const Vec3 p = rigPosition(i);
            // The grid place and the height are both turned by the slope, so each rig starts the
            // same distance from the surface, measured along its normal.
            rigs.push_back(buildRig(scene, slope * Vec3(p.x, 0, p.z) + slope * Vec3(0, p.y, 0), slope, brakes));
        }
    }
    // Runs a whole engine frame, so the layer's figure includes the frame's other work besides the
    // physics.
    void step() { engine.frame(kStep); }
    PhysicsWorld& world() { return *engine.scene()->system<PhysicsWorld>(); }
};

// The same bodies, shapes, constraints and settings with the backend alone. What the layer makes of
// the rigs' fields is given here by hand: friction 0.6 on every contact (the default material) and
// sleeping thresholds of 0, which keep the bodies awake through the backend's own sleep test.
struct BareScene {
    // Declaration order matters: the dispatcher needs the config, and the world keeps pointers to
    // the dispatcher, broadphase, solver and config, so they must be built before it and outlive
    // it.
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    std::unique_ptr<btSequentialImpulseConstraintSolver> solver;
    btDiscreteDynamicsWorld world;
    // Bullet takes half extents: (100, 0.5, 100) is the layer's 200 x 1 x 200 ground. These shapes
    // repeat RigLayout's sizes by hand, so a change there must be made here too.
    btBoxShape groundShape{btVector3(100, 0.5f, 100)};
    btBoxShape hullShape{btVector3(1.5f, 0.5f, 3)};
    btBoxShape armShape{btVector3(0.1f, 0.1f, 0.5f)};
    btSphereShape wheelShape{0.35f};
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    std::vector<std::unique_ptr<btTypedConstraint>> joints;

    btRigidBody* add(btCollisionShape* shape, float mass, const btVector3& at, int group, int mask) {
        btVector3 inertia(0, 0, 0);
        // A mass of 0 makes a static body in Bullet, whose inertia stays zero; the ground is added
        // that way.
        if (mass > 0) shape->calculateLocalInertia(mass, inertia);
        btRigidBody::btRigidBodyConstructionInfo ci(mass, nullptr, shape, inertia);
        ci.m_startWorldTransform.setOrigin(at);
        bodies.push_back(std::make_unique<btRigidBody>(ci));
        btRigidBody* body = bodies.back().get();
        body->setFriction(std::sqrt(0.6f)); // the backend multiplies the two sides' values
        body->setSleepingThresholds(0, 0);
        world.addRigidBody(body, group, mask);
        return body;
    }
    // Joins two bodies at a world-space anchor. Subtracting the centres of mass gives local frames
    // only because the bodies are still unrotated, so hinges must be made before the first step.
    void hinge(btRigidBody* other, btRigidBody* own, const btVector3& anchor, bool spring) {
        btTransform fa(btQuaternion::getIdentity(), anchor - other->getCenterOfMassPosition());
        btTransform fb(btQuaternion::getIdentity(), anchor - own->getCenterOfMassPosition());
        auto c = std::make_unique<btGeneric6DofSpring2Constraint>(*other, *own, fa, fb);
        c->setLinearLowerLimit(btVector3(0, 0, 0));
        c->setLinearUpperLimit(btVector3(0, 0, 0));
        // In this constraint a lower limit above the upper one frees the axis, so rotation about x
        // is free, while equal limits of 0 lock y and z.
        c->setAngularLowerLimit(btVector3(1, 0, 0));
        c->setAngularUpperLimit(btVector3(-1, 0, 0));
        if (spring) {
            // Indices 0 to 2 are the linear axes and 3 to 5 the angular ones, so 3 is the hinge's
            // free turn about x. Its rest angle is the pose as built.
            c->enableSpring(3, true);
            c->setStiffness(3, kSpring);
            c->setDamping(3, kDamper);
            c->setEquilibriumPoint(3, 0);
        }
        world.addConstraint(c.get(), true);
        joints.push_back(std::move(c));
    }
    // gameSolver: the game's solver (vector rows, its own iteration) in place of the backend's.
    explicit BareScene(int count, bool gameSolver = false)
        : solver(gameSolver ? std::make_unique<physics_detail::GameConstraintSolver>()
                            : std::make_unique<btSequentialImpulseConstraintSolver>()),
          world(&dispatcher, &broadphase, solver.get(), &config) {
        world.setGravity(btVector3(0, -9.81f, 0));
        world.getSolverInfo().m_numIterations = kIterations;
        world.getSolverInfo().m_splitImpulse = 1;
        add(&groundShape, 0, btVector3(0, -0.5f, 0), 1, -1);
        const RigLayout L;
        for (int i = 0; i < count; ++i) {
            const Vec3 p = rigPosition(i);
            const btVector3 hp(p.x, p.y, p.z);
            // Groups are 1 for the ground, 2 for hulls and 4 for arms and wheels. Bullet needs
            // both sides' masks to agree, so hulls meet the ground and each other while arms and
            // wheels meet the ground only, as with the layer's ignored pairs.
            btRigidBody* hull = add(&hullShape, 2000, hp, 2, 1 | 2);
            for (int side = -1; side <= 1; side += 2)
                for (int k = 0; k < 4; ++k) {
                    const Vec3 a = L.armAt(side, k);
                    // Nothing is rotated here, so offsets simply add up to world positions, where
                    // the layer goes through parent transforms.
                    const btVector3 ap = hp + btVector3(a.x, a.y, a.z);
                    btRigidBody* arm = add(&armShape, 50, ap, 4, 1);
                    hinge(hull, arm, ap, true);
                    for (int w = 0; w < 2; ++w) {
                        const Vec3 o = L.wheelAt(side, w);
                        const btVector3 wp = ap + btVector3(o.x, o.y, o.z);
                        btRigidBody* wheel = add(&wheelShape, 30, wp, 4, 1);
                        hinge(arm, wheel, wp, false);
                    }
                }
        }
    }
    ~BareScene() {
        // The bodies and joints are declared after the world and so are freed before it; unless
        // they are taken out first, its destructor would reach freed bodies. Joints go before the
        // bodies they link.
        for (auto& j : joints) world.removeConstraint(j.get());
        for (auto& b : bodies) world.removeRigidBody(b.get());
    }
    void step() {
        // With a maximum of 0 substeps, Bullet advances by exactly the time given, with no
        // accumulator: four calls of 0.005 s make one 0.02 s step.
        for (int s = 0; s < kSubsteps; ++s) world.stepSimulation(kStep / kSubsteps, 0, kStep / kSubsteps);
    }
};

void BM_LayerRigs(benchmark::State& state) {
    LayerScene s(static_cast<int>(state.range(0)));
    // 50 steps are one simulated second, kept out of the timing so that the landing is not
    // measured.
    for (int i = 0; i < 50; ++i) s.step(); // settle on the ground
    for (auto _ : state) s.step();
    state.counters["rigs"] = static_cast<double>(state.range(0));
}

void BM_BareRigs(benchmark::State& state) {
    BareScene s(static_cast<int>(state.range(0)), state.range(1) != 0);
    for (int i = 0; i < 50; ++i) s.step();
    for (auto _ : state) s.step();
    state.counters["rigs"] = static_cast<double>(state.range(0));
}

BENCHMARK(BM_LayerRigs)->Arg(1)->Arg(5)->Arg(10)->Arg(20)->Arg(40)->Unit(benchmark::kMicrosecond);
// Ten runs: each rig count of BM_LayerRigs, once with the backend's solver and once with the
// game's.
BENCHMARK(BM_BareRigs)
    ->ArgNames({"", "game_solver"})
    ->ArgsProduct({{1, 5, 10, 20, 40}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

void BM_RaycastAmong40Rigs(benchmark::State& state) {
    LayerScene s(40);
    for (int i = 0; i < 50; ++i) s.step();
    // The fixed seed repeats the same sequence of rays from run to run. The scene is not stepped
    // while they are cast.
    Random rng(7);
    RaycastHit hit;
    int hits = 0;
    for (auto _ : state) {
        // Rays cross all five rows, which lie between z = -24 and 24. The longest spans 80 m by 60
        // m, about 100 m, which is the distance passed to the cast.
        const Vec3 from(rng.range(-40.0f, 40.0f), 1.2f, -30.0f);
        const Vec3 to(rng.range(-40.0f, 40.0f), 0.5f, 30.0f);
        hits += s.world().raycast(from, to - from, 100.0f, layers::SightMask, hit);
    }
    state.counters["hit_share"] = benchmark::Counter(hits, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_RaycastAmong40Rigs)->Unit(benchmark::kMicrosecond);

// Stability: one rig with braked wheels on a 15 degree slope for 5 s. Reports the largest joint drift
// (how far an arm or wheel strays from its place on its parent) and how far the hull slid.
void BM_RigStability(benchmark::State& state) {
    PhysicsSettings settings;
    settings.substeps = static_cast<int>(state.range(0));
    settings.solverIterations = static_cast<int>(state.range(1));
    settings.splitImpulse = state.range(2) != 0;
    double drift = 0, slide = 0;
    for (auto _ : state) {
        // Each pass builds a new scene, so the reported time covers building and settling as well
        // as the 5 s of stepping; the counters are the result that matters here.
        LayerScene s(1, settings, 15.0f, true);
        for (int i = 0; i < 50; ++i) s.step(); // land and settle
        const Vec3 start = s.rigs[0].hull->transform().position();
        drift = 0;
        for (int i = 0; i < 250; ++i) {
            s.step();
            const Rig& r = s.rigs[0];
            // Local positions are relative to the parent, so the rig's own slide drops out and
            // what remains is how far the joints give. The maximum is kept over all parts and
            // steps.
            for (size_t k = 0; k < r.parts.size(); ++k)
                drift = std::max(drift, static_cast<double>(glm::length(r.parts[k]->transform().localPosition() - r.localStart[k])));
        }
        slide = glm::length(s.rigs[0].hull->transform().position() - start);
    }
    state.counters["drift_cm"] = drift * 100;
    state.counters["slide_cm"] = slide * 100;
}
// The arguments are substeps, solver iterations and split impulse, in the order the function reads
// them. {4, 10, 1} and {4, 10, 0} differ only in split impulse, so that pair shows its effect
// alone.
BENCHMARK(BM_RigStability)
    ->Args({1, 10, 1})
    ->Args({1, 20, 1})
    ->Args({2, 10, 1})
    ->Args({4, 10, 1})
    ->Args({4, 10, 0})
    ->Args({4, 20, 1})
    ->Args({8, 10, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
