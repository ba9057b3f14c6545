#include "platform/physics/PhysicsInternal.h"

#include "platform/physics/ConstraintRows.h"
#include "platform/physics/TerrainShape.h"

#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/Profile.h"
#include "platform/core/Scene.h"
#include "platform/core/WorkerPool.h"

#include <BulletCollision/CollisionDispatch/btBoxBoxCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btConvexConcaveCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btConvexConvexAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btEmptyCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btSphereBoxCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btSphereSphereCollisionAlgorithm.h>
#include <LinearMath/btQuickprof.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <typeinfo>

namespace platform {

using namespace physics_detail;

namespace {

[[maybe_unused]] const bool registered = registerSceneSystem(
    100, [](Scene& scene) { return std::make_unique<PhysicsWorld>(scene); });

// Contact points farther apart than this do not count as touching for the calls.
constexpr btScalar kContactOffset = 0.01f;
// A pose write that moves a body by less than this is a nudge. [Units: m, rad]
constexpr btScalar kNudge = 1e-3f;
constexpr btScalar kNudgeTurn = 1e-3f;
// Below this sliding speed a contact uses the static friction.
constexpr btScalar kStaticFrictionSpeed = 0.1f;

Proxy* proxyOf(const btCollisionObject* o) { return o ? static_cast<Proxy*>(o->getUserPointer()) : nullptr; }

bool isDynamic(const BodyRecord* b) { return b && !b->kinematic; }

bool canBreak(const HingeJoint& h) { return h.Break_Force < kInfinity || h.Break_Torque < kInfinity; }

/// The layer matrix and the pair rules: two colliders meet when their layers collide, a body is on one
/// side, and either side is dynamic or a trigger. A body never meets its own triggers.
class LayerFilter final : public btOverlapFilterCallback {
public:
    explicit LayerFilter(const PhysicsWorld& w) : world_(w) {}
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        const Proxy* a = proxyOf(static_cast<const btCollisionObject*>(p0->m_clientObject));
        const Proxy* b = proxyOf(static_cast<const btCollisionObject*>(p1->m_clientObject));
        if (!a || !b) return true;
        if (!world_.layersCollide(a->layer, b->layer)) return false;
        if (!a->body && !b->body) return false;
        if (a->body == b->body) return false;
        if (!isDynamic(a->body) && !isDynamic(b->body) && !a->trigger && !b->trigger) return false;
        // A trigger object of a body is not solid: it needs the other side to be a plain collider.
        if (a->trigger && b->trigger) return false;
        return true;
    }

private:
    const PhysicsWorld& world_;
};

// A trigger pushes nothing; its pair's narrow phase only finds the points for the trigger calls. When
// neither side has moved or changed shape since the previous internal step, that phase would find the
// points it found then, so they are kept: a trigger zone holding parked tanks would otherwise test
// every sleeping wheel in it in every internal step. A new pair is always tested.
bool sameAsLastStep(Proxy& p, const btCollisionObject& o, int64_t substep) {
    if (p.checkedAt != substep) {
        const btCollisionShape* shape = o.getCollisionShape();
        const int revision =
            shape && shape->isCompound() ? static_cast<const btCompoundShape*>(shape)->getUpdateRevision() : 0;
        const bool same = p.checkedAt >= 0 && p.seenShape == shape && p.seenRevision == revision &&
                          p.seenPose == o.getWorldTransform();
        if (!same) {
            p.seenPose = o.getWorldTransform();
            p.seenShape = shape;
            p.seenRevision = revision;
            p.changedAt = substep;
        }
        p.checkedAt = substep;
    }
    return p.changedAt != substep;
}

void nearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher, const btDispatcherInfo& info) {
    const auto* o0 = static_cast<const btCollisionObject*>(pair.m_pProxy0->m_clientObject);
    const auto* o1 = static_cast<const btCollisionObject*>(pair.m_pProxy1->m_clientObject);
    Proxy* a = proxyOf(o0);
    Proxy* b = proxyOf(o1);
    if (pair.m_algorithm && a && b && (a->trigger || b->trigger)) {
        const int64_t substep = static_cast<GameDispatcher&>(dispatcher).substep;
        // Both sides are looked at, so that each records this step's pose.
        const bool still0 = sameAsLastStep(*a, *o0, substep);
        const bool still1 = sameAsLastStep(*b, *o1, substep);
        if (still0 && still1) return;
    }
    btCollisionDispatcher::defaultNearCallback(pair, dispatcher, info);
}

CombineMode combineOf(int v) { return static_cast<CombineMode>(std::clamp(v, 0, 3)); }

float combine(float a, float b, CombineMode ma, CombineMode mb) {
    switch (std::max(ma, mb)) {
    case CombineMode::Average: return 0.5f * (a + b);
    case CombineMode::Minimum: return std::min(a, b);
    case CombineMode::Multiply: return a * b;
    case CombineMode::Maximum: return std::max(a, b);
    }
    return 0.5f * (a + b);
}

// Frictions and bounciness of each new contact point, from the two colliders' materials.
bool onContactAdded(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int index0,
                    const btCollisionObjectWrapper* w1, int, int index1) {
    const btCollisionObject* o0 = w0->getCollisionObject();
    const btCollisionObject* o1 = w1->getCollisionObject();
    const Proxy* p0 = proxyOf(o0);
    const Proxy* p1 = proxyOf(o1);
    if (!p0 || !p1) return false;
    // Materials as of the step's sync: no game code runs inside the step to change or remove them.
    auto materialOf = [](const Proxy* p, int index) -> const PhysicMaterial* {
        if (!p->compound) return p->material;
        const ColliderRecord* r = colliderRecordAt(p, index);
        return r ? r->material : nullptr;
    };
    static const PhysicMaterial defaults;
    const PhysicMaterial* m0 = materialOf(p0, index0);
    const PhysicMaterial* m1 = materialOf(p1, index1);
    if (!m0) m0 = &defaults;
    if (!m1) m1 = &defaults;
    const CombineMode f0 = combineOf(m0->Friction_Combine), f1 = combineOf(m1->Friction_Combine);
    const float still = combine(m0->Static_Friction, m1->Static_Friction, f0, f1);
    const float sliding = combine(m0->Dynamic_Friction, m1->Dynamic_Friction, f0, f1);
    cp.m_combinedFriction = still;
    if (sliding != still) { // only then does the sliding speed matter
        btVector3 v0(0, 0, 0), v1(0, 0, 0);
        if (const btRigidBody* b = btRigidBody::upcast(o0))
            v0 = b->getVelocityInLocalPoint(cp.getPositionWorldOnA() - b->getCenterOfMassPosition());
        if (const btRigidBody* b = btRigidBody::upcast(o1))
            v1 = b->getVelocityInLocalPoint(cp.getPositionWorldOnB() - b->getCenterOfMassPosition());
        btVector3 rel = v0 - v1;
        rel -= cp.m_normalWorldOnB * rel.dot(cp.m_normalWorldOnB);
        if (rel.length2() > kStaticFrictionSpeed * kStaticFrictionSpeed) cp.m_combinedFriction = sliding;
    }
    cp.m_combinedRestitution = combine(m0->Bounciness, m1->Bounciness, combineOf(m0->Bounce_Combine),
                                       combineOf(m1->Bounce_Combine));
    return true;
}

// Mesh vertices and triangles and terrain heights are hashed for the shape key at every step: eight bytes
// at a time.
uint64_t hashBytes(uint64_t h, const void* data, size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (; n >= 8; n -= 8, p += 8) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        h = (h ^ w) * 1099511628211ull;
        h ^= h >> 29;
    }
    for (; n > 0; --n, ++p) h = (h ^ *p) * 1099511628211ull;
    return h;
}

// The world scale as far as shapes care. Read back from a rotated matrix it carries rounding noise, so
// only real changes count. Below parents of uniform scale, turning changes no world scale, which then
// follows from the local scales alone; that spares bringing every moved object's matrix up to date.
// `local` tells whether it followed from the local scales alone.
Vec3 worldScaleKey(const Transform& t, bool* local = nullptr) {
    float s = 1.0f;
    for (const Transform* p = t.parent(); p; p = p->parent()) {
        const Vec3& l = p->localScale();
        if (l.x != l.y || l.y != l.z) {
            if (local) *local = false;
            return glm::round(t.lossyScale() * 1.0e4f);
        }
        s *= std::abs(l.x);
    }
    if (local) *local = true;
    return glm::round(glm::abs(t.localScale()) * s * 1.0e4f);
}

ShapeKey shapeKey(const Collider& c, const Vec3& scale) {
    ShapeKey k;
    k.shape = static_cast<int32_t>(c.shape());
    k.trigger = c.Is_Trigger ? 1 : 0;
    k.centre = c.Center;
    k.scale = scale;
    switch (c.shape()) {
    case Collider::Shape::Box: {
        const Vec3& size = static_cast<const BoxCollider&>(c).Size;
        k.sizes[0] = size.x;
        k.sizes[1] = size.y;
        k.sizes[2] = size.z;
        break;
    }
    case Collider::Shape::Sphere: k.sizes[0] = static_cast<const SphereCollider&>(c).Radius; break;
    case Collider::Shape::Capsule: {
        const auto& cap = static_cast<const CapsuleCollider&>(c);
        k.sizes[0] = cap.Radius;
        k.sizes[1] = cap.Height;
        k.counts[0] = cap.Direction;
        break;
    }
    case Collider::Shape::Mesh: {
        const auto& m = static_cast<const MeshCollider&>(c);
        k.counts[0] = m.Convex ? 1 : 0;
        k.counts[1] = static_cast<int32_t>(m.Vertices.size());
        k.counts[2] = static_cast<int32_t>(m.Triangles.size());
        uint64_t h = 1469598103934665603ull;
        h = hashBytes(h, m.Vertices.data(), m.Vertices.size() * sizeof(Vec3));
        k.lists = hashBytes(h, m.Triangles.data(), m.Triangles.size() * sizeof(int));
        break;
    }
    case Collider::Shape::Terrain: {
        const auto& t = static_cast<const TerrainCollider&>(c);
        k.counts[0] = t.Columns;
        k.counts[1] = t.Rows;
        k.counts[2] = static_cast<int32_t>(t.Heights.size());
        k.sizes[0] = t.Size.x;
        k.sizes[1] = t.Size.y;
        k.sizes[2] = t.Size.z;
        k.lists = hashBytes(1469598103934665603ull, t.Heights.data(), t.Heights.size() * sizeof(float));
        break;
    }
    }
    return k;
}

// The key as the shape is built from it; the record keeps the scale the key was made with.
ShapeKey freshShapeKey(ColliderRecord& c) {
    c.scaleKey = worldScaleKey(c.component->gameObject().transform(), &c.scaleKnown);
    return shapeKey(*c.component, c.scaleKey);
}

