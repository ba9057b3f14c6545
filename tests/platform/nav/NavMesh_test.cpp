#include "platform/nav/NavMesh.h"

#include "platform/nav/NavGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace platform {
namespace {

const Vec3 extents{2, 4, 2};

float pathLength(const std::vector<Vec3>& corners) {
    float length = 0.0f;
    for (size_t i = 1; i < corners.size(); ++i) length += glm::distance(corners[i - 1], corners[i]);
    return length;
}

// A 100 x 100 m floor with its top at y = 0, centred on the origin.
NavGeometry floorGeometry() {
    NavGeometry g;
    g.addBox(Vec3(0, -0.5f, 0), Vec3(50, 0.5f, 50));
    return g;
}

TEST(NavMesh, PathGoesAroundAWall) {
    NavGeometry g = floorGeometry();
    g.addBox(Vec3(0, 1.5f, 0), Vec3(30, 1.5f, 0.5f)); // from x = -30 to 30 across the straight line
    NavMesh mesh;
    ASSERT_EQ(mesh.build(g, NavBakeSettings{}), "");
    std::vector<Vec3> corners;
    const Vec3 start(0, 0, -20), end(0, 0, 20);
    ASSERT_EQ(mesh.findPath(start, end, extents, corners), NavPathStatus::Complete);
    ASSERT_GE(corners.size(), 3u);
    EXPECT_LT(glm::distance(corners.front(), start), 0.5f) << "the first corner is where the path starts";
    EXPECT_LT(glm::distance(corners.back(), end), 0.5f);
    // Around an end of the wall, kept off it by the agent radius.
    bool aroundTheEnd = false;
    for (const Vec3& c : corners) aroundTheEnd |= std::fabs(c.x) >= 30.0f + 1.5f;
    EXPECT_TRUE(aroundTheEnd);
    EXPECT_GT(pathLength(corners), 2.0f * std::hypot(30.0f, 20.0f) - 1.0f);
}

TEST(NavMesh, ObstacleCarvesAndItsRemovalRestoresThePath) {
    NavMesh mesh;
    ASSERT_EQ(mesh.build(floorGeometry(), NavBakeSettings{}), "");
    std::vector<Vec3> corners;
    ASSERT_EQ(mesh.findPath(Vec3(0, 0, -20), Vec3(0, 0, 20), extents, corners), NavPathStatus::Complete);
    EXPECT_EQ(corners.size(), 2u);

    NavObstacleDesc box;
    box.center = Vec3(0, 1, 0);
    box.halfExtents = Vec3(10, 1, 1);
    const auto id = mesh.addObstacle(box);
    EXPECT_FALSE(mesh.obstaclesUpToDate());
    EXPECT_GT(mesh.updateObstacles(), 0);
    ASSERT_EQ(mesh.findPath(Vec3(0, 0, -20), Vec3(0, 0, 20), extents, corners), NavPathStatus::Complete);
    EXPECT_GT(corners.size(), 2u);
    for (const Vec3& c : corners) {
        if (std::fabs(c.z) < 1.0f) {
            EXPECT_GE(std::fabs(c.x), 10.0f + 1.75f - 0.6f) << "inside the widened box";
        }
    }

    mesh.removeObstacle(id);
    mesh.updateObstacles();
    ASSERT_EQ(mesh.findPath(Vec3(0, 0, -20), Vec3(0, 0, 20), extents, corners), NavPathStatus::Complete);
    EXPECT_EQ(corners.size(), 2u);
}

// A long thin box turned by a positive yaw lies along +x+z / -x-z, not along +x-z.
TEST(NavMesh, BoxObstacleTurnsLikeTheGame) {
    NavMesh mesh;
    ASSERT_EQ(mesh.build(floorGeometry(), NavBakeSettings{}), "");
    NavObstacleDesc box;
    box.center = Vec3(0, 1, 0);
    box.halfExtents = Vec3(0.25f, 1, 15); // long along its own z
    box.yawDegrees = 45.0f;
    mesh.addObstacle(box);
    mesh.updateObstacles();
    const Vec3 alongAxis = Vec3(1, 0, 1) * (10.0f / std::sqrt(2.0f));
    const Vec3 acrossAxis = Vec3(1, 0, -1) * (10.0f / std::sqrt(2.0f));
    // Carved: the nearest mesh point lies at the edge of the hole, about 2 m off.
    const auto carved = [&](const Vec3& q) {
        Vec3 p;
        return !mesh.nearestPoint(q, Vec3(4, 2, 4), p) || glm::distance(Vec3(p.x, 0, p.z), q) > 1.0f;
    };
    EXPECT_TRUE(carved(alongAxis)) << "carved along the turned axis";
    EXPECT_TRUE(carved(-alongAxis));
    EXPECT_FALSE(carved(acrossAxis));
    EXPECT_FALSE(carved(-acrossAxis));
}

TEST(NavMesh, MeshFollowsAHeightField) {
    NavHeightField field;
    field.origin = Vec3(-60, 0, -60);
    field.columns = field.rows = 121;
    field.cellSizeX = field.cellSizeZ = 1.0f;
    const auto height = [](float x, float z) { return 3.0f * std::sin(x * 0.05f) * std::cos(z * 0.05f); };
    for (int z = 0; z < field.rows; ++z)
        for (int x = 0; x < field.columns; ++x) field.heights.push_back(height(x - 60.0f, z - 60.0f));
    NavGeometry g;
    g.addHeightField(field);
    NavMesh mesh;
    ASSERT_EQ(mesh.build(g, NavBakeSettings{}), "");
    for (const Vec3 q : {Vec3(0, 0, 0), Vec3(30, 0, 0), Vec3(-31, 0, 12), Vec3(15, 0, -40)}) {
        Vec3 p;
        ASSERT_TRUE(mesh.nearestPoint(q + Vec3(0, height(q.x, q.z), 0), Vec3(0.5f, 5, 0.5f), p));
        // Tile-cache tiles carry no detail mesh: their polygons are flat between the vertices, which
        // over this terrain leaves up to about a metre between a wide polygon and the ground.
        EXPECT_NEAR(p.y, height(q.x, q.z), 1.0f) << "at " << q.x << ", " << q.z;
    }
    std::vector<Vec3> corners;
    EXPECT_EQ(mesh.findPath(Vec3(-50, 0, -50), Vec3(50, 0, 50), Vec3(2, 10, 2), corners), NavPathStatus::Complete);
}

// A box top above the floor is found walkable only if its faces are wound the way Recast reads them;
// a low one is reached by stepping up.
TEST(NavMesh, BoxTopsAreWalkable) {
    NavGeometry g = floorGeometry();
    g.addBox(Vec3(20, 0.2f, 20), Vec3(6, 0.2f, 6)); // top at 0.4 m, below the 0.6 m step
    NavMesh mesh;
    ASSERT_EQ(mesh.build(g, NavBakeSettings{}), "");
    Vec3 p;
    ASSERT_TRUE(mesh.nearestPoint(Vec3(20, 0.4f, 20), Vec3(0.5f, 0.3f, 0.5f), p));
    EXPECT_NEAR(p.y, 0.4f, 0.25f);
    std::vector<Vec3> corners;
    EXPECT_EQ(mesh.findPath(Vec3(-20, 0, -20), Vec3(20, 0.4f, 20), extents, corners), NavPathStatus::Complete);
}

TEST(NavMesh, UnbakeableInputSaysWhy) {
    struct Case {
        const char* name;
        NavGeometry geometry;
        NavBakeSettings settings;
        const char* why;
    };
    NavGeometry steep;
    steep.addTriangle(Vec3(0, 0, 0), Vec3(0, 60, 20), Vec3(20, 0, 0)); // 72 degrees
    NavBakeSettings badCell;
    badCell.Cell_Size = 0.0f;
    NavBakeSettings badSlope;
    badSlope.Max_Slope = 90.0f;
    NavBakeSettings wideTile;
    wideTile.Tile_Size = 250;
    NavBakeSettings nanRadius;
    nanRadius.Agent_Radius = std::nanf("");
    const std::vector<Case> cases = {
        {"empty", NavGeometry{}, NavBakeSettings{}, "no static geometry"},
        {"steep", steep, NavBakeSettings{}, "no walkable surface"},
        {"cell size", floorGeometry(), badCell, "Cell_Size"},
        {"slope", floorGeometry(), badSlope, "Max_Slope"},
        {"tile wider than a layer", floorGeometry(), wideTile, "255"},
        {"NaN radius", floorGeometry(), nanRadius, "Agent_Radius"},
    };
    for (const Case& c : cases) {
        NavMesh mesh;
        const std::string why = mesh.build(c.geometry, c.settings);
        EXPECT_NE(why.find(c.why), std::string::npos) << c.name << ": " << why;
        EXPECT_FALSE(mesh.valid()) << c.name;
        std::vector<Vec3> corners;
        EXPECT_EQ(mesh.findPath(Vec3(0, 0, 0), Vec3(1, 0, 1), extents, corners), NavPathStatus::Invalid) << c.name;
        EXPECT_TRUE(corners.empty());
    }
}

} // namespace
} // namespace platform
