#pragma once
// The height-field ground's shape: the backend's own, with a quicker walk over the triangles under a
// box, and the search for a sphere on it. Used by the physics .cpp files and their tests only.

#include <BulletCollision/CollisionDispatch/btActivatingCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCollisionCreateFunc.h>
#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <BulletCollision/CollisionDispatch/btConvexConcaveCollisionAlgorithm.h>
#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>

#include <algorithm>
#include <vector>

namespace platform::physics_detail {

/// Hands out the same triangles as the backend's height field, in the same order and with the same
/// vertex bytes, but from vertices worked out once (the backend's walk makes every vertex again
/// with a virtual call and two switches, for each of the up to six triangles that share it). For the
/// backend's convex-on-concave search it also leaves out the triangles whose box misses the
/// convex shape's box: that callback tests this first and does nothing else for them.
///
/// Only the layout the game makes is walked here (heights in floats, y up, the backend's default
/// split of each cell); any other setting goes to the backend's walk.
class TerrainShape final : public btHeightfieldTerrainShape {
public:
    /// As the backend's float constructor, y up, cells not flipped. `heights` must outlive the shape.
    TerrainShape(int columns, int rows, const float* heights, btScalar minHeight, btScalar maxHeight);

    void setLocalScaling(const btVector3& scaling) override;
    void processAllTriangles(btTriangleCallback* callback, const btVector3& aabbMin,
                             const btVector3& aabbMax) const override;

    /// Whether this shape's walk is taken (the shape's settings are the ones it covers).
    bool ownWalk() const;

    /// Calls `f(triangle, partId, triangleIndex)` for each triangle the backend's walk would hand
    /// out for the box, in its order (`ownWalk()` must hold).
    template <class F> void forEachTriangle(const btVector3& aabbMin, const btVector3& aabbMax, F&& f) const {
        // The cells under the box, found as the backend finds them: the box in unscaled cells from
        // the field's corner, rounded outwards and widened by one cell each way, then clamped.
        const btVector3 inverse(1.f / m_localScaling[0], 1.f / m_localScaling[1], 1.f / m_localScaling[2]);
        btVector3 localMin = aabbMin * inverse;
        btVector3 localMax = aabbMax * inverse;
        localMin += m_localOrigin;
        localMax += m_localOrigin;
        int lo[3], hi[3];
        quantizeWithClamp(lo, localMin, 0);
        quantizeWithClamp(hi, localMax, 1);
        const int startX = std::max(0, lo[0] - 1), endX = std::min(m_heightStickWidth - 1, hi[0] + 1);
        const int startJ = std::max(0, lo[2] - 1), endJ = std::min(m_heightStickLength - 1, hi[2] + 1);
        const btScalar upMin = aabbMin[1], upMax = aabbMax[1];
        const size_t width = static_cast<size_t>(m_heightStickWidth);
        for (int j = startJ; j < endJ; ++j) {
            const btVector3* row = &vertices_[static_cast<size_t>(j) * width];
            const btVector3* next = row + width;
            for (int x = startX; x < endX; ++x) {
                // Each cell is split from (x, j + 1) to (x + 1, j). The backend skips a triangle whose
                // heights miss the box's; for the second it takes the heights of the whole cell.
                const btScalar h0 = row[x].y(), h1 = next[x].y(), h2 = row[x + 1].y(), h3 = next[x + 1].y();
                const btScalar min3 = std::min(std::min(h0, h1), h2), max3 = std::max(std::max(h0, h1), h2);
                if (!(min3 > upMax || max3 < upMin)) {
                    btVector3 triangle[3] = {row[x], next[x], row[x + 1]};
                    f(triangle, 2 * x, j);
                }
                if (!(std::min(min3, h3) > upMax || std::max(max3, h3) < upMin)) {
                    btVector3 triangle[3] = {row[x + 1], next[x], next[x + 1]};
                    f(triangle, 2 * x + 1, j);
                }
            }
        }
    }

private:
    void makeVertices();

    std::vector<btVector3> vertices_; // getVertex(x, y) at y * m_heightStickWidth + x
};

/// The backend's quick test, made before a triangle's own search, of whether a sphere may touch a
/// triangle of a concave shape: the sphere's farthest points along the triangle's normal, both
/// ways, against the triangle's plane. The figures that stay the same over one search (the
/// inverse of the sphere's turn, the threshold) are worked out once.
class SphereTriangleCull {
public:
    SphereTriangleCull(const btSphereShape& sphere, const btTransform& spherePose,
                       const btTransform& fieldPose, btScalar threshold);
    /// False where the backend's test leaves the triangle (in the field's own frame) out.
    bool mayTouch(const btVector3* triangle) const;

private:
    const btSphereShape& sphere_;
    const btTransform& spherePose_;
    const btTransform& fieldPose_;
    btMatrix3x3 inverse_;
    btScalar threshold_;
};

/// A sphere on a `TerrainShape`: the backend's convex-on-concave search (its callback makes, keeps and
/// frees the manifold and finds the sphere's box as before), but each triangle's test is made here
/// in the backend's order and arithmetic: its quick test, then its sphere-triangle test straight
/// into the manifold, without making and freeing an algorithm and a dispatch for every triangle.
/// The contacts come out the same to the bit. Searches for closest points (a distance threshold
/// above 0) take the backend's callback for each triangle.
class TerrainSphereAlgorithm final : public btActivatingCollisionAlgorithm {
public:
    TerrainSphereAlgorithm(const btCollisionAlgorithmConstructionInfo& ci,
                           const btCollisionObjectWrapper* body0, const btCollisionObjectWrapper* body1,
                           bool swapped);

    void processCollision(const btCollisionObjectWrapper* body0, const btCollisionObjectWrapper* body1,
                          const btDispatcherInfo& info, btManifoldResult* out) override;
    /// The step is discrete: the world never asks a pair for its time of impact.
    btScalar calculateTimeOfImpact(btCollisionObject*, btCollisionObject*, const btDispatcherInfo&,
                                   btManifoldResult*) override {
        return btScalar(1.);
    }
    void getAllContactManifolds(btManifoldArray& manifolds) override;

    /// Makes this algorithm for a sphere on a `TerrainShape` whose walk is this one's, the backend's
    /// convex-on-concave algorithm for any other pair it is asked for.
    struct CreateFunc : btCollisionAlgorithmCreateFunc {
        explicit CreateFunc(bool swapped) { m_swapped = swapped; }
        btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci,
                                                       const btCollisionObjectWrapper* body0,
                                                       const btCollisionObjectWrapper* body1) override;
    };

private:
    btConvexTriangleCallback callback_;
    bool swapped_;
};

/// Has `dispatcher` search spheres on the game's height field with `TerrainSphereAlgorithm`.
void useTerrainSphereSearch(btCollisionDispatcher& dispatcher);

} // namespace platform::physics_detail
