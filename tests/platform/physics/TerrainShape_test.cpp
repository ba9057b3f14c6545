// The ground's own height-field shape against the backend's, on random fields, boxes, shapes and
// poses: the same triangles in the same order with the same bytes, and the same contacts to the bit.

#include "platform/physics/TerrainShape.h"

#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionShapes/btTriangleShape.h>
#include <LinearMath/btAabbUtil2.h>
#include <btBulletCollisionCommon.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

using platform::physics_detail::SphereTriangleCull;
using platform::physics_detail::TerrainShape;

namespace {

/// Heights of a random field: smooth rolls, flat runs (whole cells at one height, the ground's
/// usual case), steep steps and spikes, so that boxes meet flat and steep cells alike.
std::vector<float> randomHeights(std::mt19937& rng, int columns, int rows) {
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    std::vector<float> h(static_cast<size_t>(columns) * static_cast<size_t>(rows));
    // A seeded generator makes each field repeatable: the same draws in the same order give the
    // same heights. The scale runs from 0.2 to 6.2, the flat height from -1 to 1.
    const float scale = 0.2f + 6.0f * u(rng), flat = u(rng) * 2.0f - 1.0f;
    // The flat run is a corner patch starting at column 0, row 0. With 10 columns and a draw of
    // 0.35, columns 0 to 2 are flat; if either count comes out 0, the field has no patch.
    const int flatColumns = static_cast<int>(u(rng) * columns), flatRows = static_cast<int>(u(rng) * rows);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x) {
            float v = scale * std::sin(0.9f * x + 0.3f * u(rng)) * std::cos(0.6f * y);
            // The patch wins over spikes, so its cells stay exactly level. Elsewhere about one
            // point in ten is raised by up to four times the scale.
            if (x < flatColumns && y < flatRows)
                v = flat;
            else if (u(rng) < 0.1f)
                v += scale * 4.0f * u(rng);
            // Row by row, x fastest, the layout the height-field shapes read: with 5 columns, the
            // point x = 2, y = 1 is element 7.
            h[static_cast<size_t>(y) * columns + x] = v;
        }
    return h;
}

// One random field given to both shapes. The backend's shape reads the heights through the pointer
// instead of copying them, so the vector is declared first: it is filled before the shapes are
// built and destroyed after them.
struct Field {
    std::vector<float> heights;
    std::unique_ptr<btHeightfieldTerrainShape> backend;
    std::unique_ptr<TerrainShape> own;
    btVector3 half; // half the field's extent, scaled

    Field(std::mt19937& rng, int columns, int rows) : heights(randomHeights(rng, columns, rows)) {
        std::uniform_real_distribution<float> u(0.0f, 1.0f);
        float lo = heights[0], hi = heights[0];
        for (float v : heights)
            lo = std::min(lo, v), hi = std::max(hi, v);
        // A wholly flat field would have no height range at all. Widening it to 1e-4 keeps hi
        // above lo and half.y() above zero, so the boxes and positions scaled by it still spread
        // vertically.
        if (hi - lo < 1e-4f) hi = lo + 1e-4f;
        // The 1 makes y the up axis, and false leaves the cells' diagonals unflipped. The backend
        // centres the field vertically between lo and hi, so both shapes must be given the same
        // pair or their triangles would sit at different heights.
        backend =
            std::make_unique<btHeightfieldTerrainShape>(columns, rows, heights.data(), lo, hi, 1, false);
        own = std::make_unique<TerrainShape>(columns, rows, heights.data(), lo, hi);
        // Drawn once and set on both shapes. One field in five keeps a height scale of exactly 1.
        const btVector3 scaling(0.3f + 6.0f * u(rng), u(rng) < 0.2f ? 1.0f : 0.5f + u(rng),
                                0.3f + 6.0f * u(rng));
        backend->setLocalScaling(scaling);
        own->setLocalScaling(scaling);
        // The extent counts cells, not points: 5 columns scaled by 2 span 4 cells, 8 units, so
        // half.x() is 4.
        half = btVector3(0.5f * (columns - 1) * scaling.x(), 0.5f * (hi - lo) * scaling.y(),
                         0.5f * (rows - 1) * scaling.z());
    }
};

