#pragma once
// The physics of one scene, over the rigid-body backend. It keeps the backend's bodies in step with
// the scene's Rigidbody, Collider and HingeJoint components, simulates every physics step, writes the
// bodies' poses back into the scene graph and then makes the contact, trigger and joint-break calls.
//
// Scene settings, "settings": {"physics": {...}}:
//   "gravity": [0, -9.81, 0]        world gravity [Units: m/s²]
//   "substeps": 4                   internal steps inside each physics step [Limits: 1..16]
//   "solver_iterations": 10         least solver iterations of every step [Limits: 1..255]
//   "split_impulse": true           resolve penetration apart from velocity
//   "erp": 0.2, "cfm": 0            solver error reduction and constraint mixing
//   "sleep_threshold": 0.005        default of Rigidbody::Sleep_Threshold [Units: J/kg]
//   "ignore_layer_collisions": [[9, 11], [10, 0]]
// The game's step semantics (drag, caps, forces over a step, calls once per step) do not depend on
// the substeps or iterations chosen here.

#include "platform/core/Math.h"
#include "platform/core/Object.h"
#include "platform/core/SceneSystem.h"
#include "platform/physics/Collision.h"

#include <memory>
#include <vector>

namespace platform {

class Collider;
class HingeJoint;
class Rigidbody;

struct PhysicsSettings {
    Vec3 gravity{0.0f, -9.81f, 0.0f};
    int substeps = 4;
    int solverIterations = 10;
    bool splitImpulse = true;
    float erp = 0.2f;
    float cfm = 0.0f;
    float sleepThreshold = 0.005f;
    // Free hinges (a wheel on its axle: no spring, no limits): the error reduction of their rows
    // (0: `erp`), and the fastest those rows may close a gap (m/s along, rad/s across; 0: no bound).
    // Fewer internal steps need a stiffer correction to hold the wheels on their axles; the bound
    // keeps it from kicking a tank that lands hard.
    float freeHingeErp = 0.0f;
    float freeHingeCorrection = 0.0f;
};

/// Static scenery as triangles and height fields in world space, for baking navigation.
struct StaticGeometry {
    std::vector<Vec3> vertices;
    std::vector<int> indices; // three per triangle, counter-clockwise seen from outside
    struct HeightField {
        Vec3 origin{0.0f};    // World position of sample (0, 0).
        int columns = 0, rows = 0;
        float cellX = 1.0f, cellZ = 1.0f; // Spacing of the samples. [Units: m]
        std::vector<float> heights;       // rows·columns world heights above origin.y
    };
    std::vector<HeightField> heightFields;
};

class PhysicsWorld final : public SceneSystem, public PoseListener {
public:
    explicit PhysicsWorld(Scene& scene);
    ~PhysicsWorld() override;

    Scene& scene() const { return scene_; }
    const PhysicsSettings& settings() const { return settings_; }
    void setSettings(const PhysicsSettings& s);
    Vec3 gravity() const { return settings_.gravity; }
    void setGravity(const Vec3& g);

    // The layer collision matrix, symmetric; every pair collides at first.
    void ignoreLayerCollision(int a, int b, bool ignore = true);
    bool getIgnoreLayerCollision(int a, int b) const;
    bool layersCollide(int a, int b) const { return (layerMasks_[a & 31] >> (b & 31)) & 1u; }

    // Queries. They see colliders of layers in `layerMask` (bit per layer, tested against each object's
    // layer as it is now), triggers included, as the world stands now: every pose written and every
    // collider, body or joint added, removed, enabled or disabled since the last step counts. Edits of
    // other fields (shape sizes, Is_Trigger, a body's fields) reach the queries at the next physics step
    // or sync(); sooner only on an object whose pose was written too, whose records a query brings up
    // to date whole. A query syncs only what was written, so hundreds of them a frame cost little.
    bool raycast(const Vec3& origin, const Vec3& direction, float maxDistance, int layerMask, RaycastHit& hit);
    bool raycast(const Vec3& origin, const Vec3& direction, float maxDistance = kInfinity, int layerMask = -1);
    /// Every hit along the ray, nearest first.
    std::vector<RaycastHit> raycastAll(const Vec3& origin, const Vec3& direction, float maxDistance = kInfinity,
                                       int layerMask = -1);
    /// Colliders overlapping a sphere, each once, in no promised order.
    std::vector<Collider*> overlapSphere(const Vec3& centre, float radius, int layerMask = -1);

    /// Appends the static colliders (those without a rigid body, triggers left out; every field edit
    /// counts, as after sync()) of layers in
    /// `layerMask`: boxes, meshes and their hulls as triangles, terrain as height fields. Spheres and
    /// capsules are given as their bounding boxes.
    void collectStaticGeometry(StaticGeometry& out, int layerMask = -1);

    /// Brings the backend up to date with the components now, rather than at the next step.
    void sync();

    // Counters for tests and the state dump.
    int bodyCount() const;
    int jointCount() const;

    // SceneSystem.
    std::string_view settingsKey() const override { return "physics"; }
    std::string configure(std::string_view json) override;
    void fixedStep(float dt) override;
    // Which colliders reach a component that takes physics calls is kept up to date from these.
    void componentAdded(Component& component) override;
    void componentLeaving(Component& component) override;

    // PoseListener.
    void onPoseWritten(GameObject& object) override;
    void onHierarchyChanged(GameObject& object) override;

    struct Impl;
    Impl& impl() { return *impl_; }

private:
    friend class Rigidbody;
    friend class Collider;
    friend class HingeJoint;
    void addBody(Rigidbody& rb);
    void removeBody(Rigidbody& rb);
    void addCollider(Collider& c);
    void removeCollider(Collider& c);
    void addJoint(HingeJoint& j);
    void removeJoint(HingeJoint& j);

    Scene& scene_;
    PhysicsSettings settings_;
    uint32_t layerMasks_[32];
    std::unique_ptr<Impl> impl_;
};

/// The physics world of the scene an object lives in (every scene has one).
PhysicsWorld* physicsWorldOf(const GameObject& object);

/// How often the physics backend has gone to the heap for a block of a stricter alignment than the
/// block pool's; its other blocks come from the block pool (`block_pool::heapRequests`), which hands
/// freed blocks out again, so steady frames add nothing. For benchmarks that count a frame's allocations.
long long physicsBackendHeapRequests();

} // namespace platform
