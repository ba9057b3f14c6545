#pragma once
// The backend side of the physics layer, shared by the physics .cpp files only. Nothing outside
// src/platform/physics includes this header, but for the tests of the backend side.

#include "platform/core/Object.h"
#include "platform/physics/Collider.h"
#include "platform/physics/FreeHinge.h"
#include "platform/physics/HingeJoint.h"
#include "platform/physics/Islands.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/SpringHinge.h"

#include <BulletCollision/CollisionDispatch/btSimulationIslandManager.h>
#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <BulletDynamics/ConstraintSolver/btGeneric6DofSpring2Constraint.h>
#include <btBulletDynamicsCommon.h>

#include <cstring>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class WorkerPool;
}

namespace platform::physics_detail {

class GameConstraintSolver;

inline btVector3 toBt(const Vec3& v) { return {v.x, v.y, v.z}; }
inline Vec3 fromBt(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline btQuaternion toBt(const Quat& q) { return {q.x, q.y, q.z, q.w}; }
inline Quat fromBt(const btQuaternion& q) { return Quat(q.w(), q.x(), q.y(), q.z()); }
/// The world pose of an object without its scale.
inline btTransform poseOf(const Transform& t) { return btTransform(toBt(t.rotation()), toBt(t.position())); }

struct BodyRecord;
struct ColliderRecord;
struct JointRecord;

/// Whether the backend's blocks come from the layer's pool (BackendMemory.cpp); the world asks, which
/// also keeps the pool in every program that simulates.
bool backendPoolInstalled();

/// Keeps the backend's bodies side by side in memory. The solver walks every body several times in
/// each internal step, and bodies strewn among the scene's objects cost it a good share of its time.
class BodyPool {
public:
    BodyPool() = default;
    BodyPool(const BodyPool&) = delete;
    BodyPool& operator=(const BodyPool&) = delete;

    struct Release {
        BodyPool* pool = nullptr;
        void operator()(btRigidBody* b) const {
            b->~btRigidBody();
            pool->free_.push_back(reinterpret_cast<Slot*>(b));
        }
    };
    using Body = std::unique_ptr<btRigidBody, Release>;

    Body make(const btRigidBody::btRigidBodyConstructionInfo& info) {
        if (free_.empty()) {
            slabs_.push_back(std::make_unique<Slot[]>(kSlabSize));
            // Handed out from the slab's start onwards.
            for (size_t i = kSlabSize; i-- > 0;) free_.push_back(&slabs_.back()[i]);
        }
        Slot* slot = free_.back();
        free_.pop_back();
        return Body(new (slot->bytes) btRigidBody(info), Release{this});
    }

private:
    static constexpr size_t kSlabSize = 64;
    struct Slot {
        alignas(btRigidBody) unsigned char bytes[sizeof(btRigidBody)];
    };
    std::vector<std::unique_ptr<Slot[]>> slabs_;
    std::vector<Slot*> free_;
};

/// The user pointer of every backend collision object. What the callbacks read of every pair comes
/// first, in one cache line; what only trigger pairs look at comes after it.
struct Proxy {
    BodyRecord* body = nullptr;         // The body of a body object, or the body a trigger object follows.
    ColliderRecord* collider = nullptr; // The one collider of a standalone object (static or trigger).
    int layer = 0;
    bool trigger = false;
    uint8_t listens = 0; // Calls taken by the colliders behind this object (bits of ListenBits).
    bool compound = false; // a body of several colliders: their materials are in their records
    // The material of a standalone or one-collider object as of the last sync (null: the defaults),
    // for the contact callback, which would otherwise chase it through records and handles.
    const PhysicMaterial* material = nullptr;
    // What the trigger pairs' narrow phase last saw of this object (see the near callback).
    const btCollisionShape* seenShape = nullptr;
    int seenRevision = 0;
    int64_t checkedAt = -1; // internal step of the last look
    int64_t changedAt = -1; // internal step in which it was last seen to differ
    btTransform seenPose = btTransform::getIdentity();
};

/// What a collider's shape is made from: its shape fields and its world scale, compared bit for bit
/// at every sync. The lists of meshes and terrain go in as a hash. The default names no shape, so a
/// record holding it builds its shape at the next sync.
struct ShapeKey {
    int32_t shape = -1;
    int32_t trigger = 0;
    Vec3 centre{0.0f}, scale{0.0f};
    float sizes[3] = {0, 0, 0}; // box size; sphere radius; capsule radius and height; terrain size
    int32_t counts[3] = {0, 0, 0}; // capsule direction; mesh convex; terrain columns and rows
    uint64_t lists = 0;
    bool operator==(const ShapeKey& o) const { return std::memcmp(this, &o, sizeof(ShapeKey)) == 0; }
};
static_assert(sizeof(ShapeKey) == 64, "no padding: keys are compared as bytes");

/// Which physics calls the objects a collider's calls reach would run.
enum ListenBits : uint8_t { kTakesCollisionCalls = 1, kTakesTriggerCalls = 2 };

/// Records waiting for a piece of work, each listed once: a flag in the record says it is listed.
template <class Record, bool Record::*Listed> class DueList {
public:
    void add(Record& r) {
        if (r.*Listed) return;
        r.*Listed = true;
        items_.push_back(&r);
    }
    /// Before the record goes.
    void forget(Record& r) {
        if (!(r.*Listed)) return;
        r.*Listed = false;
        std::erase(items_, &r);
    }
    std::vector<Record*>& items() { return items_; }
    void clear() {
        for (Record* r : items_) r->*Listed = false;
        items_.clear();
    }

private:
    std::vector<Record*> items_;
};

// A component's type is its exact type, and the body and the collider shapes are final, so comparing
// types answers what a dynamic_cast would. Game code writes hundreds of poses a frame (wheels,
// turrets), mostly on objects whose other components are the game's.
struct PhysicsTypes {
    const TypeInfoBase* body = &typeInfoOf<Rigidbody>();
    const TypeInfoBase* colliders[5] = {&typeInfoOf<BoxCollider>(), &typeInfoOf<SphereCollider>(),
                                        &typeInfoOf<CapsuleCollider>(), &typeInfoOf<MeshCollider>(),
                                        &typeInfoOf<TerrainCollider>()};
    bool isCollider(const TypeInfoBase* t) const {
        return t == colliders[0] || t == colliders[1] || t == colliders[2] || t == colliders[3] || t == colliders[4];
    }
};
const PhysicsTypes& physicsTypes();

/// Whether the environment asks every world to cross-check its structure's bookkeeping.
bool crossCheckFromEnvironment();

struct ColliderRecord {
    PLATFORM_POOLED_STORAGE
    // First, together: what the sync reads and writes of every collider in every step, then the
    // proxy's fields for the callbacks. The rest lies beyond (at 40 tanks the sync's walk of every
    // record no longer stays in the cache from one step to the next).
    Collider* component = nullptr;
    BodyRecord* owner = nullptr;        // null: static scenery
    std::unique_ptr<btCollisionShape> shape;
    std::unique_ptr<btCollisionObject> object; // standalone: static collider or a body's trigger
    const PhysicMaterial* material = nullptr; // Material as of the last sync; null: the defaults
    int layer = -1;
    bool objectInWorld = false;
    bool poseDirty = true;
    bool posed = false;   // in the world's list of records whose pose was written since the last sync
    // Whether scaleKey holds: the world scale in the shape key as last worked out, while it
    // follows from local scales alone (parents of uniform scale): only a pose write or a new parent
    // changes it then.
    bool scaleKnown = false;
    Vec3 scaleKey{0.0f};
    uint8_t listens = 0; // ListenBits of its object and its body's object
    ShapeKey key;        // Shape fields and scale the shape was made from.
    Proxy proxy;
    std::unique_ptr<btTriangleIndexVertexArray> meshData;
    std::vector<btScalar> vertexStore;
    std::vector<int> indexStore;
    std::vector<float> heightStore;
    btTransform local = btTransform::getIdentity(); // Shape frame in the collider object's frame.
    btTransform offset = btTransform::getIdentity(); // Shape frame in the owner's object frame (owned).
    btTransform fromCom = btTransform::getIdentity(); // Trigger of a body: shape frame in the body's frame.
    float volume = 1.0f;
    bool builtForDynamic = false;
    bool refused = false;               // The fields were refused; logged once per change.
    uint64_t serial = 0;  // registration order, which is its order in the world's list
    bool ownerDue = false;   // listed: its body may have changed (see PhysicsOwners.cpp)
    bool listensDue = false; // listed: the calls it reaches may have changed
};

struct BodyRecord {
    PLATFORM_POOLED_STORAGE
    // First, together: what the backend's callbacks and every step read of every body.
    Proxy proxy;
    // Per internal step factors of the drags, for this step length and substep count.
    btScalar linFactor = 1, angFactor = 1;
    float maxAngular = 7.0f; // accepted Max_Angular_Velocity
    bool kinematic = false;  // accepted Is_Kinematic
    bool inWorld = false;
    bool centred = false; // principal is the identity: the body's frame is its object's
    Rigidbody* component = nullptr;
    BodyPool::Body body;
    // Then what the sync reads and writes of every body in every step, and the write-back's frame: at
    // 40 tanks the walk over every body no longer stays in the cache from one step to the next.
    bool shapeDirty = true;
    bool teleport = false;
    bool childPosesDirty = false;
    bool posed = false; // in the world's list of records whose pose was written since the last sync
    bool gravity = true;
    bool pushed = false;
    // Accepted field values.
    float mass = 1.0f, drag = 0.0f, angularDrag = 0.05f, sleep = -1.0f;
    int constraints = 0, iterations = 6;
    // What the drag factors above were made for.
    float factorDt = -1.0f, factorDrag = -1.0f, factorAngularDrag = -1.0f;
    int factorSubsteps = 0;
    PooledVector<ColliderRecord*> children; // The solids in the shape, in compound child index order.
    PooledVector<ColliderRecord*> triggers;
    btVector3 preVelocity{0, 0, 0}, preAngular{0, 0, 0};
    btTransform principal = btTransform::getIdentity(); // Centre-of-mass frame in the object frame.
    // The rest.
    std::unique_ptr<btCollisionShape> ownShape; // compound or empty; null when the body uses one collider's shape
    PooledVector<ColliderRecord*> solids;       // Every solid collider of the body, refused ones too.
    // Pushes waiting for the step.
    btVector3 force{0, 0, 0}, torque{0, 0, 0}, accel{0, 0, 0}, angAccel{0, 0, 0};
    // Its key in the world's list of bodies, which is sorted by it: the depth in the tree as of its
    // last placing, then the order of registration.
    uint64_t rank = 0;
    int depth = 0;
    uint64_t order = 0;
    // The first built hinge on the body's object: a body with an infinite angular drag turns with
    // that hinge's other body. Kept by the joints' building and teardown.
    const JointRecord* hinge = nullptr;
    // Listed for the structure's bookkeeping (see PhysicsOwners.cpp): its place in the list of
    // bodies, the calls its colliders reach, the order of its lists of colliders.
    bool placeDue = false, listensDue = false, listsUnsorted = false;
};

/// The collider behind a part of a backend object: a standalone object's one collider, a body's only
/// one, or the child `index` of a body's compound.
inline ColliderRecord* colliderRecordAt(const Proxy* p, int index) {
    if (!p) return nullptr;
    if (p->collider) return p->collider;
    if (!p->body) return nullptr;
    const auto& s = p->body->children;
    if (s.size() == 1) return s[0];
    return index >= 0 && static_cast<size_t>(index) < s.size() ? s[static_cast<size_t>(index)] : nullptr;
}

struct JointRecord {
    // First, together: what the sync reads of every joint in every step (the rest lies beyond; at 40
    // tanks the walk over every joint no longer stays in the cache from one step to the next).
    HingeJoint* component = nullptr;
    // A hinge with neither spring nor limits between two bodies (a road wheel on its arm) is the
    // backend's plain hinge, whose set-up costs a fraction of the general joint's; `six` or `plain`
    // names the one that `constraint` holds.
    std::unique_ptr<btTypedConstraint> constraint;
    btGeneric6DofSpring2Constraint* six = nullptr;
    physics_detail::FreeHinge* plain = nullptr;
    BodyRecord* own = nullptr;
    BodyRecord* other = nullptr;
    Rigidbody* connected = nullptr;
    Handle connectedHandle;
    Vec3 anchor{0.0f}, axis{0.0f};
    bool framesSet = false;
    bool dirty = true;
    bool warned = false;
    bool breakPending = false;
    // The solver fills the feedback only for joints that can break or were asked for their force: it
    // costs a good share of the solver's write-back.
    bool feedbackAsked = false;
    bool feedbackOn = false; // the constraint was given the feedback (kept here, not read from it)
    // The spring and limit values last given to the constraint.
    bool useSpring = false, useLimits = false;
    float spring = -1, damper = -1, target = 0, minAngle = 0, maxAngle = 0;
    int slot = 0; // place among its object's components: the first hinge leads a locked body
    btJointFeedback feedback;
    btTransform frameOwn, frameOther; // Joint frames in the own and other objects' frames (other: world when none).
};

/// The backend's dispatcher, counting the internal steps for the near callback, and sharing the
/// contact search of the pairs out over worker threads.
///
/// Only pairs whose search touches nothing but their own algorithm and contact manifold go to the
/// threads: pairs of kinds whose manifold already exists and whose search makes or drops no
/// manifold and keeps no algorithm (sphere on box, shapes on a terrain or mesh, and the like).
/// Every other pair (new ones, compounds, triggers) is searched first on the calling thread, in
/// the backend's order, so that the world's list of manifolds, whose order the solver follows,
/// comes out as it would with one thread. A search on a thread takes its short-lived algorithms
/// (one for each triangle of a terrain it touches) from that thread's scratch blocks.
class GameDispatcher final : public btCollisionDispatcher {
public:
    using btCollisionDispatcher::btCollisionDispatcher;
    int64_t substep = 0;

    void setWorkers(WorkerPool* pool);
    void dispatchAllCollisionPairs(btOverlappingPairCache* pairs, const btDispatcherInfo& info,
                                   btDispatcher* dispatcher) override;
    void* allocateCollisionAlgorithm(int size) override;
    void freeCollisionAlgorithm(void* ptr) override;

    /// Blocks for the algorithms a search on one thread makes and frees again at once.
    struct Scratch {
        static constexpr int kBlocks = 16;
        static constexpr int kBlockBytes = 1024;
        alignas(16) unsigned char blocks[kBlocks][kBlockBytes];
        uint32_t used = 0; // a bit for each block
        bool owns(const void* p) const { return p >= blocks && p < blocks + kBlocks; }
    };

private:
    /// Whether searching `pair` may run beside others on another thread: 0 if not, else a rough
    /// weight of the search.
    int sharedWeight(const btBroadphasePair& pair);

    WorkerPool* workers_ = nullptr;
    std::vector<std::unique_ptr<Scratch>> scratch_; // one for each thread of the pool
    std::vector<btBroadphasePair*> shared_;         // this step's pairs for the threads
    std::vector<int> runs_;                         // where each run of them ends
    btManifoldArray manifoldsSeen_;
    std::mutex backendPool_; // the backend's own algorithm pool, while threads search
};

/// The dynamics world with the game's per-step velocity rules (drag, frozen axes, angular cap) applied
/// after the solver and before positions are integrated, so they hold inside every internal step.
class GameDynamicsWorld : public btDiscreteDynamicsWorld {
public:
    using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;

    /// The rules of one dynamic body, gathered at the start of each game step into one array, so
    /// that the internal steps need not look up every body's record.
    struct VelocityRule {
        btRigidBody* body;
        btScalar linFactor, angFactor, maxAngular;
        const BodyRecord* locked; // set when the angular drag is infinite
    };
    std::vector<VelocityRule> rules;
    /// Whether the per-body passes may run as the game's own (BodyPasses.cpp): fewer walks over the
    /// bodies, the same bits. Off, every pass is the backend's (tests compare the two).
    bool ownBodyPasses = true;

    void addRigidBody(btRigidBody* body) override;
    void addRigidBody(btRigidBody* body, int group, int mask) override;
    void addCollisionObject(btCollisionObject* object, int group, int mask) override;
    void removeRigidBody(btRigidBody* body) override;

protected:
    void integrateTransforms(btScalar timeStep) override;
    void predictUnconstraintMotion(btScalar timeStep) override;
    void solveConstraints(btContactSolverInfo& solverInfo) override;
    void createPredictiveContacts(btScalar timeStep) override;
    void synchronizeMotionStates() override;
    void saveKinematicState(btScalar timeStep) override;
    void applyGravity() override;
    // The island pass is the game's own (Islands.h), to the backend's results.
    void calculateSimulationIslands() override;
    void updateActivationState(btScalar timeStep) override;

public:
    /// Shares the islands of each internal step out over `pool`'s threads, thread t > 0 solving with
    /// `solvers[t - 1]` (solvers of the same kind and settings as the world's own). Islands touch
    /// nothing in common but static and kinematic bodies, so the result is the same on any number
    /// of threads. Without a pool every island is solved on the calling thread.
    void setWorkers(WorkerPool* pool, std::vector<std::unique_ptr<btConstraintSolver>> solvers);

private:
    /// Gathers each island's bodies, contacts and joints for the solver. The backend finds an
    /// island's joints by a scan of every joint in the world, once per island: a cost that grew with
    /// the square of the number of tanks. Here the joints are sorted the same way and an island's run
    /// is found by a binary search. Each island is solved on its own (the backend gathers small ones
    /// into batches; the solver's rows of one island never touch another's bodies, so each island's
    /// result is the same either way, and alone it can go to any thread).
    struct IslandSolver final : btSimulationIslandManager::IslandCallback {
        btTypedConstraint** sorted = nullptr; // the joints in island order
        int sortedCount = 0;
        std::vector<int> islandOfSorted; // the island of each of them
        struct Island {
            int firstBody, bodyCount, firstManifold, manifoldCount, firstJoint, jointCount;
            // It touches a kinematic body, which the solver marks while it works: solved on the
            // calling thread, after the others.
            bool shared;
        };
        std::vector<Island> islands;
        std::vector<int> order; // the islands to share out, largest first
        // Everything of this step's islands, kept so that a step allocates nothing.
        std::vector<btCollisionObject*> bodies;
        std::vector<btPersistentManifold*> manifolds;

        void processIsland(btCollisionObject** islandBodies, int numBodies, btPersistentManifold** islandManifolds,
                           int numManifolds, int islandId) override;
    };
    /// Solves one island with `solver`.
    void solveIsland(const IslandSolver::Island& island, btConstraintSolver& solver, btContactSolverInfo& info);
    IslandSolver islandSolver_;
    /// Hands each awake island to `callback`, after the same sleep and wake decisions as the backend's.
    void buildAndProcessIslands(btSimulationIslandManager::IslandCallback& callback);
    IslandPass islands_;
    bool backendIslands_ = false; // this step's islands are the backend's island manager's
    WorkerPool* workers_ = nullptr;
    std::vector<std::unique_ptr<btConstraintSolver>> workerSolvers_;
    /// A joint with its island, for the sort: the backend's comparison reads both bodies of both joints
    /// each time, this one reads two numbers.
    struct KeyedJoint {
        int island;
        btTypedConstraint* joint;
    };
    btAlignedObjectArray<KeyedJoint> keyedJoints_; // sorted
    std::vector<KeyedJoint> lastUnsorted_;          // what was sorted into them

    /// The inputs and the result of one body's last predicted pose. The prediction depends on
    /// nothing else, so a sleeping body (same pose, zero velocities) need not be predicted again.
    struct Prediction {
        btScalar dt = 0;
        btTransform from, result;
        btVector3 linear, angular;
    };
    std::vector<Prediction> predictions_; // by index in the backend's list of moving bodies
    // The body each of them was made for (null: none), apart, so that an awake body, which is
    // predicted without a look, drops its entry by a write into a short array.
    std::vector<const btRigidBody*> predicted_;
    // Found by the prediction pass of this internal step for the passes after it: the dynamic bodies
    // in the world, and whether any of them sweeps its shape (a motion threshold for continuous collision).
    int dynamicBodies_ = 0;
    bool sweeps_ = false;
    bool motionStates_ = false; // a body with a motion state was ever added
    // The rigid bodies added while static (a kinematic body has no mass, which makes it static to the
    // backend): they are not in its list of moving bodies.
    std::vector<btRigidBody*> outsideList_;
    bool untracked_ = false; // a rigid body was added as a plain object, which neither list sees
    bool addingBody_ = false;
    // The two passes at the start of a step, left to the prediction pass's walk: the kinematic bodies'
    // velocities from their poses (with its step length) and gravity.
    bool kinematicDue_ = false, gravityDue_ = false;
    btScalar kinematicStep_ = 0;
    /// The velocity rules, and with `integrated` each body's integration right after its rule.
    template <bool integrated> void applyRules(btScalar timeStep);
};

} // namespace platform::physics_detail

namespace platform {

struct PhysicsWorld::Impl {
    explicit Impl(PhysicsWorld& w);
    ~Impl();