/// Every triangle handed out, as bytes.
struct Recorder : btTriangleCallback {
    std::vector<unsigned char> bytes;
    int count = 0;
    void processTriangle(btVector3* triangle, int partId, int triangleIndex) override {
        // The three corners are copied during the call as whole vectors, unused fourth lane
        // included, so that lane has to match too. In single precision a triangle adds 48 bytes of
        // corners and 8 of ids.
        const auto* p = reinterpret_cast<const unsigned char*>(triangle);
        bytes.insert(bytes.end(), p, p + 3 * sizeof(btVector3));
        const int ids[2] = {partId, triangleIndex};
        const auto* q = reinterpret_cast<const unsigned char*>(ids);
        bytes.insert(bytes.end(), q, q + sizeof(ids));
        ++count;
    }
};

} // namespace

// Runs the same box through both shapes and compares the recordings. Since bytes are appended as
// triangles arrive, a right set in a wrong order fails as well.
TEST(TerrainShape, HandsOutTheBackendsTrianglesForAnyBox) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    // Both ends are included; 2 points a side is the smallest field, a single cell.
    std::uniform_int_distribution<int> sides(2, 14);
    int triangles = 0, empty = 0;
    for (int f = 0; f < 60; ++f) {
        Field field(rng, sides(rng), sides(rng));
        ASSERT_TRUE(field.own->ownWalk());
        for (int b = 0; b < 300; ++b) {
            // Boxes inside, across the edges and wholly outside the field, above and below it, from
            // a point up to wider than the field; some with corners on the grid's lines.
            btVector3 centre =
                field.half * btVector3(2.6f * u(rng) - 1.3f, 3.0f * u(rng) - 1.5f, 2.6f * u(rng) - 1.3f);
            // This is half the box's size. Most boxes reach at most 0.3 of the field's half
            // extent; the rest reach up to twice it and can swallow the whole field.
            btVector3 size = field.half * btVector3(u(rng), u(rng), u(rng)) * (u(rng) < 0.7f ? 0.3f : 2.0f);
            if (u(rng) < 0.1f) size.setZero();
            btVector3 lo = centre - size, hi = centre + size;
            if (u(rng) < 0.2f) {
                const btVector3& s = field.own->getLocalScaling();
                // Rounding lo down and hi up only ever grows the box, so lo stays below hi. With a
                // scale of 1.5, a lo.x() of 3.7 becomes 3.0. The field is centred on its origin,
                // so such multiples are grid lines for an odd number of points and cell middles
                // for an even one.
                lo.setX(std::floor(lo.x() / s.x()) * s.x());
                hi.setZ(std::ceil(hi.z() / s.z()) * s.z());
            }
            Recorder backend, own;
            field.backend->processAllTriangles(&backend, lo, hi);
            field.own->processAllTriangles(&own, lo, hi);
            // The count goes first for a readable message; the bytes are compared inside
            // ASSERT_TRUE so that a failure doesn't print both buffers.
            ASSERT_EQ(own.count, backend.count) << "field " << f << " box " << b;
            ASSERT_TRUE(own.bytes == backend.bytes) << "field " << f << " box " << b;
            triangles += backend.count;
            empty += backend.count == 0;
        }
    }
    // Guards against an empty success: of the 18000 boxes, enough must meet triangles and enough
    // must meet none.
    EXPECT_GT(triangles, 100000);
    EXPECT_GT(empty, 1000);
}

namespace {

/// One shape on one of the two fields, searched for contacts as the world does: one algorithm for
/// the pair, kept from step to step, and its manifolds.
struct Search {
    // The dispatcher keeps a pointer to the configuration, so the configuration has to be declared
    // before it and outlive it.
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btCollisionObject ground, body;
    // Null until the first step, which must therefore come before points().
    btCollisionAlgorithm* algorithm = nullptr;
    bool groundFirst;

