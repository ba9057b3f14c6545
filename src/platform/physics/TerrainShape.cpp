#include "platform/physics/TerrainShape.h"

#include <BulletCollision/CollisionDispatch/btConvexConcaveCollisionAlgorithm.h>
#include <LinearMath/btAabbUtil2.h>

#include <algorithm>
#include <typeinfo>

namespace platform::physics_detail {

TerrainShape::TerrainShape(int columns, int rows, const float* heights, btScalar minHeight,
                           btScalar maxHeight)
    : btHeightfieldTerrainShape(columns, rows, heights, minHeight, maxHeight, 1, false) {
    makeVertices();
}

void TerrainShape::setLocalScaling(const btVector3& scaling) {
    btHeightfieldTerrainShape::setLocalScaling(scaling);
    makeVertices();
}

bool TerrainShape::ownWalk() const {
    return m_upAxis == 1 && !m_flipQuadEdges && !m_useDiamondSubdivision && !m_useZigzagSubdivision &&
           !m_flipTriangleWinding && m_heightDataType == PHY_FLOAT;
}

void TerrainShape::makeVertices() {
    // The backend's own vertex routine, so that every byte (the unused fourth lane too) is its own.
    vertices_.resize(static_cast<size_t>(m_heightStickWidth) * static_cast<size_t>(m_heightStickLength));
    for (int y = 0; y < m_heightStickLength; ++y)
        for (int x = 0; x < m_heightStickWidth; ++x)
            getVertex(x, y, vertices_[static_cast<size_t>(y) * static_cast<size_t>(m_heightStickWidth) + x]);
}

void TerrainShape::processAllTriangles(btTriangleCallback* callback, const btVector3& aabbMin,
                                       const btVector3& aabbMax) const {
    if (!ownWalk()) {
        btHeightfieldTerrainShape::processAllTriangles(callback, aabbMin, aabbMax);
        return;
    }
    // The cells under the box, found as the backend finds them: the box in unscaled cells from the
    // field's corner, rounded outwards and widened by one cell each way, then clamped to the field.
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

    // The backend's convex-on-concave callback returns at once for a triangle whose box misses the
    // one it holds; those are not handed to it. Any other callback gets every triangle the backend
    // would hand out.
    const btConvexTriangleCallback* convex = typeid(*callback) == typeid(btConvexTriangleCallback)
                                                 ? static_cast<const btConvexTriangleCallback*>(callback)
                                                 : nullptr;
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
                if (!convex || TestTriangleAgainstAabb2(triangle, convex->getAabbMin(), convex->getAabbMax()))
                    callback->processTriangle(triangle, 2 * x, j);
            }
            if (!(std::min(min3, h3) > upMax || std::max(max3, h3) < upMin)) {
                btVector3 triangle[3] = {row[x + 1], next[x], next[x + 1]};
                if (!convex || TestTriangleAgainstAabb2(triangle, convex->getAabbMin(), convex->getAabbMax()))
                    callback->processTriangle(triangle, 2 * x + 1, j);
            }
        }
    }
}

} // namespace platform::physics_detail
