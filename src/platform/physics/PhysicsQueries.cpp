// Ray casts, sphere overlaps and the static geometry for navigation.
#include "platform/physics/PhysicsInternal.h"

#include "platform/core/Log.h"
#include "platform/core/Profile.h"

#include <algorithm>
#include <cmath>

namespace platform {

using namespace physics_detail;

namespace {

// Relies on a collision object's user pointer being either null or a Proxy, since the cast itself
// checks nothing.
Proxy* proxyOf(const btCollisionObject* o) { return o ? static_cast<Proxy*>(o->getUserPointer()) : nullptr; }

// Turns what Bullet reports into one of our colliders, or null when no record is found. Without
// shape info the index passed on is -1.
Collider* colliderFor(const btCollisionObject* o, const btCollisionWorld::LocalShapeInfo* info) {
    // For a compound the backend reports the child index as the triangle index.
    const ColliderRecord* r = colliderRecordAt(proxyOf(o), info ? info->m_triangleIndex : -1);
    return r ? r->component : nullptr;
}

// The layer picks one bit of the mask: layer 3 with mask 8 gives 8 >> 3 = 1, a match. The `& 31`
// keeps the shift inside 32 bits, and the unsigned cast makes a mask of -1 plain set bits, so it
// accepts any layer.
bool inMask(const Collider& c, int mask) { return (static_cast<uint32_t>(mask) >> (c.gameObject().layer() & 31)) & 1u; }

RaycastHit makeHit(Collider& c, const btVector3& point, const btVector3& normal, float distance) {
    RaycastHit h;
    h.collider = &c;
    h.gameObject = &c.gameObject();
    h.rigidbody = c.attachedRigidbody();
    h.rigidbodyObject = h.rigidbody ? &h.rigidbody->gameObject() : nullptr;
    h.point = fromBt(point);
    h.normal = fromBt(normal);
    h.distance = distance;
    return h;
}

// Keeps the nearest hit that passes the mask. `mask`, `length`, `from` and `to` have no defaults
// and must be set before the ray test; `hit` means something only once `found` is true.
struct ClosestCallback final : btCollisionWorld::RayResultCallback {
    int mask;
    float length;
    btVector3 from, to;
    RaycastHit hit;
    bool found = false;
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
        Collider* c = colliderFor(r.m_collisionObject, r.m_localShapeInfo);
        // A refused collider hands back the unchanged fraction, so the ray is not shortened and
        // what lies behind it can still be hit. At an equal fraction the later report replaces the
        // earlier.
        if (!c || !inMask(*c, mask) || r.m_hitFraction > m_closestHitFraction) return m_closestHitFraction;
        m_closestHitFraction = r.m_hitFraction;
        m_collisionObject = r.m_collisionObject;
        // Bullet may give the normal in the object's own space; the object's rotation then brings
        // it into world space.
        const btVector3 n = normalInWorldSpace ? r.m_hitNormalLocal
                                               : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        // The fraction runs from 0 at `from` to 1 at `to`, so on a ray of length 40 a fraction of
        // 0.25 is a distance of 10.
        hit = makeHit(*c, from.lerp(to, r.m_hitFraction), n.normalized(), r.m_hitFraction * length);
        found = true;
        return r.m_hitFraction;
    }
};

// Gathers hits in the order they are reported. The closest fraction is returned without being
// lowered, so a near hit does not cut off those behind it. Nothing here merges several hits on one
// collider.
struct AllCallback final : btCollisionWorld::RayResultCallback {
    int mask;
    float length;
    btVector3 from, to;
    std::vector<RaycastHit> hits;
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
        Collider* c = colliderFor(r.m_collisionObject, r.m_localShapeInfo);
        if (!c || !inMask(*c, mask)) return m_closestHitFraction;
        m_collisionObject = r.m_collisionObject;
        const btVector3 n = normalInWorldSpace ? r.m_hitNormalLocal
                                               : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        hits.push_back(makeHit(*c, from.lerp(to, r.m_hitFraction), n.normalized(), r.m_hitFraction * length));
        return m_closestHitFraction;
    }
};

