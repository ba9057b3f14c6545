#pragma once
// Triangle meshes of the primitive shapes, built on the CPU so that bounds, physics fitting and drawing
// share one description. Triangles wind counter-clockwise seen from outside in the game's left-handed
// frame, which is what the renderer's back-face culling expects.

#include "platform/core/Math.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class MeshKind { None, Box, Cylinder, Sphere, Plane, HeightField, Model };

/// The kind named in content ("box", "cylinder", "sphere", "plane", "heightfield", "model"); None for "" and
/// for names it does not know (`known` says which).
MeshKind meshKindFromName(std::string_view name, bool* known = nullptr);

struct MeshVertex {
    Vec3 position;
    Vec3 normal;
    Vec2 uv;
};

struct MeshData {
    std::vector<MeshVertex> vertices;
    std::vector<uint32_t> indices;
    Vec3 boundsMin{0, 0, 0};
    Vec3 boundsMax{0, 0, 0};
};

/// What a primitive is made of. Sizes are full extents in metres along x, y, z:
/// box: the box; cylinder: diameter in x and z, height along y; sphere: diameters (an ellipsoid when
/// they differ); plane: x and z, facing +y; height field: x and z, y is the height of a sample of 1.
struct MeshDesc {
    MeshKind kind = MeshKind::None;
    Vec3 size{1, 1, 1};
    Vec3 center{0, 0, 0};
    int segments = 24;               // round shapes: segments around; height fields: ignored
    int resolution = 0;              // height fields: samples along each side (>= 2)
    const std::vector<float>* heights = nullptr; // height fields: resolution² samples, row by row in z
    const MeshData* model = nullptr; // models: the loaded file, scaled by size and moved by center
};

/// Everything a primitive's triangles depend on, so that renderers of the same shape share one mesh.
struct MeshKey {
    MeshKind kind = MeshKind::None;
    Vec3 size{0, 0, 0};
    Vec3 center{0, 0, 0};
    int segments = 0;      // round shapes only
    int resolution = 0;    // height fields only
    uint64_t heights = 0;  // height fields: a hash of the samples
    const void* model = nullptr; // models: the loaded file's data
    bool operator==(const MeshKey&) const = default;
};
MeshKey meshKeyOf(const MeshDesc& desc);
struct MeshKeyHash {
    size_t operator()(const MeshKey& k) const;
};

/// Levels of detail. Drawing cost here is mostly the vertices, so a shape small on screen is drawn
/// coarser: `detailLevel` picks 0 (as made), 1 or 2 from its size on screen (the diagonal of its bounds,
/// in pixels), `coarseMesh` gives the shape of a level. Round shapes lose segments; a model becomes its
/// bounding box at level 2, where its detail is a pixel or two. Boxes, planes and height fields, and
/// models whose vertices move (`ownVertices`), stay as they are.
int detailLevel(const MeshDesc& desc, float pixels, bool ownVertices = false);
MeshDesc coarseMesh(const MeshDesc& desc, int level);

/// The local bounds of a primitive without building it. False for MeshKind::None.
bool meshBounds(const MeshDesc& desc, Vec3& boundsMin, Vec3& boundsMax);
MeshData buildMesh(const MeshDesc& desc);
/// Winds every triangle counter-clockwise seen from the side its vertex normals face.
void orientTriangles(MeshData& mesh);

} // namespace platform
