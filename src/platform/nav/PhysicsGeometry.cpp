// Bakes the navigation mesh from the physics world's static colliders: boxes, meshes and height
// fields. Bodies, moving or not, are left to obstacles.

#include "platform/core/Scene.h"
#include "platform/nav/NavGeometry.h"
#include "platform/physics/PhysicsWorld.h"

namespace platform {
namespace {

void collectFromPhysics(Scene& scene, NavGeometry& out) {
    PhysicsWorld* world = scene.system<PhysicsWorld>();
    if (!world) return;
    StaticGeometry geometry;
    world->collectStaticGeometry(geometry);
    const int base = static_cast<int>(out.vertices.size());
    out.vertices.insert(out.vertices.end(), geometry.vertices.begin(), geometry.vertices.end());
    for (size_t i = 0; i + 2 < geometry.indices.size(); i += 3) {
        const int a = base + geometry.indices[i], b = base + geometry.indices[i + 1], c = base + geometry.indices[i + 2];
        // Both sides wind upward faces with cross(b - a, c - a).y > 0.
        out.triangles.insert(out.triangles.end(), {a, b, c});
    }
    for (const auto& h : geometry.heightFields) {
        NavHeightField field;
        field.origin = h.origin;
        field.cellSizeX = h.cellX;
        field.cellSizeZ = h.cellZ;
        field.columns = h.columns;
        field.rows = h.rows;
        field.heights = h.heights;
        out.addHeightField(field);
    }
}

[[maybe_unused]] const int registered = addNavGeometryCollector(collectFromPhysics);

} // namespace
} // namespace platform