    PhysicsWorld& owner;
    std::unique_ptr<btDefaultCollisionConfiguration> config;
    std::unique_ptr<physics_detail::GameDispatcher> dispatcher;
    std::unique_ptr<btDbvtBroadphase> broadphase;
    std::unique_ptr<btSequentialImpulseConstraintSolver> solver;
    // The world's solver and those of the workers, and the island size they have room for.
    std::vector<physics_detail::GameConstraintSolver*> solvers;
    struct {
        int bodies = 0, joints = 0, manifolds = 0;
    } reserved;
    std::unique_ptr<physics_detail::GameDynamicsWorld> world;
    std::unique_ptr<btOverlapFilterCallback> filter;
    btEmptyShape emptyShape;

    physics_detail::BodyPool bodyPool; // before the records, which give their bodies back to it
    std::vector<std::unique_ptr<physics_detail::BodyRecord>> bodies; // parents before children once sorted
    std::vector<std::unique_ptr<physics_detail::ColliderRecord>> colliders;
    std::vector<std::unique_ptr<physics_detail::JointRecord>> joints;
    bool structureDirty = true;
    // Set by what only a full sync brings into the backend: components registered or gone, the layer
    // matrix. Until then queries run the full sync.
    bool fullSyncDue = true;
    // The records whose pose was written since the last sync, in no order; a query syncs just these.
    std::vector<physics_detail::ColliderRecord*> posedColliders;
    std::vector<physics_detail::BodyRecord*> posedBodies;
    bool jointsDue = false; // a joint was taken down outside the step's sync
    // What only changes when components, bodies or colliders come or go or objects move in the tree,
    // worked out again for the records listed here alone (PhysicsOwners.cpp).
    physics_detail::DueList<physics_detail::ColliderRecord, &physics_detail::ColliderRecord::ownerDue> ownersDue;
    physics_detail::DueList<physics_detail::ColliderRecord, &physics_detail::ColliderRecord::listensDue> listensDue;
    physics_detail::DueList<physics_detail::BodyRecord, &physics_detail::BodyRecord::listensDue> bodyListensDue;
    physics_detail::DueList<physics_detail::BodyRecord, &physics_detail::BodyRecord::placeDue> bodiesToPlace;
    physics_detail::DueList<physics_detail::BodyRecord, &physics_detail::BodyRecord::listsUnsorted> unsortedBodies;
    // Runs the whole walk after each of these and compares (tests; the environment variable
    // TANKS_PHYSICS_CROSSCHECK set to 1 makes a run stop at the first difference).
    bool crossCheck = physics_detail::crossCheckFromEnvironment();
    int crossCheckMisses = 0;
    uint64_t nextOrder = 0;
    uint64_t nextSerial = 0;

