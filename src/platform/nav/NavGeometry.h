#pragma once
// The static, walkable-or-blocking geometry that a navigation mesh is baked from: world-space
// triangles. The physics layer fills it from the scene's static colliders through a collector; tests,
// benchmarks and content without colliders add boxes and height fields directly.
//
// Winding: a face counts as facing up (and so may be walkable) when cross(b - a, c - a) has a positive
// y component. The helpers below wind every face with its normal pointing out of the solid.

#include "platform/core/Math.h"

#include <functional>
#include <vector>

namespace platform {

class Scene;

/// A regular grid of heights on the XZ plane, like a terrain's height field.
struct NavHeightField {
    Vec3 origin{0, 0, 0};  // World position of sample (0, 0); heights are added to origin.y. [Units: m]
    float cellSizeX = 1.0f; // Distance between samples along x. [Limits: > 0] [Units: m]
    float cellSizeZ = 1.0f; // Distance between samples along z. [Limits: > 0] [Units: m]
    int columns = 0;        // Samples along x. [Limits: >= 2]
    int rows = 0;           // Samples along z. [Limits: >= 2]
    std::vector<float> heights; // columns * rows samples, row by row (index z * columns + x). [Units: m]
};

struct NavGeometry {
    std::vector<Vec3> vertices;
    std::vector<int> triangles; // Three vertex indices a triangle.

    size_t triangleCount() const { return triangles.size() / 3; }
    bool empty() const { return triangles.empty(); }

    void addTriangle(const Vec3& a, const Vec3& b, const Vec3& c);
    /// A solid box: `pose` maps the unit cube's local frame to the world, the box spans
    /// centre ± halfExtents in that frame.
    void addBox(const Mat4& pose, const Vec3& center, const Vec3& halfExtents);
    void addBox(const Vec3& worldCenter, const Vec3& halfExtents, float yawDegrees = 0.0f);
    /// Two triangles per grid cell. Rows or columns below 2, or too few heights, add nothing.
    void addHeightField(const NavHeightField& field);
    /// Appends another geometry's triangles.
    void append(const NavGeometry& other);
};

/// Adds the static geometry of a scene to `out`. Collectors run in the order they were added, each
/// time a scene's navigation mesh is baked.
using NavGeometryCollector = std::function<void(Scene& scene, NavGeometry& out)>;
/// Returns an id for removeNavGeometryCollector.
int addNavGeometryCollector(NavGeometryCollector collector);
void removeNavGeometryCollector(int id);
/// Runs every collector for `scene`.
void collectNavGeometry(Scene& scene, NavGeometry& out);

} // namespace platform