// The key at a sync: the scale is worked out again only where a pose was written since the last one
// or it does not follow from local scales (those change only by a pose write or a new parent, which
// forgets the scale of every collider moved with it). A pose write the sync passes over (its body was out of the world) is made
// good when the body is built again, as that takes the fresh key.
ShapeKey shapeKey(ColliderRecord& c) {
    if (!c.scaleKnown || c.posed) return freshShapeKey(c);
    return shapeKey(*c.component, c.scaleKey);
}

uint64_t pairKey(const Collider& a, const Collider& b) {
    return (static_cast<uint64_t>(a.handle().index) << 32) | b.handle().index;
}

} // namespace

// ---- Dispatcher ------------------------------------------------------------------------------------

namespace {

// The scratch blocks of the thread that searches a pair beside others; none outside that.
thread_local GameDispatcher::Scratch* tScratch = nullptr;

} // namespace

void GameDispatcher::setWorkers(WorkerPool* pool) {
    workers_ = pool && pool->threads() > 1 ? pool : nullptr;
    scratch_.clear();
    if (workers_)
        for (int t = 0; t < workers_->threads(); ++t) scratch_.push_back(std::make_unique<Scratch>());
}

int GameDispatcher::sharedWeight(const btBroadphasePair& pair) {
    const btCollisionAlgorithm* a = pair.m_algorithm;
    if (!a) return 0; // made by the search: it may make a manifold
    const Proxy* p0 = proxyOf(static_cast<const btCollisionObject*>(pair.m_pProxy0->m_clientObject));
    const Proxy* p1 = proxyOf(static_cast<const btCollisionObject*>(pair.m_pProxy1->m_clientObject));
    if ((p0 && p0->trigger) || (p1 && p1->trigger)) return 0; // the near callback keeps a record on the collider
    // These make their manifold when they are made and search into it. A shape on a terrain or mesh
    // meets several triangles, each with an algorithm of its own: some tens of times the work of a
    // sphere on a box.
    const std::type_info& kind = typeid(*a);
    if (kind == typeid(btConvexConcaveCollisionAlgorithm) || kind == typeid(TerrainSphereAlgorithm)) return 24;
    if (kind == typeid(btSphereBoxCollisionAlgorithm) || kind == typeid(btSphereSphereCollisionAlgorithm) ||
        kind == typeid(btBoxBoxCollisionAlgorithm) || kind == typeid(btEmptyAlgorithm))
        return 1;
    // This one makes its manifold at its first search.
    if (kind == typeid(btConvexConvexAlgorithm)) {
        manifoldsSeen_.resize(0);
        const_cast<btCollisionAlgorithm*>(a)->getAllContactManifolds(manifoldsSeen_);
        return manifoldsSeen_.size() > 0 ? 4 : 0;
    }
    return 0; // compounds make and drop algorithms and manifolds for their pieces
}

void GameDispatcher::dispatchAllCollisionPairs(btOverlappingPairCache* pairs, const btDispatcherInfo& info,
                                               btDispatcher* dispatcher) {
    if (!workers_ || info.m_deterministicOverlappingPairs || info.m_dispatchFunc != btDispatcherInfo::DISPATCH_DISCRETE) {
        btCollisionDispatcher::dispatchAllCollisionPairs(pairs, info, dispatcher);
        return;
    }
    // The backend's own pass calls the near callback on every pair in the cache's order and removes
    // none (its callback always keeps the pair); so does this one, in two goes. The pairs for the
    // threads go in runs of some microseconds of work, which is more than taking a run costs.
    constexpr int kRunWeight = 48;
    btNearCallback near = getNearCallback();
    const int n = pairs->getNumOverlappingPairs();
    btBroadphasePair* all = pairs->getOverlappingPairArrayPtr();
    shared_.clear();
    runs_.clear();
    int weight = 0, total = 0;
    for (int i = 0; i < n; ++i) {
        btBroadphasePair& pair = all[i];
        const int w = sharedWeight(pair);
        if (w == 0) {
            near(pair, *this, info);
            continue;
        }
        shared_.push_back(&pair);
        weight += w;
        total += w;
        if (weight >= kRunWeight) {
            runs_.push_back(static_cast<int>(shared_.size()));
            weight = 0;
        }
    }
    if (weight > 0) runs_.push_back(static_cast<int>(shared_.size()));
    if (total < 2 * kRunWeight) { // not worth waking a thread for
        for (btBroadphasePair* pair : shared_) near(*pair, *this, info);
        return;
    }
    workers_->run(static_cast<int>(runs_.size()), [&](int run, int thread) {
        tScratch = scratch_[static_cast<size_t>(thread)].get();
        const int end = runs_[static_cast<size_t>(run)];
        for (int i = run == 0 ? 0 : runs_[static_cast<size_t>(run - 1)]; i < end; ++i)
            near(*shared_[static_cast<size_t>(i)], *this, info);
        tScratch = nullptr;
    });
}

void* GameDispatcher::allocateCollisionAlgorithm(int size) {
    if (Scratch* s = tScratch) {
        if (size <= Scratch::kBlockBytes && s->used != (1u << Scratch::kBlocks) - 1) {
            const int k = __builtin_ctz(~s->used);
            s->used |= 1u << k;
            return s->blocks[k];
        }
        std::lock_guard<std::mutex> lock(backendPool_);
        return btCollisionDispatcher::allocateCollisionAlgorithm(size);
    }
    return btCollisionDispatcher::allocateCollisionAlgorithm(size);
}

void GameDispatcher::freeCollisionAlgorithm(void* ptr) {
    if (Scratch* s = tScratch) {
        if (s->owns(ptr)) {
            const auto k = (static_cast<unsigned char*>(ptr) - &s->blocks[0][0]) / Scratch::kBlockBytes;
            s->used &= ~(1u << k);
            return;
        }
        std::lock_guard<std::mutex> lock(backendPool_);
        btCollisionDispatcher::freeCollisionAlgorithm(ptr);
        return;
    }
    btCollisionDispatcher::freeCollisionAlgorithm(ptr);
}

// ---- Dynamics world -------------------------------------------------------------------------------

// The per-body passes (prediction, velocity rules, integration) are in BodyPasses.cpp.

namespace {

/// The island a joint belongs to: that of its first body, or of its second when the first is static.
int islandOf(const btTypedConstraint* c) {
    const int a = c->getRigidBodyA().getIslandTag();
    return a >= 0 ? a : c->getRigidBodyB().getIslandTag();
}

struct ByIsland {
    template <class T> bool operator()(const T& a, const T& b) const { return a.island < b.island; }
};

} // namespace

// The backend's pass, with the same sort of the joints and the same calls to the solver for each
// island; the search for an island's joints differs, and the islands may be solved on several threads.
void GameDynamicsWorld::solveConstraints(btContactSolverInfo& solverInfo) {
    // The backend's own sort (the same algorithm from its header) over the same sequence of islands
    // makes the same comparisons, so the joints end in the same order, ties included. The islands
    // mostly stay as they were from one internal step to the next; the same joints in the same
    // islands sort as they did last time, so that order is kept.
    const int n = m_constraints.size();
    bool same = static_cast<int>(lastUnsorted_.size()) == n;
    lastUnsorted_.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const KeyedJoint k{islandOf(m_constraints[i]), m_constraints[i]};
        KeyedJoint& last = lastUnsorted_[static_cast<size_t>(i)];
        if (last.island != k.island || last.joint != k.joint) {
            same = false;
            last = k;
        }
    }
    if (!same) {
        keyedJoints_.resize(n);
        for (int i = 0; i < n; ++i) keyedJoints_[i] = lastUnsorted_[static_cast<size_t>(i)];
        keyedJoints_.quickSort(ByIsland());
    }
    IslandSolver& s = islandSolver_;
    m_sortedConstraints.resize(n);
    s.islandOfSorted.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        m_sortedConstraints[i] = keyedJoints_[i].joint;
        s.islandOfSorted[static_cast<size_t>(i)] = keyedJoints_[i].island;
    }

    s.sorted = n ? &m_sortedConstraints[0] : nullptr;
    s.sortedCount = n;
    s.islands.clear();
    s.bodies.clear();
    s.manifolds.clear();

    m_constraintSolver->prepareSolve(getNumCollisionObjects(), getDispatcher()->getNumManifolds());
    buildAndProcessIslands(s);

    s.order.clear();
    for (int i = 0; i < static_cast<int>(s.islands.size()); ++i)
        if (!s.islands[static_cast<size_t>(i)].shared) s.order.push_back(i);
    const bool parallel = workers_ && workers_->threads() > 1 && s.order.size() > 1;
    if (parallel) {
        // Largest first, so that the last island to start is a small one.
        const auto size = [&](int i) {
            const IslandSolver::Island& l = s.islands[static_cast<size_t>(i)];
            return l.bodyCount + l.manifoldCount + 2 * l.jointCount;
        };
        std::sort(s.order.begin(), s.order.end(), [&](int a, int b) { return size(a) > size(b) || (size(a) == size(b) && a < b); });
        workers_->run(static_cast<int>(s.order.size()), [&](int piece, int thread) {
            btConstraintSolver& solver =
                thread == 0 ? *m_constraintSolver : *workerSolvers_[static_cast<size_t>(thread - 1)];
            solveIsland(s.islands[static_cast<size_t>(s.order[static_cast<size_t>(piece)])], solver, solverInfo);
        });
    } else {
        for (int i : s.order) solveIsland(s.islands[static_cast<size_t>(i)], *m_constraintSolver, solverInfo);
    }
    for (const IslandSolver::Island& l : s.islands)
        if (l.shared) solveIsland(l, *m_constraintSolver, solverInfo);
    m_constraintSolver->allSolved(solverInfo, m_debugDrawer);
}

void GameDynamicsWorld::setWorkers(WorkerPool* pool, std::vector<std::unique_ptr<btConstraintSolver>> solvers) {
    workers_ = pool && static_cast<int>(solvers.size()) + 1 >= pool->threads() ? pool : nullptr;
    workerSolvers_ = std::move(solvers);
}

void GameDynamicsWorld::solveIsland(const IslandSolver::Island& island, btConstraintSolver& solver,
                                    btContactSolverInfo& info) {
    IslandSolver& s = islandSolver_;
    solver.solveGroup(island.bodyCount ? &s.bodies[static_cast<size_t>(island.firstBody)] : nullptr, island.bodyCount,
                      island.manifoldCount ? &s.manifolds[static_cast<size_t>(island.firstManifold)] : nullptr,
                      island.manifoldCount, island.jointCount ? s.sorted + island.firstJoint : nullptr,
                      island.jointCount, info, getDebugDrawer(), getDispatcher());
}