    /// `own`: with the game's search for a sphere on the field, as the world's dispatcher has it.
    Search(btCollisionShape* field, btCollisionShape* shape, const btTransform& groundPose, bool groundFirst,
           bool own)
        : groundFirst(groundFirst) {
        // Has to happen before the first step, because the algorithm is looked up just once and
        // then kept.
        if (own) platform::physics_detail::useTerrainSphereSearch(dispatcher);
        ground.setCollisionShape(field);
        ground.setWorldTransform(groundPose);
        body.setCollisionShape(shape);
    }
    ~Search() {
        if (algorithm) {
            // The algorithm lives in memory handed out by the dispatcher, so it is destroyed by
            // hand and its memory given back there, not deleted. This runs in the destructor's
            // body, while the dispatcher still exists.
            algorithm->~btCollisionAlgorithm();
            dispatcher.freeCollisionAlgorithm(algorithm);
        }
    }

    void step(const btTransform& pose) {
        body.setWorldTransform(pose);
        // The wrappers last for one step only and carry the current poses; what persists between
        // steps is the algorithm with its manifolds. The -1 values say that neither shape is a
        // part of a larger one.
        btCollisionObjectWrapper g(nullptr, ground.getCollisionShape(), &ground, ground.getWorldTransform(),
                                   -1, -1);
        btCollisionObjectWrapper s(nullptr, body.getCollisionShape(), &body, body.getWorldTransform(), -1,
                                   -1);
        const btCollisionObjectWrapper* a = groundFirst ? &g : &s;
        const btCollisionObjectWrapper* b = groundFirst ? &s : &g;
        // The algorithm is chosen for this order of shape types, so later steps must pass the pair
        // in the same order; groundFirst stays fixed for that reason. With no manifold given, the
        // algorithm provides its own.
        if (!algorithm) algorithm = dispatcher.findAlgorithm(a, b, nullptr, BT_CONTACT_POINT_ALGORITHMS);
        btManifoldResult result(a, b);
        btDispatcherInfo info;
        algorithm->processCollision(a, b, info, &result);
    }

    /// The manifolds' points, field by field (the vectors' three used lanes).
    std::vector<unsigned char> points(int& count) {
        btManifoldArray manifolds;
        algorithm->getAllContactManifolds(manifolds);
        std::vector<unsigned char> out;
        auto put = [&out](const void* p, size_t n) {
            const auto* c = static_cast<const unsigned char*>(p);
            out.insert(out.end(), c, c + n);
        };
        for (int m = 0; m < manifolds.size(); ++m) {
            const btPersistentManifold* manifold = manifolds[m];
            const int n = manifold->getNumContacts();
            // The count of each manifold goes in ahead of its points, so two manifolds of 2 points
            // don't compare equal to one of 4.
            put(&n, sizeof(n));
            // Added to, not reset: the caller starts it at zero.
            count += n;
            for (int i = 0; i < n; ++i) {
                const btManifoldPoint& p = manifold->getContactPoint(i);
                for (const btVector3* v :
                     {&p.m_localPointA, &p.m_localPointB, &p.m_positionWorldOnA, &p.m_positionWorldOnB,
                      &p.m_normalWorldOnB, &p.m_lateralFrictionDir1, &p.m_lateralFrictionDir2})
                    put(v, 3 * sizeof(btScalar));
                // Values are picked out one by one because a raw copy of the point would also take
                // in padding and pointers, which may differ between two equal searches.
                for (btScalar x : {p.m_distance1, p.m_combinedFriction, p.m_combinedRollingFriction,
                                   p.m_combinedSpinningFriction, p.m_combinedRestitution, p.m_appliedImpulse})
                    put(&x, sizeof(x));
                // The lifetime counts the refreshes a point has survived, so a point dropped and
                // found anew differs from one that was kept, even at the same place.
                for (int x :
                     {p.m_partId0, p.m_partId1, p.m_index0, p.m_index1, p.m_lifeTime, p.m_contactPointFlags})
                    put(&x, sizeof(x));
            }
        }
        return out;
    }
};

// A compound doesn't own its children, so they are put in `parts`, which must outlive the returned
// shape. The other kinds leave `parts` alone.
std::unique_ptr<btCollisionShape> randomShape(std::mt19937& rng, int kind,
                                              std::vector<std::unique_ptr<btCollisionShape>>& parts) {
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    const float r = 0.15f + 1.2f * u(rng);
    switch (kind) {
    case 0:
        return std::make_unique<btSphereShape>(r);
    case 1:
        return std::make_unique<btBoxShape>(btVector3(r, 0.2f + u(rng), 0.2f + 2.0f * u(rng)));
    case 2:
        // The second value is the distance between the cap centres; the whole capsule is 2r
        // taller.
        return std::make_unique<btCapsuleShape>(r, 0.2f + 2.0f * u(rng));
    case 3:
        return std::make_unique<btCylinderShape>(btVector3(r, 0.2f + u(rng), r));
    case 4: {
        auto hull = std::make_unique<btConvexHullShape>();
        // Only the last of the 12 points asks for the hull's bounds to be recomputed; without that
        // they would not cover the points.
        for (int i = 0; i < 12; ++i)
            hull->addPoint(btVector3(2 * u(rng) - 1, 2 * u(rng) - 1, 2 * u(rng) - 1) * r * 1.5f, i == 11);
        return hull;
    }
    default: { // a hull's box and a wheel, as a tank's compound
        auto compound = std::make_unique<btCompoundShape>();
        parts.push_back(std::make_unique<btBoxShape>(btVector3(1.2f, 0.4f, 2.0f)));
        parts.push_back(std::make_unique<btSphereShape>(r));
        btTransform t = btTransform::getIdentity();
        // The children sit on the heap, so these pointers stay good even when the vector of owners
        // grows.
        compound->addChildShape(t, parts[parts.size() - 2].get());
        t.setOrigin(btVector3(1.0f, -0.5f, 1.2f));
        compound->addChildShape(t, parts.back().get());
        return compound;
    }
    }
}

} // namespace

