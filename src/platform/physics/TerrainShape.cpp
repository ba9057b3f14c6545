/*
 * Speeds up collision with height-field ground by keeping its vertices ready-made and testing
 * spheres against its triangles directly. The shape fills its vertex store when built or rescaled,
 * and its own walk reads positions from there. For a sphere pair, the create function picks the
 * algorithm once; each step then takes the sphere's box, walks the cells under it, drops triangles
 * by box and by plane, and lets the detector add contacts to the pair's manifold. A dispatcher
 * takes this route only after useTerrainSphereSearch.
 */
#include "platform/physics/TerrainShape.h"

#include <BulletCollision/CollisionDispatch/SphereTriangleDetector.h>
#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionDispatch/btManifoldResult.h>
#include <BulletCollision/CollisionShapes/btTriangleShape.h>
#include <LinearMath/btAabbUtil2.h>

#include <typeinfo>

namespace platform::physics_detail {

// ---- The shape ------------------------------------------------------------------------------------

TerrainShape::TerrainShape(int columns, int rows, const float* heights, btScalar minHeight,
                           btScalar maxHeight)
    : btHeightfieldTerrainShape(columns, rows, heights, minHeight, maxHeight, 1, false) {
    makeVertices();
}

// The stored vertices carry the scaling, so they are remade after the base has taken the new one;
// the other order would keep the old scale. Heights changed in the caller's array reach this walk
// only through this call.
void TerrainShape::setLocalScaling(const btVector3& scaling) {
    btHeightfieldTerrainShape::setLocalScaling(scaling);
    makeVertices();
}

// processAllTriangles asks this on every call, since the base's setters can change the subdivision
// and winding after construction.
bool TerrainShape::ownWalk() const {
    return m_upAxis == 1 && !m_flipQuadEdges && !m_useDiamondSubdivision && !m_useZigzagSubdivision &&
           !m_flipTriangleWinding && m_heightDataType == PHY_FLOAT;
}

void TerrainShape::makeVertices() {
    // The backend's own vertex routine, so that every byte (the unused fourth lane too) is its own.
    vertices_.resize(static_cast<size_t>(m_heightStickWidth) * static_cast<size_t>(m_heightStickLength));
    // x runs fastest, so with a width of 3 vertex (1, 2) lands at 2 * 3 + 1 = 7, and
    // forEachTriangle reaches the next row by adding the width.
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
    // The backend's convex-on-concave callback returns at once for a triangle whose box misses the
    // one it holds; those are not handed to it. Any other callback gets every triangle the backend
    // would hand out.
    if (typeid(*callback) == typeid(btConvexTriangleCallback)) {
        // typeid matches the exact class only, so this cast holds, and a callback derived from
        // btConvexTriangleCallback takes the unfiltered walk below.
        const auto* convex = static_cast<const btConvexTriangleCallback*>(callback);
        forEachTriangle(aabbMin, aabbMax, [&](btVector3* triangle, int partId, int triangleIndex) {
            if (TestTriangleAgainstAabb2(triangle, convex->getAabbMin(), convex->getAabbMax()))
                callback->processTriangle(triangle, partId, triangleIndex);
        });
        return;
    }
    forEachTriangle(aabbMin, aabbMax, [&](btVector3* triangle, int partId, int triangleIndex) {
        callback->processTriangle(triangle, partId, triangleIndex);
    });
}

// ---- A sphere's quick test ------------------------------------------------------------------------

SphereTriangleCull::SphereTriangleCull(const btSphereShape& sphere, const btTransform& spherePose,
                                       const btTransform& fieldPose, btScalar threshold)
    : sphere_(sphere), spherePose_(spherePose), fieldPose_(fieldPose),
      inverse_(spherePose.getBasis().inverse()), threshold_(threshold) {}

bool SphereTriangleCull::mayTouch(const btVector3* triangle) const {
    // The backend's expressions in its order (it inverts the sphere's turn for each of the two).
    const btVector3 v0 = fieldPose_ * triangle[0];
    const btVector3 v1 = fieldPose_ * triangle[1];
    const btVector3 v2 = fieldPose_ * triangle[2];
    btVector3 normal = (v1 - v0).cross(v2 - v0);
    normal.normalize();
    // The normal is turned into the sphere's frame to find the farthest point, which the pose then
    // brings back to the world; naming the class skips the virtual call.
    btVector3 point = spherePose_ * sphere_.btSphereShape::localGetSupportingVertex(inverse_ * normal);
    if (normal.dot(v0) - normal.dot(point) > threshold_) return false;
    normal *= -1;
    point = spherePose_ * sphere_.btSphereShape::localGetSupportingVertex(inverse_ * normal);
    // Written as a negated greater-than to match the early return above: in both, a NaN distance
    // keeps the triangle for the full search.
    return !(normal.dot(v0) - normal.dot(point) > threshold_);
}

// ---- A sphere on the field ------------------------------------------------------------------------

// It takes the backend's convex-on-concave algorithm's place in the dispatcher's blocks, which are
// made for the largest of the backend's algorithms and not checked.
static_assert(sizeof(TerrainSphereAlgorithm) <= sizeof(btConvexConcaveCollisionAlgorithm));

TerrainSphereAlgorithm::TerrainSphereAlgorithm(const btCollisionAlgorithmConstructionInfo& ci,
                                               const btCollisionObjectWrapper* body0,
                                               const btCollisionObjectWrapper* body1, bool swapped)
    : btActivatingCollisionAlgorithm(ci, body0, body1), callback_(ci.m_dispatcher1, body0, body1, swapped),
      swapped_(swapped) {}

void TerrainSphereAlgorithm::getAllContactManifolds(btManifoldArray& manifolds) {
    if (callback_.m_manifoldPtr) manifolds.push_back(callback_.m_manifoldPtr);
}

void TerrainSphereAlgorithm::processCollision(const btCollisionObjectWrapper* body0,
                                              const btCollisionObjectWrapper* body1,
                                              const btDispatcherInfo& info, btManifoldResult* out) {
    // The backend's convex-on-concave search, step by step.
    const btCollisionObjectWrapper* sphereWrap = swapped_ ? body1 : body0;
    const btCollisionObjectWrapper* fieldWrap = swapped_ ? body0 : body1;
    // CreateFunc's dynamic_cast has already proved the field's type. Its ownWalk() answer is not
    // asked again in the sphere's walk below, so the layout settings must hold while this
    // algorithm lives.
    const auto* field = static_cast<const TerrainShape*>(fieldWrap->getCollisionShape());
    const auto* sphere = static_cast<const btSphereShape*>(sphereWrap->getCollisionShape());
    btPersistentManifold* manifold = callback_.m_manifoldPtr;
    const btScalar margin = field->getMargin();
    out->setPersistentManifold(manifold);
    // This works out the sphere's box in the field's frame, so it must come before getAabbMin()
    // and getAabbMax() are read.
    callback_.setTimeStepAndCounters(margin, info, sphereWrap, fieldWrap, out);
    manifold->setBodies(sphereWrap->getCollisionObject(), fieldWrap->getCollisionObject());

    if (out->m_closestPointDistanceThreshold > 0) {
        field->processAllTriangles(&callback_, callback_.getAabbMin(), callback_.getAabbMax());
    } else {
        // Each triangle as the backend's callback takes it: the boxes, the quick test, then the
        // triangle as the result's shape while the sphere-triangle test adds its contact.
        const btCollisionObject* fieldObject = fieldWrap->getCollisionObject();
        const bool fieldFirst = out->getBody0Internal() == fieldObject;
        // The second term is zero or less in this branch. At zero, with a breaking threshold of
        // 0.02, a sphere 0.015 above a triangle still gets a contact.
        const btScalar threshold =
            manifold->getContactBreakingThreshold() + out->m_closestPointDistanceThreshold;
        const SphereTriangleCull cull(*sphere, sphereWrap->getWorldTransform(),
                                      fieldWrap->getWorldTransform(), threshold);
        btDiscreteCollisionDetectorInterface::ClosestPointInput input;
        input.m_maximumDistanceSquared = btScalar(BT_LARGE_FLOAT);
        input.m_transformA = sphereWrap->getWorldTransform();
        input.m_transformB = fieldWrap->getWorldTransform();
        field->forEachTriangle(
            callback_.getAabbMin(), callback_.getAabbMax(),
            [&](btVector3* triangle, int partId, int triangleIndex) {
                // This walk goes round processAllTriangles, so the box filter made there has to be
                // repeated here.
                if (!TestTriangleAgainstAabb2(triangle, callback_.getAabbMin(), callback_.getAabbMax()))
                    return;
                if (!cull.mayTouch(triangle)) return;
                btTriangleShape shape(triangle[0], triangle[1], triangle[2]);
                shape.setMargin(margin);
                btCollisionObjectWrapper triangleWrap(fieldWrap, &shape, fieldObject,
                                                      fieldWrap->getWorldTransform(), partId, triangleIndex);
                const btCollisionObjectWrapper* kept;
                if (fieldFirst) {
                    kept = out->getBody0Wrap();
                    out->setBody0Wrap(&triangleWrap);
                    out->setShapeIdentifiersA(partId, triangleIndex);
                } else {
                    kept = out->getBody1Wrap();
                    out->setBody1Wrap(&triangleWrap);
                    out->setShapeIdentifiersB(partId, triangleIndex);
                }
                out->setPersistentManifold(manifold);
                SphereTriangleDetector detector(const_cast<btSphereShape*>(sphere), &shape, threshold);
                detector.getClosestPoints(input, *out, info.m_debugDraw, false);
                // triangleWrap and shape die when this lambda returns, so the result must get its
                // own wrapper back before the next triangle and before refreshContactPoints().
                if (fieldFirst)
                    out->setBody0Wrap(kept);
                else
                    out->setBody1Wrap(kept);
            });
    }
    // Runs once after all triangles, bringing old and new points to the current poses and dropping
    // those that have drifted apart.
    out->refreshContactPoints();
    callback_.clearWrapperData();
}

btCollisionAlgorithm*
TerrainSphereAlgorithm::CreateFunc::CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci,
                                                             const btCollisionObjectWrapper* body0,
                                                             const btCollisionObjectWrapper* body1) {
    const btCollisionObjectWrapper* fieldWrap = m_swapped ? body0 : body1;
    // A plain height field has the same proxy type, so the cast may give null; that pair, or one
    // with other layout settings, gets the backend's algorithm below.
    const auto* field = dynamic_cast<const TerrainShape*>(fieldWrap->getCollisionShape());
    if (field && field->ownWalk()) {
        void* memory = ci.m_dispatcher1->allocateCollisionAlgorithm(sizeof(TerrainSphereAlgorithm));
        return new (memory) TerrainSphereAlgorithm(ci, body0, body1, m_swapped);
    }
    void* memory = ci.m_dispatcher1->allocateCollisionAlgorithm(sizeof(btConvexConcaveCollisionAlgorithm));
    return new (memory) btConvexConcaveCollisionAlgorithm(ci, body0, body1, m_swapped);
}

void useTerrainSphereSearch(btCollisionDispatcher& dispatcher) {
    // Static because the dispatcher keeps the pointers it is given. Its table is looked up by
    // ordered type pair, so each order needs its own entry, with the flag saying which body is the
    // field.
    static TerrainSphereAlgorithm::CreateFunc sphereField(false), fieldSphere(true);
    dispatcher.registerCollisionCreateFunc(SPHERE_SHAPE_PROXYTYPE, TERRAIN_SHAPE_PROXYTYPE, &sphereField);
    dispatcher.registerCollisionCreateFunc(TERRAIN_SHAPE_PROXYTYPE, SPHERE_SHAPE_PROXYTYPE, &fieldSphere);
}

} // namespace platform::physics_detail