void GameDynamicsWorld::IslandSolver::processIsland(btCollisionObject** islandBodies, int numBodies,
                                                    btPersistentManifold** islandManifolds, int numManifolds,
                                                    int islandId) {
    Island l{static_cast<int>(bodies.size()), numBodies, static_cast<int>(manifolds.size()), numManifolds, 0, 0, false};
    if (islandId < 0) {
        // Islands not split: everything at once.
        l.jointCount = sortedCount;
    } else {
        const auto range = std::equal_range(islandOfSorted.begin(), islandOfSorted.end(), islandId);
        l.firstJoint = static_cast<int>(range.first - islandOfSorted.begin());
        l.jointCount = static_cast<int>(range.second - range.first);
    }
    bodies.insert(bodies.end(), islandBodies, islandBodies + numBodies);
    manifolds.insert(manifolds.end(), islandManifolds, islandManifolds + numManifolds);
    for (int i = 0; i < numManifolds && !l.shared; ++i)
        l.shared = islandManifolds[i]->getBody0()->isKinematicObject() ||
                   islandManifolds[i]->getBody1()->isKinematicObject();
    for (int i = 0; i < l.jointCount && !l.shared; ++i) {
        const btTypedConstraint* c = sorted[l.firstJoint + i];
        l.shared = c->getRigidBodyA().isKinematicObject() || c->getRigidBodyB().isKinematicObject();
    }
    // With the islands not split, the one call must stay on the calling thread (it is the only one).
    if (islandId < 0) l.shared = true;
    islands.push_back(l);
}

// ---- World ----------------------------------------------------------------------------------------

namespace {
// The backend times its passes into one tree of timings per thread that nothing here reads; without
// them it does less, and the threads that solve islands share no bookkeeping.
void noZone(const char*) {}
void noZoneEnd() {}
} // namespace

PhysicsWorld::Impl::Impl(PhysicsWorld& w) : owner(w) {
    btSetCustomEnterProfileZoneFunc(&noZone);
    btSetCustomLeaveProfileZoneFunc(&noZoneEnd);
    [[maybe_unused]] const bool pooled = backendPoolInstalled();
    assert(pooled);
    config = std::make_unique<btDefaultCollisionConfiguration>();
    dispatcher = std::make_unique<GameDispatcher>(config.get());
    dispatcher->setNearCallback(&nearCallback);
    // A wheel on a box (the Test Field's ground and slopes, decks, blocks) is found in closed form
    // rather than by the general convex search, which was about a tenth of a battle's frame there.
    static btSphereBoxCollisionAlgorithm::CreateFunc sphereBox;
    static btSphereBoxCollisionAlgorithm::CreateFunc boxSphere;
    boxSphere.m_swapped = true;
    dispatcher->registerCollisionCreateFunc(SPHERE_SHAPE_PROXYTYPE, BOX_SHAPE_PROXYTYPE, &sphereBox);
    dispatcher->registerCollisionCreateFunc(BOX_SHAPE_PROXYTYPE, SPHERE_SHAPE_PROXYTYPE, &boxSphere);
    // A wheel on the height-field ground: the same contacts without an algorithm made for each triangle.
    useTerrainSphereSearch(*dispatcher);
    broadphase = std::make_unique<btDbvtBroadphase>();
    // A moving body's box in the broadphase is fattened by 5 cm, which a tank at 10 m/s crosses in one
    // internal step: each of its bodies then refitted its box and searched both trees for new pairs in
    // every step (6 % of the Test Field's frame). Stretched ahead by half its own size along its motion,
    // the box holds for several steps; the few pairs more it brings find no contact and cost less.
    broadphase->setVelocityPrediction(1.0f);
    solver = std::make_unique<GameConstraintSolver>();
    world = std::make_unique<GameDynamicsWorld>(dispatcher.get(), broadphase.get(), solver.get(), config.get());
    filter = std::make_unique<LayerFilter>(w);
    world->getPairCache()->setOverlapFilterCallback(filter.get());
    world->setForceUpdateAllAabbs(false);
    gContactAddedCallback = &onContactAdded;
}

PhysicsWorld::Impl::~Impl() {
    for (auto& j : joints) destroyJoint(*j);
    for (auto& b : bodies) takeOutOfWorld(*b);
    for (auto& c : colliders) removeStandalone(*c);
}

PhysicsWorld::PhysicsWorld(Scene& scene) : scene_(scene) {
    for (auto& m : layerMasks_) m = ~0u;
    impl_ = std::make_unique<Impl>(*this);
    WorkerPool& pool = scene.engine().workers();
    std::vector<std::unique_ptr<btConstraintSolver>> solvers;
    impl_->solvers.push_back(static_cast<GameConstraintSolver*>(impl_->solver.get()));
    for (int t = 1; t < pool.threads(); ++t) {
        auto solver = std::make_unique<GameConstraintSolver>();
        impl_->solvers.push_back(solver.get());
        solvers.push_back(std::move(solver));
    }
    impl_->world->setWorkers(&pool, std::move(solvers));
    impl_->dispatcher->setWorkers(&pool);
    setSettings(settings_);
}

PhysicsWorld::~PhysicsWorld() {
    // Components still registered (a scene torn down while they live) let go of the world first.
    for (auto& b : impl_->bodies) {
        b->component->world_ = nullptr;
        b->component->record_ = nullptr;
    }
    for (auto& c : impl_->colliders) {
        c->component->world_ = nullptr;
        c->component->record_ = nullptr;
    }
    for (auto& j : impl_->joints) {
        j->component->world_ = nullptr;
        j->component->record_ = nullptr;
    }
    impl_.reset();
}

PhysicsWorld* physicsWorldOf(const GameObject& object) { return object.scene().system<PhysicsWorld>(); }

void PhysicsWorld::setSettings(const PhysicsSettings& s) {
    settings_ = s;
    settings_.substeps = std::clamp(settings_.substeps, 1, 16);
    settings_.solverIterations = std::clamp(settings_.solverIterations, 1, 255);
    btContactSolverInfo& info = impl_->world->getSolverInfo();
    info.m_splitImpulse = settings_.splitImpulse ? 1 : 0;
    info.m_erp = settings_.erp;
    info.m_erp2 = settings_.erp;
    info.m_globalCfm = settings_.cfm;
    info.m_numIterations = settings_.solverIterations;
    for (auto& j : impl_->joints)
        if (j->plain) impl_->applyFreeHingeSettings(*j);
    impl_->world->setGravity(physics_detail::toBt(settings_.gravity));
    for (auto& b : impl_->bodies) b->sleep = -2.0f; // re-read every threshold
}

void PhysicsWorld::setGravity(const Vec3& g) {
    if (!isFinite(g)) {
        log::error("The physics gravity must be finite; it stays as it was.");
        return;
    }
    PhysicsSettings s = settings_;
    s.gravity = g;
    setSettings(s);
    for (auto& b : impl_->bodies)
        if (b->inWorld) b->body->activate(true);
}

void PhysicsWorld::ignoreLayerCollision(int a, int b, bool ignore) {
    assert(a >= 0 && a < 32 && b >= 0 && b < 32 && "layers are 0..31");
    a &= 31;
    b &= 31;
    if (ignore) {
        layerMasks_[a] &= ~(1u << b);
        layerMasks_[b] &= ~(1u << a);
    } else {
        layerMasks_[a] |= 1u << b;
        layerMasks_[b] |= 1u << a;
    }
    // Pairs made under the old matrix go: every object re-enters the world at the next sync, and the
    // broadphase asks the filter again.
    for (auto& body : impl_->bodies) impl_->takeOutOfWorld(*body);
    for (auto& c : impl_->colliders) impl_->removeStandalone(*c);
    impl_->fullSyncDue = true;
}

bool PhysicsWorld::getIgnoreLayerCollision(int a, int b) const { return !layersCollide(a, b); }

int PhysicsWorld::bodyCount() const { return static_cast<int>(impl_->bodies.size()); }
int PhysicsWorld::jointCount() const {
    int n = 0;
    for (const auto& j : impl_->joints)
        if (j->constraint) ++n;
    return n;
}

void PhysicsWorld::sync() { impl_->sync(); }
void PhysicsWorld::fixedStep(float dt) { impl_->step(dt); }

// ---- Registration ---------------------------------------------------------------------------------