// Takes the same body along the same path over both shapes and compares the manifolds after each
// step, so a difference in how points are kept shows up as well as one in how they are found.
TEST(TerrainShape, ContactsComeOutAsOnTheBackendsShapeToTheBit) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    std::uniform_int_distribution<int> sides(2, 12);
    int contacts[6] = {};
    for (int trial = 0; trial < 600; ++trial) {
        Field field(rng, sides(rng), sides(rng));
        const int kind = trial % 6;
        // Declared before the shape so that it is destroyed after it, as the compound's children
        // must be.
        std::vector<std::unique_ptr<btCollisionShape>> parts;
        std::unique_ptr<btCollisionShape> shape = randomShape(rng, kind, parts);
        btTransform groundPose(btQuaternion(btVector3(0, 1, 0), u(rng) < 0.5f ? 0.0f : 6.0f * u(rng)),
                               btVector3(20 * u(rng) - 10, 4 * u(rng) - 2, 20 * u(rng) - 10));
        // The kinds repeat every 6 trials and the order flips every 6, so each kind meets both
        // orders: trial 3 is a cylinder with the body first, trial 9 a cylinder with the ground
        // first.
        const bool groundFirst = trial % 12 >= 6;
        Search backend(field.backend.get(), shape.get(), groundPose, groundFirst, false);
        Search own(field.own.get(), shape.get(), groundPose, groundFirst, true);

        // From a point over (or past the edge of) the field at about its height, drifting and
        // turning a little each step, so that the manifold keeps, refreshes and drops points.
        btVector3 at =
            field.half * btVector3(2.4f * u(rng) - 1.2f, 2.0f * u(rng) - 1.0f, 2.4f * u(rng) - 1.2f);
        // The drift never rises: the body sinks by up to 0.1 a step, slowly enough for contacts to
        // carry over from one step to the next.
        const btVector3 drift(0.3f * u(rng) - 0.15f, -0.1f * u(rng), 0.3f * u(rng) - 0.15f);
        btQuaternion turn(btVector3(u(rng) - 0.5f, u(rng) - 0.5f, u(rng) - 0.5f).normalized(), 6.0f * u(rng));
        const btQuaternion spin(btVector3(u(rng) - 0.5f, u(rng) - 0.5f, u(rng) - 0.5f).normalized(),
                                0.05f * u(rng));
        for (int s = 0; s < 12; ++s) {
            // Position and turn are kept in the field's frame and moved into the world here, so a
            // turned or shifted ground changes the pose but not the path over the field.
            const btTransform pose = groundPose * btTransform(turn, at);
            backend.step(pose);
            own.step(pose);
            int n = 0, m = 0;
            const std::vector<unsigned char> a = backend.points(n), b = own.points(m);
            ASSERT_EQ(m, n) << "trial " << trial << " step " << s << " shape " << kind;
            ASSERT_TRUE(a == b) << "trial " << trial << " step " << s << " shape " << kind;
            contacts[kind] += n;
            at += drift;
            turn = spin * turn;
        }
    }
    // Each kind has 100 trials of 12 steps; the floor keeps a kind that hardly touches the ground
    // from passing unnoticed.
    for (int kind = 0; kind < 6; ++kind)
        EXPECT_GT(contacts[kind], 300) << "shape " << kind;
}

