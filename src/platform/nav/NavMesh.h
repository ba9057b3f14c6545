#pragma once
// A tiled navigation mesh with carving obstacles, over Recast (baking), Detour (queries) and
// DetourTileCache (re-baking the tiles that an obstacle touches). The library types stay in NavMesh.cpp.

#include "platform/core/Math.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

struct NavGeometry;

/// How a mesh is baked. The defaults suit a tank about 3.5 m wide.
struct NavBakeSettings {
    float Agent_Radius = 1.75f; // Clearance kept from walls and obstacles. [Limits: > 0] [Units: m]
    float Agent_Height = 2.5f;  // Headroom the agent needs. [Limits: > 0] [Units: m]
    float Max_Slope = 40.0f;    // The steepest walkable slope. [Limits: 0 <= value < 90] [Units: degrees]
    float Step_Height = 0.6f;   // The tallest ledge the agent climbs. [Limits: >= 0] [Units: m]
    float Cell_Size = 0.5f;     // Horizontal size of the voxels the mesh is baked from. [Limits: 0.05 - 10] [Units: m]
    float Cell_Height = 0.2f;   // Vertical size of those voxels. [Limits: 0.02 - 5] [Units: m]
    int Tile_Size = 64;         // Tile width in cells, without the border. [Limits: 16 - 255 with the border] [Units: cells]
    int Max_Obstacles = 1024;   // Carving obstacles the mesh holds at once. [Limits: 1 - 65535]

    /// Empty when every value lies in its limits, else a text naming the field and why.
    std::string validate() const;
    /// Cells of border that each tile carries beyond its own area.
    int borderCells() const;
};

enum class NavPathStatus { Complete, Partial, Invalid };
const char* navPathStatusName(NavPathStatus status);

enum class NavObstacleShape { Box = 0, Cylinder = 1 };

/// A carving obstacle in world space. Boxes turn about the vertical axis only; cylinders stand upright
/// and use halfExtents.x as their radius.
struct NavObstacleDesc {
    NavObstacleShape shape = NavObstacleShape::Box;
    Vec3 center{0, 0, 0};
    Vec3 halfExtents{0.5f, 0.5f, 0.5f};
    float yawDegrees = 0.0f; // Positive turns +z towards +x.
};

/// Lines and triangles for a debug view: every three points of `triangles` are one triangle, every two
/// points of `lines` (polygon outlines) and of `paths` (path finders' corners) one segment.
struct NavDebugData {
    std::vector<Vec3> triangles;
    std::vector<Vec3> lines;
    std::vector<Vec3> paths;
};

class NavMesh {
public:
    using ObstacleId = uint32_t; // 0 is no obstacle.

    NavMesh();
    ~NavMesh();
    NavMesh(const NavMesh&) = delete;
    NavMesh& operator=(const NavMesh&) = delete;

    /// Bakes every tile from `geometry`. Returns an empty text on success, else why it failed (the mesh
    /// is then invalid and every query reports so). Obstacles added before stay and carve the new mesh.
    std::string build(const NavGeometry& geometry, const NavBakeSettings& settings);
    void clear();
    bool valid() const;
    const NavBakeSettings& settings() const;
    int tileCount() const;
    int polygonCount() const;
    /// Grows whenever the mesh changes (bake, re-carved tiles), so that paths know when to be redone.
    uint64_t version() const;

    /// Obstacle changes are queued and carved by updateObstacles(). The shape is widened by the agent
    /// radius, and reaches down by the agent height, since an agent under it would hit it.
    ObstacleId addObstacle(const NavObstacleDesc& desc);
    void moveObstacle(ObstacleId id, const NavObstacleDesc& desc);
    void removeObstacle(ObstacleId id);
    size_t obstacleCount() const;
    /// Carves the queued obstacle changes until the tiles are up to date. Returns the tile cache updates
    /// run (each rebuilds at most one tile).
    int updateObstacles();
    bool obstaclesUpToDate() const;

    /// The nearest mesh point within `extents` (half sizes of a box around `point`).
    bool nearestPoint(const Vec3& point, const Vec3& extents, Vec3& out) const;
    /// A path of corners from the mesh point nearest `start` towards `end`. The first corner is where the
    /// path starts; the last is the destination (complete) or the nearest reachable point (partial).
    NavPathStatus findPath(const Vec3& start, const Vec3& end, const Vec3& extents, std::vector<Vec3>& corners);

    /// The mesh's polygons as triangles, and their outlines.
    NavDebugData debugData() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace platform