    struct PairState {
        Ref<Collider> a, b;            // a has the lower handle index
        PooledVector<ContactPoint> points; // as seen from a
        btVector3 impulse{0, 0, 0};    // on a
        int substep = -1;
        bool trigger = false;
    };
    // The nodes of pairs that begin to touch come from the block pool.
    using PairMap = std::map<uint64_t, PairState, std::less<uint64_t>, PoolAllocator<std::pair<const uint64_t, PairState>>>;
    PairMap pairs;   // touching after the last step
    PairMap current; // being gathered in this step
    // Map nodes of finished steps, reused so that touching pairs cost no allocation step after step.
    std::vector<PairMap::node_type> freePairs;
    PairState& pairAt(uint64_t key);
    void recyclePairs(PairMap& map);
    std::vector<Ref<HingeJoint>> brokenJoints;
    // Gathered at the start of each step (the joints by its sync) for its internal steps.
    std::vector<physics_detail::BodyRecord*> pushedBodies, triggerBodies;
    std::vector<physics_detail::JointRecord*> breakableJoints;
    bool inStep = false;
    enum class CallPhase { Enter, Stay, Exit };
    struct PendingCall {
        CallPhase phase;
        uint64_t key;
    };
    std::vector<PendingCall> callList;
    std::vector<Ref<Component>> callTargets;
    Collision callCollision;