namespace {

/// Tells whether the backend's callback went past its quick test to a triangle's own search.
struct SpyDispatcher : btCollisionDispatcher {
    using btCollisionDispatcher::btCollisionDispatcher;
    // An algorithm that finds nothing: the callback can run it to the end, and only the request
    // for it matters.
    struct Nothing : btCollisionAlgorithm {
        using btCollisionAlgorithm::btCollisionAlgorithm;
        void processCollision(const btCollisionObjectWrapper*, const btCollisionObjectWrapper*,
                              const btDispatcherInfo&, btManifoldResult*) override {}
        btScalar calculateTimeOfImpact(btCollisionObject*, btCollisionObject*, const btDispatcherInfo&,
                                       btManifoldResult*) override {
            return 1;
        }
        void getAllContactManifolds(btManifoldArray&) override {}
    };
    int searched = 0;
    btCollisionAlgorithm* findAlgorithm(const btCollisionObjectWrapper*, const btCollisionObjectWrapper*,
                                        btPersistentManifold*, ebtDispatcherQueryType) override {
        // The callback asks for an algorithm only once a triangle has passed its quick test, so
        // this count tells whether it did.
        ++searched;
        btCollisionAlgorithmConstructionInfo ci(this, 0);
        // The callback calls the destructor itself and returns the memory through
        // freeCollisionAlgorithm, so allocation and construction are kept apart, and the plain
        // operator delete there must match this operator new.
        return new (::operator new(sizeof(Nothing))) Nothing(ci);
    }
    void freeCollisionAlgorithm(void* p) override { ::operator delete(p); }
};

} // namespace

