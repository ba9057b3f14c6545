#pragma once
// The height-field ground's shape: the backend's own, with a quicker walk over the triangles under a
// box. Used by the physics .cpp files and their tests only.

#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>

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

private:
    void makeVertices();

    std::vector<btVector3> vertices_; // getVertex(x, y) at y * m_heightStickWidth + x
};

} // namespace platform::physics_detail