    // Sync. With a step length it also makes the lists of the step's internal steps.
    void sync(std::optional<float> stepDt = std::nullopt);
    /// For queries: the records whose pose was written since the last sync, each brought up to date
    /// whole, in the order the full sync takes them; the full sync after a structure change.
    void syncForQuery();
    void syncCollider(physics_detail::ColliderRecord& c);
    void syncJoints();
    void markPosed(physics_detail::ColliderRecord& c);
    void markPosed(physics_detail::BodyRecord& b);
    void forgetPosed(physics_detail::ColliderRecord& c);
    void forgetPosed(physics_detail::BodyRecord& b);
    void clearPosed();
    /// Only the assignment of colliders to bodies, which answers attachedRigidbody() cheaply.
    void syncStructure() {
        if (structureDirty) {
            structureDirty = false;
            assignOwners();
            fullSyncDue = true;
        }
    }
    void assignOwners();
    static physics_detail::BodyRecord* ownerOf(const physics_detail::ColliderRecord& c);
    void componentsChanged(const GameObject& object);
    void ownersDueBelow(const GameObject& object);
    void hierarchyChanged(const GameObject& object);
    void forgetDue(physics_detail::ColliderRecord& c);
    void forgetDue(physics_detail::BodyRecord& b);
    void crossCheckMiss(const std::string& what);
    void checkOwners();
    void checkListeners();
    void rebuildBody(physics_detail::BodyRecord& b);
    void takeOutOfWorld(physics_detail::BodyRecord& b);
    void wakeTouching(const btCollisionObject& object);
    bool buildShape(physics_detail::ColliderRecord& c, bool dynamic);
    void placeStandalone(physics_detail::ColliderRecord& c);
    void removeStandalone(physics_detail::ColliderRecord& c);
    void applyBodyFields(physics_detail::BodyRecord& b);
    void updateChildPoses(physics_detail::BodyRecord& b);
    void buildJoint(physics_detail::JointRecord& j);
    void applyFreeHingeSettings(physics_detail::JointRecord& j);
    void destroyJoint(physics_detail::JointRecord& j);
    void applyJointFields(physics_detail::JointRecord& j);
    static void updateFeedback(physics_detail::JointRecord& j);
    static bool sameConnection(const physics_detail::JointRecord& j, const HingeJoint& h);
    static bool wantsPlain(const HingeJoint& h, const physics_detail::BodyRecord* other);
    void dropPairsOf(const Collider* c);
    void sortBodies();

    // Step.
    void step(float dt);
    void prepareForStep(physics_detail::BodyRecord& b, float dt);
    static void clearPushes(physics_detail::BodyRecord& b);
    void findListeners();
    void gatherContacts(int substep);
    void checkJointBreaks();
    void dispatchCalls();

    physics_detail::BodyRecord* recordOf(Rigidbody* rb) const;
    Collider* colliderAt(const physics_detail::Proxy* p, int index) const;
};

} // namespace platform