TEST(TerrainShape, SpheresQuickTestLeavesOutWhatTheBackendsLeavesOut) {
    // Triangles in every direction around a sphere, their planes from well inside it to well past
    // the threshold, and many within a few millionths of the threshold, where only the same
    // arithmetic in the same order gives the same answer.
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    btDefaultCollisionConfiguration config;
    SpyDispatcher spy(&config);
    int kept = 0, left = 0, nearKept = 0, nearLeft = 0;
    for (int trial = 0; trial < 4000; ++trial) {
        btSphereShape sphere(0.1f + 1.5f * u(rng));
        btTriangleShape fieldShape(btVector3(0, 0, 0), btVector3(1, 0, 0),
                                   btVector3(0, 0, 1)); // only a concave stand-in
        btCollisionObject sphereObject, fieldObject;
        const btTransform fieldPose(
            btQuaternion(btVector3(u(rng) - 0.5f, u(rng) - 0.5f, u(rng) - 0.5f).normalized(),
                         u(rng) < 0.5f ? 0.0f : 6.0f * u(rng)),
            btVector3(200 * u(rng) - 100, 20 * u(rng) - 10, 200 * u(rng) - 100));
        const btTransform spherePose(
            btQuaternion(btVector3(u(rng) - 0.5f, u(rng) - 0.5f, u(rng) - 0.5f).normalized(), 6.0f * u(rng)),
            btVector3(200 * u(rng) - 100, 20 * u(rng) - 10, 200 * u(rng) - 100));
        sphereObject.setCollisionShape(&sphere);
        sphereObject.setWorldTransform(spherePose);
        fieldObject.setCollisionShape(&fieldShape);
        fieldObject.setWorldTransform(fieldPose);
        btCollisionObjectWrapper sphereWrap(nullptr, &sphere, &sphereObject, spherePose, -1, -1);
        btCollisionObjectWrapper fieldWrap(nullptr, &fieldShape, &fieldObject, fieldPose, -1, -1);
        // The callback takes its manifold from the dispatcher and gives it back when destroyed, so
        // the spy has to outlive it. The sphere comes first in the pair, hence false for swapped.
        btConvexTriangleCallback callback(&spy, &sphereWrap, &fieldWrap, false);
        btManifoldResult result(&sphereWrap, &fieldWrap);
        btDispatcherInfo info;
        // Must come before any triangle: it works out the sphere's box in the field's frame,
        // widened by the 0.04 margin, which the box test below reads.
        callback.setTimeStepAndCounters(0.04f, info, &sphereWrap, &fieldWrap, &result);
        // Read from the callback's own manifold, so that both sides of the comparison use the same
        // threshold.
        const btScalar threshold = callback.m_manifoldPtr->getContactBreakingThreshold();
        const SphereTriangleCull cull(sphere, spherePose, fieldPose, threshold);

        const btVector3 centre = fieldPose.invXform(spherePose.getOrigin()); // in the field's frame
        for (int t = 0; t < 40; ++t) {
            const btVector3 normal = btVector3(u(rng) - 0.5f, u(rng) - 0.5f, u(rng) - 0.5f).normalized();
            const bool near = t % 2 == 0;
            // Near triangles lie within 2e-5 of radius plus threshold: for 1 and 0.02, between
            // 1.01998 and 1.02002. The others range from -1 to 2 times that sum, a negative gap
            // putting the plane on the other side of the centre.
            const btScalar gap = near ? sphere.getRadius() + threshold + (u(rng) - 0.5f) * 4e-5f
                                      : (3.0f * u(rng) - 1.0f) * (sphere.getRadius() + threshold);
            const btVector3 foot = centre - normal * gap;
            btVector3 a, b;
            // Gives two unit axes within the plane. All corners are the foot plus a mix of these,
            // so the plane's distance from the centre stays the chosen gap, up to rounding.
            btPlaneSpace1(normal, a, b);
            const btScalar size = 0.05f + 3.0f * u(rng);
            btVector3 triangle[3] = {foot + (a * (u(rng) - 0.2f) + b * (u(rng) - 0.5f)) * size,
                                     foot + (a * (u(rng) - 1.0f) + b * (u(rng) - 0.5f)) * size,
                                     foot + (b * u(rng) + a * (u(rng) - 0.5f)) * size};
            // Swapping two corners reverses the winding and so the computed normal, while the
            // plane stays the same; both directions get tried.
            if (u(rng) < 0.5f) std::swap(triangle[1], triangle[2]);
            // The callback drops triangles outside its box before the plane is looked at. Skipping
            // them here leaves the plane test as the one thing compared.
            if (!TestTriangleAgainstAabb2(triangle, callback.getAabbMin(), callback.getAabbMax())) continue;
            const int before = spy.searched;
            callback.processTriangle(triangle, 0, t);
            const bool backend = spy.searched > before;
            ASSERT_EQ(cull.mayTouch(triangle), backend) << "trial " << trial << " triangle " << t;
            (backend ? kept : left) += 1;
            if (near) (backend ? nearKept : nearLeft) += 1;
        }
        // Drops the callback's pointers to the wrappers, which belong to this trial alone.
        callback.clearWrapperData();
    }
    // Both answers must turn up often, overall and close to the threshold; otherwise a test that
    // always said the same could pass.
    EXPECT_GT(kept, 10000);
    EXPECT_GT(left, 10000);
    EXPECT_GT(nearKept, 3000);
    EXPECT_GT(nearLeft, 3000);
}