// Collects the colliders touching `probe`. Bullet reports contact points, and one collider can
// give several, so a collider already in the list is skipped.
struct OverlapCallback final : btCollisionWorld::ContactResultCallback {
    const btCollisionObject* probe = nullptr;
    int mask = -1;
    std::vector<Collider*> found;
    btScalar addSingleResult(btManifoldPoint&, const btCollisionObjectWrapper* w0, int, int index0,
                             const btCollisionObjectWrapper* w1, int, int index1) override {
        // The probe can stand on either side of the pair, so it is told apart by address and the
        // other side's object and index are used.
        const bool firstIsProbe = w0->getCollisionObject() == probe;
        const btCollisionObject* o = firstIsProbe ? w1->getCollisionObject() : w0->getCollisionObject();
        const int index = firstIsProbe ? index1 : index0;
        // The child index goes into the triangle field because that is the one colliderFor reads.
        btCollisionWorld::LocalShapeInfo info{-1, index};
        Collider* c = colliderFor(o, &info);
        if (c && inMask(*c, mask) && std::find(found.begin(), found.end(), c) == found.end()) found.push_back(c);
        return 0;
    }
};

// A ray longer than this is cut here: the backend works in single precision.
constexpr float kLongestRay = 1.0e5f;

// Works out the end points and shortens `maxDistance` in place; callers must use the shortened
// value as the ray's length. Infinity is accepted and becomes kLongestRay, while NaN is refused.
// With direction (0, 0, 2) and distance 50 the ray ends 50 along z from the origin, not 100.
bool prepareRay(const Vec3& origin, const Vec3& direction, float& maxDistance, btVector3& from, btVector3& to) {
    if (!isFinite(origin) || !isFinite(direction) || std::isnan(maxDistance)) {
        log::error("A ray cast with a value that is not finite was refused.");
        return false;
    }
    const float len = glm::length(direction);
    // Must come before the division below: a direction of no length cannot be normalised. This is
    // an ordinary miss and is not logged.
    if (len < 1e-9f || maxDistance <= 0) return false;
    maxDistance = std::min(maxDistance, kLongestRay);
    from = toBt(origin);
    to = toBt(origin + direction / len * maxDistance);
    return true;
}

} // namespace

// On a miss or a refused ray `hit` is left as the caller passed it. The sync comes before the ray
// test, so that the test runs on the synced world.
bool PhysicsWorld::raycast(const Vec3& origin, const Vec3& direction, float maxDistance, int layerMask, RaycastHit& hit) {
    profile::Scope timed(profile::Queries);
    btVector3 from, to;
    if (!prepareRay(origin, direction, maxDistance, from, to)) return false;
    impl_->syncForQuery();
    ClosestCallback cb;
    cb.mask = layerMask;
    // This is the distance after prepareRay's cut, matching `to`; the uncut one would make every
    // reported distance too long on a shortened ray.
    cb.length = maxDistance;
    cb.from = from;
    cb.to = to;
    impl_->world->rayTest(from, to, cb);
    if (cb.found) hit = cb.hit;
    return cb.found;
}

bool PhysicsWorld::raycast(const Vec3& origin, const Vec3& direction, float maxDistance, int layerMask) {
    RaycastHit hit;
    return raycast(origin, direction, maxDistance, layerMask, hit);
}

std::vector<RaycastHit> PhysicsWorld::raycastAll(const Vec3& origin, const Vec3& direction, float maxDistance,
                                                 int layerMask) {
    profile::Scope timed(profile::Queries);
    btVector3 from, to;
    if (!prepareRay(origin, direction, maxDistance, from, to)) return {};
    impl_->syncForQuery();
    AllCallback cb;
    cb.mask = layerMask;
    cb.length = maxDistance;
    cb.from = from;
    cb.to = to;
    impl_->world->rayTest(from, to, cb);
    // Hits come in the backend's order, so they are sorted nearest first; equal distances keep the
    // order they were reported in.
    std::stable_sort(cb.hits.begin(), cb.hits.end(),
                     [](const RaycastHit& a, const RaycastHit& b) { return a.distance < b.distance; });
    // A member of a local is not moved implicitly on return, so without std::move the vector would
    // be copied.
    return std::move(cb.hits);
}

// Tests a temporary sphere against the world without adding it there. The result follows the order
// of first contact, not distance. A radius of zero or less gives an empty list with no log entry.
std::vector<Collider*> PhysicsWorld::overlapSphere(const Vec3& centre, float radius, int layerMask) {
    profile::Scope timed(profile::Queries);
    if (!isFinite(centre) || !std::isfinite(radius)) {
        log::error("A sphere overlap with a value that is not finite was refused.");
        return {};
    }
    if (radius <= 0) return {};
    impl_->syncForQuery();
    // Declared before the probe, which keeps just a pointer to it, so the shape outlives its user.
    btSphereShape sphere(radius);
    btCollisionObject probe;
    probe.setCollisionShape(&sphere);
    probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), toBt(centre)));
    OverlapCallback cb;
    cb.probe = &probe;
    cb.mask = layerMask;
    impl_->world->contactTest(&probe, cb);
    return std::move(cb.found);
}