void PhysicsWorld::addBody(Rigidbody& rb) {
    auto rec = std::make_unique<BodyRecord>();
    rec->component = &rb;
    rec->order = impl_->nextOrder++;
    rec->proxy.body = rec.get();
    rec->proxy.layer = rb.gameObject().layer();
    btRigidBody::btRigidBodyConstructionInfo ci(1.0f, nullptr, &impl_->emptyShape);
    rec->body = impl_->bodyPool.make(ci);
    rec->body->setUserPointer(&rec->proxy);
    rec->body->setDamping(0, 0);
    rec->body->setCollisionFlags(rec->body->getCollisionFlags() | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
    rec->sleep = -2.0f;
    rb.record_ = rec.get();
    rb.world_ = this;
    rb.gameObject().setPoseListener(this);
    impl_->bodiesToPlace.add(*rec);
    impl_->ownersDueBelow(rb.gameObject());
    impl_->bodies.push_back(std::move(rec));
    impl_->structureDirty = true;
}

void PhysicsWorld::removeBody(Rigidbody& rb) {
    BodyRecord* rec = rb.record_;
    if (!rec) return;
    auto& I = *impl_;
    for (auto& j : I.joints)
        if (j->own == rec || j->other == rec) {
            I.destroyJoint(*j);
            j->dirty = true;
        }
    I.takeOutOfWorld(*rec);
    // Its colliders may go to a body further up, and no longer reach this object's components.
    for (ColliderRecord* c : rec->solids) {
        c->owner = nullptr;
        I.ownersDue.add(*c);
        I.listensDue.add(*c);
    }
    for (ColliderRecord* c : rec->triggers) {
        I.removeStandalone(*c);
        c->owner = nullptr;
        I.ownersDue.add(*c);
        I.listensDue.add(*c);
    }
    I.forgetPosed(*rec);
    I.forgetDue(*rec);
    rb.record_ = nullptr;
    rb.world_ = nullptr;
    auto it = std::find_if(I.bodies.begin(), I.bodies.end(), [&](const auto& p) { return p.get() == rec; });
    if (it != I.bodies.end()) I.bodies.erase(it);
    I.structureDirty = true;
}

void PhysicsWorld::addCollider(Collider& c) {
    auto rec = std::make_unique<ColliderRecord>();
    rec->component = &c;
    rec->proxy.collider = rec.get();
    rec->serial = impl_->nextSerial++;
    c.record_ = rec.get();
    c.world_ = this;
    c.gameObject().setPoseListener(this);
    impl_->ownersDue.add(*rec);
    impl_->listensDue.add(*rec);
    impl_->colliders.push_back(std::move(rec));
    impl_->structureDirty = true;
}

void PhysicsWorld::removeCollider(Collider& c) {
    ColliderRecord* rec = c.record_;
    if (!rec) return;
    auto& I = *impl_;
    if (BodyRecord* b = rec->owner) {
        I.takeOutOfWorld(*b);
        b->shapeDirty = true;
        std::erase(b->solids, rec);
        std::erase(b->children, rec);
        std::erase(b->triggers, rec);
        I.bodyListensDue.add(*b);
    }
    I.removeStandalone(*rec);
    I.dropPairsOf(&c);
    I.forgetPosed(*rec);
    I.forgetDue(*rec);
    I.fullSyncDue = true; // its body is out of the world until it is built again
    c.record_ = nullptr;
    c.world_ = nullptr;
    auto it = std::find_if(I.colliders.begin(), I.colliders.end(), [&](const auto& p) { return p.get() == rec; });
    if (it != I.colliders.end()) I.colliders.erase(it);
}

void PhysicsWorld::addJoint(HingeJoint& j) {
    auto rec = std::make_unique<JointRecord>();
    rec->component = &j;
    j.record_ = rec.get();
    j.world_ = this;
    impl_->joints.push_back(std::move(rec));
    impl_->fullSyncDue = true; // built at the next query, as the bodies it holds may be
}

void PhysicsWorld::removeJoint(HingeJoint& j) {
    JointRecord* rec = j.record_;
    if (!rec) return;
    impl_->destroyJoint(*rec);
    j.record_ = nullptr;
    j.world_ = nullptr;
    std::erase_if(impl_->joints, [&](const auto& p) { return p.get() == rec; });
}

// ---- Pose listener --------------------------------------------------------------------------------

const PhysicsTypes& physics_detail::physicsTypes() {
    static const PhysicsTypes types;
    return types;
}

void PhysicsWorld::onPoseWritten(GameObject& object) {
    const PhysicsTypes& types = physicsTypes();
    for (const auto& c : object.components()) {
        const TypeInfoBase* t = &c->type();
        if (t == types.body) {
            if (BodyRecord* r = static_cast<Rigidbody*>(c.get())->record_) {
                r->teleport = true;
                impl_->markPosed(*r);
            }
        } else if (types.isCollider(t)) {
            if (ColliderRecord* r = static_cast<Collider*>(c.get())->record_) {
                r->poseDirty = true;
                impl_->markPosed(*r);
                if (r->owner) {
                    r->owner->childPosesDirty = true;
                    impl_->markPosed(*r->owner);
                }
            }
        }
    }
}

void PhysicsWorld::Impl::markPosed(ColliderRecord& c) {
    if (c.posed) return;
    c.posed = true;
    posedColliders.push_back(&c);
}

void PhysicsWorld::Impl::markPosed(BodyRecord& b) {
    if (b.posed) return;
    b.posed = true;
    posedBodies.push_back(&b);
}

void PhysicsWorld::Impl::forgetPosed(ColliderRecord& c) {
    if (c.posed) std::erase(posedColliders, &c);
    c.posed = false;
}

void PhysicsWorld::Impl::forgetPosed(BodyRecord& b) {
    if (b.posed) std::erase(posedBodies, &b);
    b.posed = false;
}

void PhysicsWorld::Impl::clearPosed() {
    for (ColliderRecord* c : posedColliders) c->posed = false;
    for (BodyRecord* b : posedBodies) b->posed = false;
    posedColliders.clear();
    posedBodies.clear();
}

void PhysicsWorld::onHierarchyChanged(GameObject& object) {
    impl_->hierarchyChanged(object);
    impl_->structureDirty = true;
}

// ---- Sync -----------------------------------------------------------------------------------------

BodyRecord* PhysicsWorld::Impl::recordOf(Rigidbody* rb) const { return rb ? rb->record_ : nullptr; }

Collider* PhysicsWorld::Impl::colliderAt(const Proxy* p, int index) const {
    const ColliderRecord* r = colliderRecordAt(p, index);
    return r ? r->component : nullptr;
}

namespace {

// Wakes every sleeping body whose bounds reach into `object`'s: what rests on it must fall or slide
// when it goes or moves.
struct WakeCallback final : btBroadphaseAabbCallback {
    const btCollisionObject* self = nullptr;
    bool process(const btBroadphaseProxy* proxy) override {
        auto* o = static_cast<btCollisionObject*>(proxy->m_clientObject);
        if (o != self && !o->isStaticOrKinematicObject() && !o->isActive()) o->activate(true);
        return true;
    }
};

} // namespace

void PhysicsWorld::Impl::wakeTouching(const btCollisionObject& object) {
    if (!object.getBroadphaseHandle() || !object.getCollisionShape()) return;
    btVector3 lo, hi;
    object.getCollisionShape()->getAabb(object.getWorldTransform(), lo, hi);
    const btVector3 margin(kContactOffset, kContactOffset, kContactOffset);
    WakeCallback wake;
    wake.self = &object;
    broadphase->aabbTest(lo - margin, hi + margin, wake);
}

void PhysicsWorld::Impl::takeOutOfWorld(BodyRecord& b) {
    if (b.inWorld) {
        wakeTouching(*b.body);
        world->removeRigidBody(b.body.get());
        b.inWorld = false;
    }
    // The old shapes may go away before the body is rebuilt.
    b.body->setCollisionShape(&emptyShape);
    b.ownShape.reset();
    b.shapeDirty = true;
    for (ColliderRecord* t : b.triggers) removeStandalone(*t);
}

void PhysicsWorld::Impl::removeStandalone(ColliderRecord& c) {
    if (c.object && c.objectInWorld) {
        if (!c.proxy.trigger) wakeTouching(*c.object);
        world->removeCollisionObject(c.object.get());
    }
    c.objectInWorld = false;
}

bool PhysicsWorld::Impl::buildShape(ColliderRecord& c, bool dynamic) {
    Collider& col = *c.component;
    const std::string who = "'" + col.gameObject().path() + "'";
    const Vec3 s = glm::abs(col.gameObject().transform().lossyScale());
    c.shape.reset();
    c.meshData.reset();
    c.builtForDynamic = dynamic;
    const Vec3 centre = col.Center * s;
    c.local = btTransform(btQuaternion::getIdentity(), toBt(centre));
    auto refuse = [&](const std::string& why) {
        if (!c.refused) log::error(col.type().name() + " on " + who + ": " + why + "; the collider is left out.");
        c.refused = true;
        return false;
    };
    if (!isFinite(col.Center)) return refuse("Center is not finite");
    if (!isFinite(s) || s.x == 0 || s.y == 0 || s.z == 0) return refuse("its object's scale is zero or not finite");
    switch (col.shape()) {
    case Collider::Shape::Box: {
        const Vec3 size = static_cast<BoxCollider&>(col).Size * s;
        if (!isFinite(size) || size.x <= 0 || size.y <= 0 || size.z <= 0)
            return refuse("Size must be finite and above 0");
        c.shape = std::make_unique<btBoxShape>(toBt(size * 0.5f));
        c.volume = size.x * size.y * size.z;
        break;
    }
    case Collider::Shape::Sphere: {
        const float r = static_cast<SphereCollider&>(col).Radius * std::max({s.x, s.y, s.z});
        if (!isFinite(r) || r <= 0) return refuse("Radius must be finite and above 0");
        c.shape = std::make_unique<btSphereShape>(r);
        c.volume = 4.18879f * r * r * r;
        break;
    }
    case Collider::Shape::Capsule: {
        const auto& k = static_cast<CapsuleCollider&>(col);
        const int d = std::clamp(k.Direction, 0, 2);
        const float r = k.Radius * std::max(s[(d + 1) % 3], s[(d + 2) % 3]);
        const float h = k.Height * s[d];
        if (!isFinite(r) || !isFinite(h) || r <= 0 || h <= 0) return refuse("Radius and Height must be finite and above 0");
        const float cyl = std::max(h - 2 * r, 0.0f);
        if (d == 0) c.shape = std::make_unique<btCapsuleShapeX>(r, cyl);
        else if (d == 1) c.shape = std::make_unique<btCapsuleShape>(r, cyl);
        else c.shape = std::make_unique<btCapsuleShapeZ>(r, cyl);
        c.volume = 3.14159f * r * r * cyl + 4.18879f * r * r * r;
        break;
    }
    case Collider::Shape::Mesh: {
        const auto& m = static_cast<MeshCollider&>(col);
        if (m.Vertices.size() < 3) return refuse("Vertices needs at least three points");
        for (const Vec3& v : m.Vertices)
            if (!isFinite(v)) return refuse("Vertices holds a value that is not finite");
        const bool hull = m.Convex || dynamic;
        if (!hull) {
            if (m.Triangles.empty() || m.Triangles.size() % 3 != 0)
                return refuse("Triangles needs three indices per triangle");
            for (int i : m.Triangles)
                if (i < 0 || static_cast<size_t>(i) >= m.Vertices.size()) return refuse("Triangles holds an index out of range");
        } else if (!m.Convex && !c.refused) {
            log::warning("MeshCollider on " + who + ": a triangle mesh cannot move with a dynamic body; its convex hull is used.");
        }
        c.vertexStore.clear();
        for (const Vec3& v : m.Vertices) {
            const Vec3 p = v * s;
            c.vertexStore.insert(c.vertexStore.end(), {p.x, p.y, p.z});
        }
        Vec3 lo(kInfinity), hi(-kInfinity);
        for (const Vec3& v : m.Vertices) {
            lo = glm::min(lo, v * s);
            hi = glm::max(hi, v * s);
        }
        c.volume = std::max((hi.x - lo.x) * (hi.y - lo.y) * (hi.z - lo.z), 1e-6f);
        if (hull) {
            auto shape = std::make_unique<btConvexHullShape>(c.vertexStore.data(), static_cast<int>(m.Vertices.size()),
                                                             static_cast<int>(3 * sizeof(btScalar)));
            shape->optimizeConvexHull();
            c.shape = std::move(shape);
        } else {
            c.indexStore = m.Triangles;
            c.meshData = std::make_unique<btTriangleIndexVertexArray>(
                static_cast<int>(c.indexStore.size() / 3), c.indexStore.data(), static_cast<int>(3 * sizeof(int)),
                static_cast<int>(m.Vertices.size()), c.vertexStore.data(), static_cast<int>(3 * sizeof(btScalar)));
            c.shape = std::make_unique<btBvhTriangleMeshShape>(c.meshData.get(), true);
        }
        break;
    }
    case Collider::Shape::Terrain: {
        const auto& t = static_cast<TerrainCollider&>(col);
        if (t.Columns < 2 || t.Rows < 2) return refuse("Columns and Rows must be 2 or more");
        if (!isFinite(t.Size) || t.Size.x <= 0 || t.Size.z <= 0) return refuse("Size must be finite, x and z above 0");
        const size_t n = static_cast<size_t>(t.Columns) * static_cast<size_t>(t.Rows);
        c.heightStore.assign(n, 0.0f);
        float lo = kInfinity, hi = -kInfinity;
        for (size_t i = 0; i < n; ++i) {
            const float h = (i < t.Heights.size() ? t.Heights[i] : 0.0f) * t.Size.y;
            if (!isFinite(h)) return refuse("Heights holds a value that is not finite");
            c.heightStore[i] = h;
            lo = std::min(lo, h);
            hi = std::max(hi, h);
        }
        if (hi - lo < 1e-4f) hi = lo + 1e-4f;
        auto shape = std::make_unique<TerrainShape>(t.Columns, t.Rows, c.heightStore.data(), lo, hi);
        const float cx = t.Size.x / static_cast<float>(t.Columns - 1), cz = t.Size.z / static_cast<float>(t.Rows - 1);
        shape->setLocalScaling(btVector3(cx, 1.0f, cz));
        c.shape = std::move(shape);
        // The field's shape is centred on its bounds; its sample (0, 0) sits at the object's origin.
        c.local = btTransform(btQuaternion::getIdentity(), toBt(col.Center + Vec3(0.5f * t.Size.x, 0.5f * (lo + hi), 0.5f * t.Size.z)));
        c.volume = 0.0f;
        break;
    }
    }
    c.refused = false;
    return true;
}

void PhysicsWorld::Impl::placeStandalone(ColliderRecord& c) {
    if (!c.shape) return;
    if (!c.object) {
        c.object = std::make_unique<btCollisionObject>();
        c.object->setUserPointer(&c.proxy);
    }
    c.proxy.collider = &c;
    c.proxy.body = c.owner;
    c.proxy.trigger = c.component->Is_Trigger;
    c.proxy.layer = c.component->gameObject().layer();
    c.layer = c.proxy.layer;
    c.object->setCollisionShape(c.shape.get());
    int flags = btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
    if (c.proxy.trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    c.object->setCollisionFlags(flags);
    if (c.owner) c.object->setWorldTransform(c.owner->body->getWorldTransform() * c.fromCom);
    else c.object->setWorldTransform(poseOf(c.component->gameObject().transform()) * c.local);
    if (!c.objectInWorld) {
        world->addCollisionObject(c.object.get(), 1, -1);
        c.objectInWorld = true;
    } else {
        world->updateSingleAabb(c.object.get());
    }
    // Scenery counts as asleep, as the backend's own static bodies do, so that the pairs of sleeping
    // bodies with the ground are not tested again in every internal step. Trigger volumes stay awake
    // to see what stands in them.
    if (!c.owner && !c.proxy.trigger) c.object->forceActivationState(ISLAND_SLEEPING);
    else c.object->forceActivationState(ACTIVE_TAG);
}

namespace {

// A collider's shape frame in its body object's frame. One on the body's own object sits there
// exactly; going through the world pose and back would only add rounding.
btTransform offsetIn(const Rigidbody& rb, const ColliderRecord& c, const btTransform& objInv) {
    if (&c.component->gameObject() == &rb.gameObject()) return c.local;
    return objInv * poseOf(c.component->transform()) * c.local;
}

} // namespace

void PhysicsWorld::Impl::rebuildBody(BodyRecord& b) {
    bodyListensDue.add(b); // its children change
    jointsDue = true; // its joints are taken down below
    takeOutOfWorld(b);
    Rigidbody& rb = *b.component;
    const btTransform objPose = poseOf(rb.transform());
    const btTransform objInv = objPose.inverse();
    const bool dynamic = !rb.Is_Kinematic;
    auto& solids = b.children;
    solids.clear();
    for (ColliderRecord* c : b.solids) {
        const ShapeKey key = freshShapeKey(*c);
        if ((!c->shape && !c->refused) || c->key != key || (c->shape && c->builtForDynamic != dynamic)) {
            c->key = key;
            buildShape(*c, dynamic);
        }
        c->offset = offsetIn(rb, *c, objInv);
        c->poseDirty = false;
        if (c->shape) solids.push_back(c);
    }
    const float mass = b.mass;
    btVector3 inertia(0, 0, 0);
    btCollisionShape* shape = &emptyShape;
    if (solids.empty()) {
        b.principal.setIdentity();
        inertia = btVector3(0.1f, 0.1f, 0.1f) * mass;
    } else if (solids.size() == 1) {
        b.principal = solids[0]->offset;
        shape = solids[0]->shape.get();
        if (solids[0]->shape->getShapeType() == TERRAIN_SHAPE_PROXYTYPE ||
            solids[0]->shape->getShapeType() == TRIANGLE_MESH_SHAPE_PROXYTYPE)
            inertia = btVector3(0.1f, 0.1f, 0.1f) * mass;
        else shape->calculateLocalInertia(mass, inertia);
    } else {
        auto compound = std::make_unique<btCompoundShape>(true, static_cast<int>(solids.size()));
        std::vector<btScalar> masses;
        float volume = 0;
        for (ColliderRecord* c : solids) volume += c->volume;
        for (ColliderRecord* c : solids) {
            compound->addChildShape(c->offset, c->shape.get());
            masses.push_back(volume > 0 ? mass * c->volume / volume : mass / static_cast<float>(solids.size()));
        }
        compound->calculatePrincipalAxisTransform(masses.data(), b.principal, inertia);
        const btTransform pinv = b.principal.inverse();
        for (int i = 0; i < compound->getNumChildShapes(); ++i)
            compound->updateChildTransform(i, pinv * solids[static_cast<size_t>(i)]->offset, false);
        compound->recalculateLocalAabb();
        shape = compound.get();
        b.ownShape = std::move(compound);
    }
    b.centred = b.principal == btTransform::getIdentity();
    btRigidBody& body = *b.body;
    body.setCollisionShape(shape);
    int flags = body.getCollisionFlags() & ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_STATIC_OBJECT);
    if (!dynamic) flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
    body.setCollisionFlags(flags);
    body.setMassProps(dynamic ? mass : 0.0f, dynamic ? inertia : btVector3(0, 0, 0));
    body.updateInertiaTensor();
    body.setWorldTransform(objPose * b.principal);
    body.setInterpolationWorldTransform(body.getWorldTransform());
    if (!dynamic) {
        body.setLinearVelocity(btVector3(0, 0, 0));
        body.setAngularVelocity(btVector3(0, 0, 0));
    }
    b.kinematic = !dynamic;
    b.proxy.layer = rb.gameObject().layer();
    world->addRigidBody(b.body.get(), 1, -1);
    b.inWorld = true;
    if (!dynamic) body.forceActivationState(DISABLE_DEACTIVATION);
    else body.activate(true);
    b.gravity = rb.Use_Gravity;
    if (b.gravity) {
        body.setFlags(body.getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
        body.setGravity(world->getGravity());
    } else {
        body.setFlags(body.getFlags() | BT_DISABLE_WORLD_GRAVITY);
        body.setGravity(btVector3(0, 0, 0));
    }
    b.constraints = -1;
    b.sleep = -2.0f;
    b.shapeDirty = false;
    b.teleport = false;
    b.childPosesDirty = false;
    for (ColliderRecord* t : b.triggers) {
        const ShapeKey key = freshShapeKey(*t);
        if ((!t->shape && !t->refused) || t->key != key) {
            t->key = key;
            buildShape(*t, false);
        }
        t->offset = offsetIn(rb, *t, objInv);
        t->fromCom = b.principal.inverse() * t->offset;
        placeStandalone(*t);
    }
    for (auto& j : joints)
        if (j->own == &b || j->other == &b) {
            destroyJoint(*j);
            j->dirty = true;
        }
}

void PhysicsWorld::Impl::applyBodyFields(BodyRecord& b) {
    Rigidbody& rb = *b.component;
    auto who = [&] { return "Rigidbody on '" + rb.gameObject().path() + "'"; };
    auto refuse = [&](const char* field, const std::string& limits, float& value, float kept) {
        log::error(who() + ": " + field + " = " + std::to_string(value) + " is refused (" + limits + "); it stays " +
                   std::to_string(kept) + ".");
        value = kept;
    };
    if (rb.Mass != b.mass) {
        if (!std::isfinite(rb.Mass) || rb.Mass <= 0) refuse("Mass", "finite, above 0", rb.Mass, b.mass);
        else {
            b.mass = rb.Mass;
            b.shapeDirty = true;
        }
    }
    if (rb.Drag != b.drag) {
        if (std::isnan(rb.Drag) || rb.Drag < 0) refuse("Drag", "0 or more", rb.Drag, b.drag);
        else b.drag = rb.Drag;
    }
    if (rb.Angular_Drag != b.angularDrag) {
        if (std::isnan(rb.Angular_Drag) || rb.Angular_Drag < 0) refuse("Angular_Drag", "0 or more", rb.Angular_Drag, b.angularDrag);
        else b.angularDrag = rb.Angular_Drag;
    }
    if (rb.Max_Angular_Velocity != b.maxAngular) {
        if (!std::isfinite(rb.Max_Angular_Velocity) || rb.Max_Angular_Velocity < 0)
            refuse("Max_Angular_Velocity", "finite, 0 or more", rb.Max_Angular_Velocity, b.maxAngular);
        else b.maxAngular = rb.Max_Angular_Velocity;
    }
    if (rb.Is_Kinematic != b.kinematic) b.shapeDirty = true;
    if (rb.gameObject().layer() != b.proxy.layer) b.shapeDirty = true;
    if (b.shapeDirty) rebuildBody(b);
    btRigidBody& body = *b.body;
    if (rb.Use_Gravity != b.gravity) {
        b.gravity = rb.Use_Gravity;
        if (b.gravity) {
            body.setFlags(body.getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
            body.setGravity(world->getGravity());
        } else {
            body.setFlags(body.getFlags() | BT_DISABLE_WORLD_GRAVITY);
            body.setGravity(btVector3(0, 0, 0));
        }
        body.activate(true);
    }
    if (rb.Constraints != b.constraints) {
        b.constraints = rb.Constraints;
        const int k = b.constraints;
        body.setLinearFactor(btVector3(k & constraints::FreezePositionX ? 0 : 1, k & constraints::FreezePositionY ? 0 : 1,
                                       k & constraints::FreezePositionZ ? 0 : 1));
        body.setAngularFactor(btVector3(k & constraints::FreezeRotationX ? 0 : 1, k & constraints::FreezeRotationY ? 0 : 1,
                                        k & constraints::FreezeRotationZ ? 0 : 1));
        body.activate(true);
    }
    const float sleep = rb.Sleep_Threshold < 0 ? owner.settings_.sleepThreshold : rb.Sleep_Threshold;
    if (sleep != b.sleep) {
        if (!std::isfinite(sleep)) {
            refuse("Sleep_Threshold", "finite", rb.Sleep_Threshold, -1.0f);
        } else {
            b.sleep = sleep;
            const btScalar v = std::sqrt(2.0f * sleep);
            body.setSleepingThresholds(v, v);
        }
    }
    if (rb.Solver_Iterations != b.iterations) {
        if (rb.Solver_Iterations < 1 || rb.Solver_Iterations > 255) {
            log::error(who() + ": Solver_Iterations = " + std::to_string(rb.Solver_Iterations) +
                       " is refused (1..255); it stays " + std::to_string(b.iterations) + ".");
            rb.Solver_Iterations = b.iterations;
        } else {
            b.iterations = rb.Solver_Iterations;
        }
    }
    if (b.teleport) {
        const btTransform next = poseOf(rb.transform()) * b.principal;
        // A nudge (a wheel held to its axle) neither wakes a body nor restarts its count towards
        // sleep, or a tank at rest would never fall asleep; a real move does both.
        const btTransform& now = body.getWorldTransform();
        const btQuaternion qa = next.getRotation(), qb = now.getRotation();
        // Half the angle between them, near enough for small ones, without the rounding of acos.
        const btQuaternion turn = qa.dot(qb) < 0 ? qa + qb : qa - qb;
        const bool moved = (next.getOrigin() - now.getOrigin()).length2() > kNudge * kNudge ||
                           turn.length2() > 0.25f * kNudgeTurn * kNudgeTurn;
        body.setWorldTransform(next);
        body.setInterpolationWorldTransform(body.getWorldTransform());
        world->updateSingleAabb(&body);
        if (moved) body.activate(true);
        b.teleport = false;
        for (ColliderRecord* t : b.triggers)
            if (t->objectInWorld) {
                t->object->setWorldTransform(body.getWorldTransform() * t->fromCom);
                world->updateSingleAabb(t->object.get());
            }
    }
    if (b.childPosesDirty) updateChildPoses(b);
    b.proxy.material = b.children.size() == 1 ? b.children[0]->material : nullptr;
    b.proxy.compound = b.children.size() > 1;
}

void PhysicsWorld::Impl::updateChildPoses(BodyRecord& b) {
    b.childPosesDirty = false;
    // Worked out when first needed: mostly only colliders on the body's own object were written (a
    // wheel), and those need neither.
    std::optional<btTransform> objInvAt, pinvAt;
    auto objInv = [&]() -> const btTransform& {
        if (!objInvAt) objInvAt = poseOf(b.component->transform()).inverse();
        return *objInvAt;
    };
    auto pinv = [&]() -> const btTransform& {
        if (!pinvAt) pinvAt = b.principal.inverse();
        return *pinvAt;
    };
    btCompoundShape* compound = b.ownShape && b.ownShape->isCompound() ? static_cast<btCompoundShape*>(b.ownShape.get()) : nullptr;
    bool changed = false;
    for (size_t i = 0; i < b.children.size(); ++i) {
        ColliderRecord& c = *b.children[i];
        if (!c.poseDirty) continue;
        c.poseDirty = false;
        // A collider on the body's own object moves with it by definition; comparing the recomputed
        // offset would only see rounding and rebuild the body at every pose write.
        if (&c.component->gameObject() == &b.component->gameObject()) continue;
        const btTransform offset = objInv() * poseOf(c.component->transform()) * c.local;
        if (offset == c.offset) continue;
        c.offset = offset;
        if (compound) {
            compound->updateChildTransform(static_cast<int>(i), pinv() * offset, false);
            changed = true;
        } else {
            // A single collider moved against its body: its centre of mass moves with it.
            b.shapeDirty = true;
        }
    }
    if (changed) {
        compound->recalculateLocalAabb();
        if (b.inWorld) world->updateSingleAabb(b.body.get());
    }
    for (ColliderRecord* t : b.triggers) {
        if (!t->poseDirty) continue;
        t->poseDirty = false;
        t->offset = objInv() * poseOf(t->component->transform()) * t->local;
        t->fromCom = pinv() * t->offset;
    }
    if (b.shapeDirty) rebuildBody(b);
}

namespace {

// Puts the listed records in the order of the world's list. A few are sorted; when many are listed
// (most frames begin with hundreds of wheels written) the world's list is read through instead,
// which costs less than a sort that chases every record for its key.
template <class Record, class Key>
void inOrder(std::vector<Record*>& listed, const std::vector<std::unique_ptr<Record>>& all, Key key) {
    if (listed.size() < 2) return;
    if (listed.size() * 16 < all.size()) {
        std::sort(listed.begin(), listed.end(), [&](const Record* a, const Record* b) { return key(a) < key(b); });
        return;
    }
    listed.clear();
    for (const auto& r : all)
        if (r->posed) listed.push_back(r.get());
}

} // namespace

void PhysicsWorld::Impl::syncForQuery() {
    if (structureDirty || fullSyncDue) {
        sync();
        return;
    }
    // In the full sync's order: every collider before every body, each list in its own order. The
    // backend's broadphase and wake-ups then see the same calls in the same order.
    if (!posedColliders.empty()) {
        inOrder(posedColliders, colliders, [](const ColliderRecord* c) { return c->serial; });
        for (ColliderRecord* c : posedColliders) {
            syncCollider(*c);
            c->posed = false;
        }
        posedColliders.clear();
    }
    if (!posedBodies.empty()) {
        inOrder(posedBodies, bodies, [](const BodyRecord* b) { return b->rank; });
        for (BodyRecord* b : posedBodies) {
            b->posed = false;
            applyBodyFields(*b);
        }
        posedBodies.clear();
    }
    if (jointsDue) syncJoints();
}

void PhysicsWorld::Impl::clearPushes(BodyRecord& b) {
    b.force = b.torque = b.accel = b.angAccel = btVector3(0, 0, 0);
    b.pushed = false;
}

void PhysicsWorld::Impl::sync(std::optional<float> stepDt) {
    syncStructure();
    for (auto& cp : colliders) syncCollider(*cp);
    for (auto& b : bodies) {
        applyBodyFields(*b);
        if (stepDt) prepareForStep(*b, *stepDt); // while the record is at hand
    }
    clearPosed();
    fullSyncDue = false;
    syncJoints();
}

// Static colliders directly, owned ones through their body.
void PhysicsWorld::Impl::syncCollider(ColliderRecord& c) {
    Collider& col = *c.component;
    c.material = col.Material.get();
    c.proxy.material = c.material;
    if (c.owner) {
        const bool isTrigger = std::find(c.owner->triggers.begin(), c.owner->triggers.end(), &c) != c.owner->triggers.end();
        if (isTrigger != col.Is_Trigger) {
            takeOutOfWorld(*c.owner);
            std::erase(c.owner->solids, &c);
            std::erase(c.owner->children, &c);
            std::erase(c.owner->triggers, &c);
            (col.Is_Trigger ? c.owner->triggers : c.owner->solids).push_back(&c);
            unsortedBodies.add(*c.owner);
            c.key = ShapeKey();
            return;
        }
        if (c.owner->inWorld && shapeKey(c) != c.key) takeOutOfWorld(*c.owner);
        // The object's layer is read only where it counts: most colliders are a body's solids.
        if (col.Is_Trigger && col.gameObject().layer() != c.layer && c.objectInWorld) {
            removeStandalone(c);
            placeStandalone(c);
        }
        return;
    }
    const ShapeKey k = shapeKey(c);
    if (k != c.key) {
        removeStandalone(c);
        c.key = k;
        buildShape(c, false);
        c.poseDirty = true;
    }
    if (!c.shape) return;
    if (col.gameObject().layer() != c.layer || !c.objectInWorld) {
        removeStandalone(c);
        placeStandalone(c);
        c.poseDirty = false;
    } else if (c.poseDirty) {
        c.poseDirty = false;
        const btTransform pose = poseOf(col.transform()) * c.local;
        if (pose == c.object->getWorldTransform()) return;
        // What rested on it, or is in its way now, wakes.
        if (!c.proxy.trigger) wakeTouching(*c.object);
        c.object->setWorldTransform(pose);
        world->updateSingleAabb(c.object.get());
        if (!c.proxy.trigger) wakeTouching(*c.object);
    }
}

void PhysicsWorld::Impl::syncJoints() {
    int iterations = owner.settings_.solverIterations;
    for (auto& b : bodies) iterations = std::max(iterations, b->iterations);
    world->getSolverInfo().m_numIterations = iterations;
    breakableJoints.clear();
    for (auto& j : joints) {
        HingeJoint& h = *j->component;
        if (h.broken_) continue;
        const bool remade = h.Anchor != j->anchor || h.Axis != j->axis || !sameConnection(*j, h);
        // A spring or limits switched on or off changes the kind of constraint the hinge needs.
        const bool rekind = j->constraint && (j->plain != nullptr) != wantsPlain(h, j->other);
        if (!j->constraint || remade || rekind) {
            if (remade) j->framesSet = false;
            destroyJoint(*j);
            buildJoint(*j);
        }
        if (j->constraint) {
            applyJointFields(*j);
            updateFeedback(*j);
            if (canBreak(h) && !j->breakPending) breakableJoints.push_back(j.get());
        }
    }
    jointsDue = false;
}

// ---- Joints ---------------------------------------------------------------------------------------

// Whether the joint's connected body is the one it was made with. While the joint holds on to a body
// that body is alive, since its going takes the joint down, so the same reference needs no lookup.
bool PhysicsWorld::Impl::sameConnection(const JointRecord& j, const HingeJoint& h) {
    const Ref<Rigidbody>& r = h.Connected_Body;
    if (j.constraint && j.other && r.rawPointer() == j.connected && r.handle() == j.connectedHandle) return true;
    return r.get() == j.connected;
}

void PhysicsWorld::Impl::destroyJoint(JointRecord& j) {
    if (!j.constraint) return;
    world->removeConstraint(j.constraint.get());
    j.constraint.reset();
    j.six = nullptr;
    j.plain = nullptr;
    // While the constraint stood its own body was alive. Another built hinge on it takes the lead.
    BodyRecord& own = *j.own;
    if (own.hinge != &j) return;
    own.hinge = nullptr;
    for (const auto& k : joints)
        if (k->constraint && k->own == &own && (!own.hinge || k->slot < own.hinge->slot)) own.hinge = k.get();
}

namespace {

/// The plain hinge, with the speed at which its five rows close a gap bounded (none at 0).
class BoundedHinge final : public physics_detail::FreeHinge {
public:
    using FreeHinge::FreeHinge;
    void getInfo2(btConstraintInfo2* info) override {
        FreeHinge::getInfo2(info);
        if (bound <= 0) return;
        for (int r = 0; r < 5; ++r) {
            btScalar& e = info->m_constraintError[r * info->rowskip];
            e = btMax(-bound, btMin(bound, e));
        }
    }
    btScalar bound = 0;
};

} // namespace

void PhysicsWorld::Impl::applyFreeHingeSettings(JointRecord& j) {
    const PhysicsSettings& s = owner.settings_;
    j.plain->setParam(BT_CONSTRAINT_ERP, s.freeHingeErp > 0 ? s.freeHingeErp : s.erp, -1);
    static_cast<BoundedHinge*>(j.plain)->bound = s.freeHingeCorrection;
}

bool PhysicsWorld::Impl::wantsPlain(const HingeJoint& h, const BodyRecord* other) {
    return !h.Use_Spring && !h.Use_Limits && other != nullptr;
}

void PhysicsWorld::Impl::buildJoint(JointRecord& j) {
    HingeJoint& h = *j.component;
    auto who = [&] { return "HingeJoint on '" + h.gameObject().path() + "'"; };
    Rigidbody* ownRb = h.gameObject().getComponent<Rigidbody>();
    Rigidbody* otherRb = h.Connected_Body.get();
    j.anchor = h.Anchor;
    j.axis = h.Axis;
    j.connected = otherRb;
    j.connectedHandle = h.Connected_Body.handle();
    j.own = recordOf(ownRb);
    j.other = recordOf(otherRb);
    if (!j.own || !j.own->inWorld) {
        if (!j.warned) log::warning(who() + " has no enabled Rigidbody on its object; the joint waits for one.");
        j.warned = true;
        return;
    }
    if (otherRb && (!j.other || !j.other->inWorld)) {
        j.other = nullptr; // a connected body that is disabled: hold on to the world meanwhile
    }
    if (j.other == j.own) {
        if (!j.warned) log::error(who() + ": Connected_Body is the joint's own body; the joint is left out.");
        j.warned = true;
        return;
    }
    const Vec3 axisWorld = h.transform().transformDirection(h.Axis);
    if (!isFinite(h.Anchor) || !isFinite(h.Axis) || glm::length(axisWorld) < 1e-6f) {
        if (!j.warned) log::error(who() + ": Anchor and Axis must be finite and Axis not zero; the joint is left out.");
        j.warned = true;
        return;
    }
    j.warned = false;
    if (!j.framesSet) {
        // The joint frame: origin at the anchor, x along the axis; the angle is 0 at this pose.
        btVector3 x = toBt(glm::normalize(axisWorld)), y, z;
        btPlaneSpace1(x, y, z);
        btMatrix3x3 basis(x.x(), y.x(), z.x(), x.y(), y.y(), z.y(), x.z(), y.z(), z.z());
        const btTransform w(basis, toBt(h.transform().transformPoint(h.Anchor)));
        j.frameOwn = poseOf(ownRb->transform()).inverse() * w;
        j.frameOther = j.other ? poseOf(otherRb->transform()).inverse() * w : w;
        j.framesSet = true;
    }
    btRigidBody& own = *j.own->body;
    const btTransform frameB = j.own->principal.inverse() * j.frameOwn;
    if (wantsPlain(h, j.other)) {
        // The plain hinge turns about its frames' z axis; ours have the axis along x.
        static const btTransform zAlongX(btMatrix3x3(0, 0, 1, 1, 0, 0, 0, 1, 0));
        const btTransform frameA = j.other->principal.inverse() * j.frameOther;
        auto hinge = std::make_unique<BoundedHinge>(*j.other->body, own, frameA * zAlongX, frameB * zAlongX);
        j.plain = hinge.get();
        j.constraint = std::move(hinge);
    } else {
        std::unique_ptr<physics_detail::SpringHinge> six;
        if (j.other) {
            const btTransform frameA = j.other->principal.inverse() * j.frameOther;
            six = std::make_unique<physics_detail::SpringHinge>(*j.other->body, own, frameA, frameB);
        } else {
            six = std::make_unique<physics_detail::SpringHinge>(own, frameB);
            // The single-body form fixes frame A where body B's frame is now; use the first pose instead.
            six->setFrames(j.frameOther, frameB);
        }
        six->setLinearLowerLimit(btVector3(0, 0, 0));
        six->setLinearUpperLimit(btVector3(0, 0, 0));
        j.six = six.get();
        j.constraint = std::move(six);
        j.spring = -1; // give the new constraint the spring and limits
    }
    if (j.plain) applyFreeHingeSettings(j);
    j.feedback = btJointFeedback();
    j.feedbackOn = false; // a new constraint has none
    updateFeedback(j);
    world->addConstraint(j.constraint.get(), !h.Enable_Collision);
    own.activate(true);
    const auto& comps = h.gameObject().components();
    j.slot = 0;
    while (j.slot < static_cast<int>(comps.size()) && comps[j.slot].get() != &h)
        ++j.slot;
    if (!j.own->hinge || j.slot < j.own->hinge->slot) j.own->hinge = &j;
}

void PhysicsWorld::Impl::applyJointFields(JointRecord& j) {
    if (!j.six) return; // a plain hinge has nothing to set
    HingeJoint& h = *j.component;
    if (h.Use_Spring == j.useSpring && h.Use_Limits == j.useLimits && h.Spring == j.spring && h.Damper == j.damper &&
        h.Target_Position == j.target && h.Min_Angle == j.minAngle && h.Max_Angle == j.maxAngle)
        return;
    j.useSpring = h.Use_Spring;
    j.useLimits = h.Use_Limits;
    j.spring = h.Spring;
    j.damper = h.Damper;
    j.target = h.Target_Position;
    j.minAngle = h.Min_Angle;
    j.maxAngle = h.Max_Angle;
    auto& c = *j.six;
    // The backend measures the hinge angle the other way round: our angle is its negative.
    const float lo = h.Use_Limits ? -h.Max_Angle * kDegToRad : 1.0f;
    const float hi = h.Use_Limits ? -h.Min_Angle * kDegToRad : -1.0f;
    c.setAngularLowerLimit(btVector3(std::isfinite(lo) ? lo : 1.0f, 0, 0));
    c.setAngularUpperLimit(btVector3(std::isfinite(hi) ? hi : -1.0f, 0, 0));
    c.enableSpring(3, h.Use_Spring);
    if (h.Use_Spring) {
        c.setStiffness(3, std::isfinite(h.Spring) ? std::max(h.Spring, 0.0f) : 0.0f);
        c.setDamping(3, std::isfinite(h.Damper) ? std::max(h.Damper, 0.0f) : 0.0f);
        c.setEquilibriumPoint(3, std::isfinite(h.Target_Position) ? -h.Target_Position * kDegToRad : 0.0f);
    }
}

void PhysicsWorld::Impl::updateFeedback(JointRecord& j) {
    const bool want = j.feedbackAsked || canBreak(*j.component);
    if (j.feedbackOn == want) return;
    j.feedback = btJointFeedback();
    j.constraint->setJointFeedback(want ? &j.feedback : nullptr);
    j.feedbackOn = want;
}

void PhysicsWorld::Impl::checkJointBreaks() {
    for (JointRecord* j : breakableJoints) {
        if (!j->constraint || j->breakPending) continue;
        HingeJoint& h = *j->component;
        const btVector3 f = j->feedback.m_appliedForceBodyB;
        const btRigidBody& own = *j->own->body;
        const btVector3 anchor = own.getCenterOfMassTransform() * (j->own->principal.inverse() * j->frameOwn).getOrigin();
        const btVector3 r = anchor - own.getCenterOfMassPosition();
        const btVector3 t = j->feedback.m_appliedTorqueBodyB - r.cross(f);
        if (f.length() > h.Break_Force || t.length() > h.Break_Torque) {
            destroyJoint(*j);
            j->breakPending = true;
            h.broken_ = true;
            brokenJoints.emplace_back(&h);
        }
    }
}

// ---- Step -----------------------------------------------------------------------------------------

void PhysicsWorld::Impl::prepareForStep(BodyRecord& b, float dt) {
    const int n = owner.settings_.substeps;
    if (b.factorDt != dt || b.factorSubsteps != n || b.factorDrag != b.drag || b.factorAngularDrag != b.angularDrag) {
        b.factorDt = dt;
        b.factorSubsteps = n;
        b.factorDrag = b.drag;
        b.factorAngularDrag = b.angularDrag;
        b.linFactor = std::pow(1.0f / (1.0f + b.drag * dt), 1.0f / static_cast<float>(n));
        b.angFactor = std::pow(1.0f / (1.0f + b.angularDrag * dt), 1.0f / static_cast<float>(n));
    }
    b.preVelocity = b.body->getLinearVelocity();
    b.preAngular = b.body->getAngularVelocity();
    const bool simulated = !b.kinematic && b.inWorld;
    if (simulated)
        world->rules.push_back(
            {b.body.get(), b.linFactor, b.angFactor, b.maxAngular, std::isinf(b.angularDrag) ? &b : nullptr});
    if (b.pushed) {
        if (simulated) pushedBodies.push_back(&b);
        else clearPushes(b); // they act on nothing this step
    }
    if (!b.triggers.empty()) triggerBodies.push_back(&b);
}

void PhysicsWorld::Impl::step(float dt) {
    // The internal steps visit only the bodies and joints that need it; no game code runs between
    // them, so the lists the sync makes hold for the whole step.
    pushedBodies.clear();
    triggerBodies.clear();
    world->rules.clear();
    {
        profile::Scope timed(profile::PhysicsSync);
        sync(std::optional<float>(dt));
        findListeners();
    }
    const int n = owner.settings_.substeps;
    const btScalar h = dt / static_cast<btScalar>(n);
    recyclePairs(current);
    inStep = true;
    std::optional<profile::Scope> solving(std::in_place, profile::PhysicsSolve);
    // A world of a few bodies (a menu's, a test's) keeps its work on this thread; the workers only
    // wake for what may be worth sharing.
    constexpr size_t kBodiesWorthSharing = 16;
    if (WorkerPool* pool = &owner.scene_.engine().workers(); pool->threads() > 1 && world->rules.size() >= kBodiesWorthSharing)
        pool->prepare();
    // Room for an island of the whole world in every solver: islands grow when tanks meet.
    const int manifolds = dispatcher->getNumManifolds();
    if (static_cast<int>(world->rules.size()) > reserved.bodies || world->getNumConstraints() > reserved.joints ||
        manifolds > reserved.manifolds) {
        reserved = {static_cast<int>(world->rules.size()) + 16, world->getNumConstraints() + 16, manifolds * 2 + 16};
        for (GameConstraintSolver* s : solvers) s->reserve(reserved.bodies, reserved.joints, reserved.manifolds);
    }
    for (int s = 0; s < n; ++s) {
        for (BodyRecord* bp : pushedBodies) {
            BodyRecord& b = *bp;
            btRigidBody& body = *b.body;
            body.applyCentralForce(b.force);
            body.applyTorque(b.torque);
            if (!b.accel.isZero()) body.setLinearVelocity(body.getLinearVelocity() + b.accel * h * body.getLinearFactor());
            if (!b.angAccel.isZero())
                body.setAngularVelocity(body.getAngularVelocity() + b.angAccel * h * body.getAngularFactor());
        }
        ++dispatcher->substep;
        world->stepSimulation(h, 0, h);
        for (BodyRecord* bp : triggerBodies)
            for (ColliderRecord* t : bp->triggers)
                if (t->objectInWorld) {
                    t->object->setWorldTransform(bp->body->getWorldTransform() * t->fromCom);
                    world->updateSingleAabb(t->object.get());
                }
        gatherContacts(s);
        checkJointBreaks();
    }
    solving.reset();
    world->rules.clear(); // bodies may go before the next step
    inStep = false;
    for (BodyRecord* b : pushedBodies) clearPushes(*b);
    {
        profile::Scope timed(profile::PhysicsWriteBack);
        for (auto& bp : bodies) {
            BodyRecord& b = *bp;
            if (b.kinematic || !b.inWorld || !b.body->isActive()) continue;
            const btTransform pose =
                b.centred ? b.body->getWorldTransform() : b.body->getWorldTransform() * b.principal.inverse();
            b.component->transform().setPoseFromPhysics(fromBt(pose.getOrigin()), fromBt(pose.getRotation()));
        }
    }
    profile::Scope timed(profile::PhysicsCalls);
    dispatchCalls();
}

void PhysicsWorld::Impl::gatherContacts(int substep) {
    const int count = dispatcher->getNumManifolds();
    // The points of a manifold mostly belong to one pair: its state is looked up once for them. A
    // state stays where it is while others are added, and none goes before the calls.
    PairState* last = nullptr;
    uint64_t lastKey = 0;
    for (int i = 0; i < count; ++i) {
        btPersistentManifold* m = dispatcher->getManifoldByIndexInternal(i);
        const int points = m->getNumContacts();
        if (points == 0) continue;
        const Proxy* p0 = proxyOf(m->getBody0());
        const Proxy* p1 = proxyOf(m->getBody1());
        if (!p0 || !p1 || !(p0->listens | p1->listens)) continue;
        for (int k = 0; k < points; ++k) {
            const btManifoldPoint& pt = m->getContactPoint(k);
            if (pt.getDistance() > kContactOffset) continue;
            Collider* c0 = colliderAt(p0, pt.m_index0);
            Collider* c1 = colliderAt(p1, pt.m_index1);
            if (!c0 || !c1) continue;
            const uint8_t wanted = c0->Is_Trigger || c1->Is_Trigger ? kTakesTriggerCalls : kTakesCollisionCalls;
            if (!((c0->record_->listens | c1->record_->listens) & wanted)) continue;
            const bool swap = c1->handle().index < c0->handle().index;
            Collider* a = swap ? c1 : c0;
            Collider* b = swap ? c0 : c1;
            const uint64_t key = pairKey(*a, *b);
            if (!last || key != lastKey) {
                last = &pairAt(key);
                lastKey = key;
            }
            PairState& st = *last;
            if (st.substep != substep) {
                if (!st.a) {
                    st.a.reset(a);
                    st.b.reset(b);
                    st.trigger = a->Is_Trigger || b->Is_Trigger;
                }
                st.points.clear();
                st.substep = substep;
            }
            // Bullet's normal points from body 1 towards body 0; ours from the other side towards a.
            const btVector3 n = swap ? -pt.m_normalWorldOnB : pt.m_normalWorldOnB;
            ContactPoint cp;
            cp.point = fromBt(swap ? pt.getPositionWorldOnA() : pt.getPositionWorldOnB());
            cp.normal = fromBt(n);
            cp.separation = pt.getDistance();
            cp.thisCollider = a;
            cp.otherCollider = b;
            st.points.push_back(cp);
            st.impulse += n * pt.getAppliedImpulse();
        }
    }
}

void PhysicsWorld::Impl::dropPairsOf(const Collider* c) {
    for (auto* map : {&pairs, &current})
        for (auto it = map->begin(); it != map->end();)
            if (it->second.a.rawPointer() == c || it->second.b.rawPointer() == c) it = map->erase(it);
            else ++it;
}

namespace {

// The objects a collider's calls reach: its own object and, when different, its body's object.
void recipients(Collider& c, std::vector<Ref<Component>>& out) {
    out.clear();
    GameObject& o = c.gameObject();
    for (const auto& comp : o.components()) out.emplace_back(comp.get());
    if (Rigidbody* rb = c.attachedRigidbody(); rb && &rb->gameObject() != &o)
        for (const auto& comp : rb->gameObject().components()) out.emplace_back(comp.get());
}

GameObject& otherObjectOf(Collider& c) {
    if (Rigidbody* rb = c.attachedRigidbody()) return rb->gameObject();
    return c.gameObject();
}

Vec3 velocityAt(const BodyRecord* b, const Vec3& point) {
    if (!b) return Vec3(0.0f);
    const btVector3 r = toBt(point) - b->body->getCenterOfMassPosition();
    return fromBt(b->preVelocity + b->preAngular.cross(r));
}

} // namespace

void PhysicsWorld::Impl::dispatchCalls() {
    // The calls are listed by pair key and each state is looked up again when its call runs: a
    // handler may remove colliders, which drops their pairs from the maps. The lists are members so
    // that a step allocates nothing once they have grown.
    // Both maps are in key order, so one walk along the other tells which keys it holds.
    callList.clear();
    auto before = pairs.begin();
    for (const auto& entry : current) {
        while (before != pairs.end() && before->first < entry.first) ++before;
        const bool stays = before != pairs.end() && before->first == entry.first;
        callList.push_back({stays ? CallPhase::Stay : CallPhase::Enter, entry.first});
    }
    auto now = current.begin();
    for (const auto& entry : pairs) {
        while (now != current.end() && now->first < entry.first) ++now;
        if (now == current.end() || now->first != entry.first) callList.push_back({CallPhase::Exit, entry.first});
    }

    // Joint breaks first: the joint is already out of the simulation.
    if (!brokenJoints.empty()) {
        std::vector<Ref<HingeJoint>> broken;
        broken.swap(brokenJoints);
        for (auto& ref : broken) {
            HingeJoint* h = ref.get();
            if (!h) continue;
            const float force = h->Break_Force;
            std::vector<Ref<Component>> comps;
            for (const auto& c : h->gameObject().components()) comps.emplace_back(c.get());
            for (auto& c : comps)
                if (Component* comp = c.get(); comp && comp->gameObject().activeInHierarchy()) comp->onJointBreak(force);
            if (HingeJoint* still = ref.get()) owner.scene_.remove(*still);
        }
    }

    std::vector<Ref<Component>>& targets = callTargets;
    Collision& col = callCollision;
    for (const PendingCall& call : callList) {
        const auto& map = call.phase == CallPhase::Exit ? pairs : current;
        for (int side = 0; side < 2; ++side) {
            // Looked up again for the second side: a call on the first may have removed a collider of
            // the pair at once, and its pair record with it.
            const auto found = map.find(call.key);
            if (found == map.end()) break; // a collider of the pair went during the calls
            const PairState& state = found->second;
            Collider* self = side == 0 ? state.a.get() : state.b.get();
            Collider* other = side == 0 ? state.b.get() : state.a.get();
            // Removed or unregistered colliders get no more calls, and cause none.
            if (!self || !other || !self->record_ || !other->record_) break;
            if (!self->gameObject().activeInHierarchy()) continue;
            recipients(*self, targets);
            if (state.trigger) {
                for (auto& t : targets) {
                    Component* c = t.get();
                    if (!c || !other->record_) continue;
                    if (call.phase == CallPhase::Enter) c->onTriggerEnter(*other);
                    else if (call.phase == CallPhase::Stay) c->onTriggerStay(*other);
                    else c->onTriggerExit(*other);
                }
                continue;
            }
            col.other = &otherObjectOf(*other);
            col.collider = other;
            col.rigidbody = other->attachedRigidbody();
            col.contacts.assign(state.points.begin(), state.points.end());
            col.impulse = fromBt(state.impulse);
            col.relativeVelocity = Vec3(0.0f);
            if (side == 1) {
                col.impulse = -col.impulse;
                for (auto& p : col.contacts) {
                    p.normal = -p.normal;
                    std::swap(p.thisCollider, p.otherCollider);
                }
            }
            if (!col.contacts.empty()) {
                const Vec3 at = col.contacts.front().point;
                col.relativeVelocity = velocityAt(recordOf(col.rigidbody), at) - velocityAt(recordOf(self->attachedRigidbody()), at);
            }
            for (auto& t : targets) {
                Component* c = t.get();
                if (!c || !other->record_) continue;
                if (call.phase == CallPhase::Enter) c->onCollisionEnter(col);
                else if (call.phase == CallPhase::Stay) c->onCollisionStay(col);
                else c->onCollisionExit(col);
            }
        }
    }
    pairs.swap(current);
    recyclePairs(current);
}

PhysicsWorld::Impl::PairState& PhysicsWorld::Impl::pairAt(uint64_t key) {
    if (auto it = current.find(key); it != current.end()) return it->second;
    if (freePairs.empty()) return current[key];
    auto node = std::move(freePairs.back());
    freePairs.pop_back();
    node.key() = key;
    PairState& st = node.mapped();
    st.a.reset();
    st.b.reset();
    st.points.clear(); // keeps its capacity
    st.impulse = btVector3(0, 0, 0);
    st.substep = -1;
    st.trigger = false;
    return current.insert(std::move(node)).position->second;
}

void PhysicsWorld::Impl::recyclePairs(PairMap& map) {
    while (!map.empty()) freePairs.push_back(map.extract(map.begin()));
}

} // namespace platform