// Appends to `out` without clearing it, so indices are offset by the vertices already there. Boxes
// and meshes become triangles, spheres and capsules become boxes, and terrain goes out as height
// fields.
void PhysicsWorld::collectStaticGeometry(StaticGeometry& out, int layerMask) {
    impl_->sync(); // the navigation is baked from every shape as its fields stand
    auto addBox = [&](const btTransform& t, const btVector3& half) {
        const int base = static_cast<int>(out.vertices.size());
        for (int i = 0; i < 8; ++i) {
            // The low three bits of i choose the signs of x, y and z: corner 5 (binary 101) is +x,
            // -y, +z. The face table depends on this numbering.
            const btVector3 p((i & 1) ? half.x() : -half.x(), (i & 2) ? half.y() : -half.y(), (i & 4) ? half.z() : -half.z());
            out.vertices.push_back(fromBt(t * p));
        }
        // Two triangles per face, wound counter-clockwise seen from outside.
        static const int faces[12][3] = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6}, {0, 1, 4}, {1, 5, 4},
                                         {2, 6, 3}, {3, 6, 7}, {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};
        for (const auto& f : faces)
            for (int k : f) out.indices.push_back(base + k);
    };
    for (auto& cp : impl_->colliders) {
        ColliderRecord& c = *cp;
        Collider& col = *c.component;
        // Colliders owned by a body can move and triggers block nothing, so neither counts as
        // static. The shape and world checks also guard the uses of `c.shape` and `c.object`
        // below.
        if (c.owner || col.Is_Trigger || !c.shape || !c.objectInWorld || !inMask(col, layerMask)) continue;
        const btTransform t = c.object->getWorldTransform();
        switch (col.shape()) {
        case Collider::Shape::Box:
            // Bullet keeps a box's half extents reduced by its collision margin; this call gives
            // the full outer size.
            addBox(t, static_cast<btBoxShape*>(c.shape.get())->getHalfExtentsWithMargin());
            break;
        case Collider::Shape::Sphere:
        case Collider::Shape::Capsule: {
            btVector3 lo, hi;
            // The bounds are taken in the shape's own space and then transformed, so the box turns
            // with the collider. Bounds from (-1, 0, -1) to (1, 4, 1) give centre (0, 2, 0) and
            // half size (1, 2, 1).
            c.shape->getAabb(btTransform::getIdentity(), lo, hi);
            addBox(t * btTransform(btQuaternion::getIdentity(), (lo + hi) * 0.5f), (hi - lo) * 0.5f);
            break;
        }
        case Collider::Shape::Mesh: {
            const auto& m = static_cast<MeshCollider&>(col);
            const int base = static_cast<int>(out.vertices.size());
            // The store is flat, three numbers to a vertex: 9 entries make 3 vertices.
            const size_t n = c.vertexStore.size() / 3;
            for (size_t i = 0; i < n; ++i)
                out.vertices.push_back(fromBt(t * btVector3(c.vertexStore[3 * i], c.vertexStore[3 * i + 1], c.vertexStore[3 * i + 2])));
            // Triangles are used as they stand only for a mesh that is not convex; a convex one is
            // given by the bounds of its hull.
            if (!c.indexStore.empty() && !m.Convex) {
                for (int i : c.indexStore) out.indices.push_back(base + i);
            } else if (auto* hull = dynamic_cast<btConvexHullShape*>(c.shape.get())) {
                // A convex mesh without triangles: a fan over its hull is no good, so give its bounds.
                out.vertices.resize(static_cast<size_t>(base));
                // The mesh's own vertices have just been dropped, so the box's corners start at
                // `base` again.
                btVector3 lo, hi;
                hull->getAabb(btTransform::getIdentity(), lo, hi);
                addBox(t * btTransform(btQuaternion::getIdentity(), (lo + hi) * 0.5f), (hi - lo) * 0.5f);
            }
            break;
        }
        case Collider::Shape::Terrain: {
            const auto& tc = static_cast<TerrainCollider&>(col);
            StaticGeometry::HeightField f;
            f.origin = col.transform().position() + col.Center;
            f.columns = tc.Columns;
            f.rows = tc.Rows;
            // Columns counts samples, not cells: 5 columns over a width of 8 leave 4 cells of 2.
            // This needs at least two columns, and likewise two rows below.
            f.cellX = tc.Size.x / static_cast<float>(tc.Columns - 1);
            f.cellZ = tc.Size.z / static_cast<float>(tc.Rows - 1);
            f.heights = c.heightStore;
            out.heightFields.push_back(std::move(f));
            break;
        }
        }
    }
}

} // namespace platform
