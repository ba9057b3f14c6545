/*
 * Builds small scenes of static boxes, has the scene's NavMeshSystem bake them into a mesh and
 * checks the paths that come back. Loading a scene bakes it unless its settings say otherwise,
 * while a scene made without a file needs a call to bake(). Obstacles then carve the baked mesh,
 * and a NavPathFinder works its path out again when it is read after the mesh or its own position
 * has changed. In the scene with two gaps the path length tells the route: about 40 m through the
 * near gap, over 80 m through the far one.
 */
#include "platform/nav/NavMeshSystem.h"

#include "platform/nav/NavGeometry.h"
#include "platform/nav/NavObstacle.h"
#include "platform/nav/NavPathFinder.h"
#include "support/HeadlessFixture.h"

#include <cmath>
#include <string>

namespace platform {
namespace {

// A 100 x 100 m floor (top at y = 0) crossed at z = 0 by a wall with two 10 m gaps: a near one at
// x = -5..5 on the straight line from the seeker at (0, 0, -20) to (0, 0, 20), and a far one at
// x = 35..45. An obstacle in the near gap sends the path through the far one.
const char* gapScene = R"({
  "scene": "Gaps",
  "settings": { "navigation": { "Debug_View": true } },
  "objects": [
    { "name": "Floor", "position": [0, -0.5, 0], "components": [ { "type": "Nav_Static_Box", "Size": [100, 1, 100] } ] },
    { "name": "Wall_West", "position": [-27.5, 1.5, 0], "components": [ { "type": "Nav_Static_Box", "Size": [45, 3, 1] } ] },
    { "name": "Wall_Middle", "position": [20, 1.5, 0], "components": [ { "type": "Nav_Static_Box", "Size": [30, 3, 1] } ] },
    { "name": "Wall_East", "position": [47.5, 1.5, 0], "components": [ { "type": "Nav_Static_Box", "Size": [5, 3, 1] } ] },
    { "name": "Seeker", "position": [0, 1, -20], "components": [ { "type": "NavPathFinder" } ] }
  ]
})";

class NavMeshSystemTest : public testing_support::HeadlessFixture {
protected:
    // Loading the text bakes the mesh. A failed ASSERT here keeps the test body from running, so
    // the tests can use nav and seeker without checking them.
    void SetUp() override {
        ASSERT_TRUE(loadSceneText(gapScene));
        nav = scene().system<NavMeshSystem>();
        ASSERT_NE(nav, nullptr);
        ASSERT_TRUE(nav->baked()) << nav->bakeError();
        GameObject* seekerObject = scene().find("Seeker");
        ASSERT_NE(seekerObject, nullptr);
        seeker = seekerObject->getComponent<NavPathFinder>();
        ASSERT_NE(seeker, nullptr);
    }

    // Reading corners() brings the path up to date first, so the length fits the mesh of this
    // moment. A path with fewer than two corners gives 0, which fails the checks near 40 as well
    // as those above 60.
    float pathLength() {
        const auto& c = seeker->corners();
        float length = 0.0f;
        for (size_t i = 1; i < c.size(); ++i) length += glm::distance(c[i - 1], c[i]);
        return length;
    }

    // Size and threshold are set after the component is added, so they count because carving waits
    // for the next path read or frame. The scene owns the object; the returned pointer ends with
    // it.
    NavObstacle* addObstacle(const Vec3& position, const Vec3& size, float threshold = 0.1f) {
        GameObject& o = scene().createObject("Obstacle");
        o.transform().setPosition(position);
        auto* obstacle = o.addComponent<NavObstacle>();
        obstacle->Size = size;
        obstacle->Move_Threshold = threshold;
        return obstacle;
    }

    NavMeshSystem* nav = nullptr;
    NavPathFinder* seeker = nullptr;
    const Vec3 goal{0, 0, 20};
};

TEST_F(NavMeshSystemTest, CarvedBoxReroutesThroughTheOtherGapAndRemovalRestoresTheShortPath) {
    ASSERT_TRUE(seeker->setDestination(goal));
    EXPECT_EQ(seeker->status(), NavPathStatus::Complete);
    // Straight through the near gap from z = -20 to z = 20 is 40 m.
    EXPECT_NEAR(pathLength(), 40.0f, 1.5f);
    EXPECT_LT(glm::distance(seeker->corners().front(), Vec3(0, 0, -20)), 0.5f) << "starts at the seeker";

    // The box is 10 m wide, as wide as the gap from x = -5 to 5, and 2 m deep, so it covers the 1
    // m thick wall line.
    NavObstacle* block = addObstacle(Vec3(0, 1, 0), Vec3(10, 2, 2));
    // The path finder sees the new carving at its next read, without a frame in between.
    EXPECT_EQ(seeker->status(), NavPathStatus::Complete);
    // The far gap begins at x = 35, so each half of a path through it spans at least 35 m across
    // and 20 m along: hypot(35, 20) is about 40.3, and twice that 80.6.
    EXPECT_GT(pathLength(), 2.0f * std::hypot(35.0f, 20.0f)) << "through the far gap";
    bool farGap = false;
    for (const Vec3& c : seeker->corners()) farGap |= c.x > 30.0f;
    EXPECT_TRUE(farGap);

    // Disabled, then removed: either way the carving goes.
    block->setEnabled(false);
    EXPECT_NEAR(pathLength(), 40.0f, 1.5f);
    block->setEnabled(true);
    EXPECT_GT(pathLength(), 60.0f);
    // This destroys the object and its obstacle, so block must not be used from here on.
    scene().removeImmediate(block->gameObject());
    EXPECT_NEAR(pathLength(), 40.0f, 1.5f);
    EXPECT_EQ(nav->mesh().obstacleCount(), 0u);
}

TEST_F(NavMeshSystemTest, MovingLessThanTheThresholdDoesNotReCarveAndMoreDoes) {
    // Beside the straight line, so the short path holds until it moves into the gap.
    NavObstacle* o = addObstacle(Vec3(-15, 1, -8), Vec3(3, 2, 3), 1.0f);
    ASSERT_TRUE(seeker->setDestination(goal));
    // The frame lets the new obstacle be carved, so the version read next is a settled one to
    // compare with.
    frames(1);
    const uint64_t before = nav->meshVersion();

    o->transform().setPosition(Vec3(-15.8f, 1, -8));
    frames(1);
    // An unchanged version means the mesh was left alone: each carving costs work and makes path
    // finders redo their paths, which the threshold spares for small moves.
    EXPECT_EQ(nav->meshVersion(), before) << "0.8 m is under the 1 m threshold";

    o->transform().setPosition(Vec3(-17, 1, -8));
    frames(1);
    EXPECT_NE(nav->meshVersion(), before) << "1.2 m from where it was carved";
    const uint64_t moved = nav->meshVersion();

    // Into the near gap: the carving follows and the path reroutes.
    o->transform().setPosition(Vec3(0, 1, 0));
    // Widened to the full 10 m of the gap; at its old width of 3 m it would leave room beside it.
    o->Size = Vec3(10, 2, 2);
    frames(1);
    EXPECT_NE(nav->meshVersion(), moved);
    EXPECT_GT(pathLength(), 60.0f);
}

TEST_F(NavMeshSystemTest, ObstacleOnAMovingBodyFollowsIt) {
    GameObject& body = scene().createObject("Body");
    body.transform().setPosition(Vec3(-30, 1, -10));
    GameObject& hull = scene().createObject("Hull", &body);
    hull.transform().setLocalPosition(Vec3(0, 0, 10)); // the obstacle sits 10 m ahead of the body
    auto* obstacle = hull.addComponent<NavObstacle>();
    obstacle->Size = Vec3(10, 2, 2);
    ASSERT_TRUE(seeker->setDestination(goal));
    // The obstacle lies at z = -10 + 10 = 0 and covers x = -35 to -25, all within the west wall,
    // so it blocks nothing yet.
    EXPECT_NEAR(pathLength(), 40.0f, 1.5f);

    // Drive the body along +x over a few frames until its obstacle fills the near gap.
    for (int i = 1; i <= 10; ++i) {
        // Only the parent is moved, so the obstacle has to follow through its world position. Ten
        // steps of 3 m take x from -30 to 0, where the box covers the gap from -5 to 5.
        body.transform().setPosition(Vec3(-30.0f + 3.0f * static_cast<float>(i), 1, -10));
        frames(1);
    }
    EXPECT_GT(pathLength(), 60.0f);
    // And on, out of the way again (the far gap is free of it at x = 20).
    body.transform().setPosition(Vec3(20, 1, -10));
    frames(1);
    // At x = 20 the box covers 15 to 25, inside the middle wall that runs from 5 to 35, so both
    // gaps are open.
    EXPECT_NEAR(pathLength(), 40.0f, 1.5f);
}

TEST_F(NavMeshSystemTest, DestinationsOffTheMesh) {
    struct Case {
        const char* name;
        Vec3 destination;
        NavPathStatus status;
    };
    // The floor ends at z = 50. A destination 2 m past it, or inside the wall, is moved to a
    // nearby place on the mesh and reported as Partial; 150 m past the edge or 60 m below the
    // floor there is no mesh within reach and the path is Invalid.
    const Case cases[] = {
        {"on the mesh", Vec3(10, 0, 20), NavPathStatus::Complete},
        {"past the edge, inside the search box", Vec3(0, 0, 52), NavPathStatus::Partial},
        {"inside the wall", Vec3(20, 1.5f, 0), NavPathStatus::Partial},
        {"far outside", Vec3(0, 0, 200), NavPathStatus::Invalid},
        {"far below", Vec3(0, -60, 20), NavPathStatus::Invalid},
    };
    for (const Case& c : cases) {
        const bool accepted = seeker->setDestination(c.destination);
        EXPECT_EQ(seeker->status(), c.status) << c.name << ": " << navPathStatusName(seeker->status());
        // setDestination() returns true for a Partial path too, so a caller that needs to arrive
        // exactly must look at status().
        EXPECT_EQ(accepted, c.status != NavPathStatus::Invalid) << c.name;
        EXPECT_EQ(seeker->corners().empty(), c.status == NavPathStatus::Invalid) << c.name;
    }
    seeker->clearPath();
    EXPECT_EQ(seeker->status(), NavPathStatus::Invalid);
    EXPECT_TRUE(seeker->corners().empty());
}

TEST_F(NavMeshSystemTest, UnreachableDestinationIsPartial) {
    // A box ring closes the far gap's other side: the area inside it is walkable but cut off.
    addObstacle(Vec3(0, 1, 0), Vec3(10, 2, 2));
    // With the near gap already filled, this box covers the other one from x = 35 to 45, and no
    // way through the wall is left.
    addObstacle(Vec3(40, 1, 0), Vec3(10, 2, 2));
    ASSERT_TRUE(seeker->setDestination(goal));
    EXPECT_EQ(seeker->status(), NavPathStatus::Partial);
    // The path still leads as far as the seeker can get, instead of being empty.
    EXPECT_LT(seeker->corners().back().z, 0.0f) << "ends on the seeker's side of the wall";
}

TEST_F(NavMeshSystemTest, PathIsRedoneFromWhereTheObjectIsAndNeverMovesIt) {
    ASSERT_TRUE(seeker->setDestination(goal));
    frames(10);
    EXPECT_EQ(seeker->transform().position(), Vec3(0, 1, -20)) << "the path finder never moves its object";
    seeker->transform().setPosition(Vec3(10, 1, -10));
    // No frame runs after the move: reading the corners is enough to have the path start from the
    // new position.
    const auto& c = seeker->corners();
    ASSERT_FALSE(c.empty());
    // Corners lie on the mesh, so the start is compared at the floor's height of 0 and not at the
    // object's height of 1.
    EXPECT_LT(glm::distance(c.front(), Vec3(10, 0, -10)), 0.5f);
}

TEST_F(NavMeshSystemTest, DebugDataHoldsTheMeshAndThePaths) {
    ASSERT_TRUE(seeker->setDestination(goal));
    EXPECT_TRUE(nav->debugViewShown()) << "set by the scene's settings";
    int drawn = 0;
    NavDebugData seen;
    setNavDebugDrawer([&](Scene&, const NavDebugData& d) {
        ++drawn;
        // Copied, because the checks need the data after the frame that passed it has ended.
        seen = d;
    });
    frames(1);
    // The drawer is set by a free function, not on this scene, and the lambda refers to locals of
    // this test, so it is taken out before they go away.
    setNavDebugDrawer(nullptr);
    EXPECT_EQ(drawn, 1);
    ASSERT_FALSE(seen.triangles.empty());
    // The triangles are a plain list of corner points, three for each triangle.
    EXPECT_EQ(seen.triangles.size() % 3, 0u);
    EXPECT_FALSE(seen.lines.empty());
    // Paths are stored as pairs of end points, so two points make a single line.
    ASSERT_EQ(seen.paths.size(), 2u) << "one straight segment";
    // No triangle of the mesh lies on the wall's line outside the gaps.
    for (const Vec3& v : seen.triangles) EXPECT_LT(v.y, 0.5f);
}

using NavMeshSceneTest = testing_support::HeadlessFixture;

TEST_F(NavMeshSceneTest, SceneThatCannotBeBakedLoadsWithAWarningAndInvalidPaths) {
    struct Case {
        const char* name;
        const char* settings;
        const char* objects;
        const char* why;
    };
    // The seeker comes last in the object list, which is why the objects of the cases end with a
    // comma and the case without geometry can be empty.
    const char* seekerObject = R"({ "name": "Seeker", "components": [ { "type": "NavPathFinder" } ] })";
    const Case cases[] = {
        {"no geometry", "{}", "", "no static geometry"},
        {"no walkable surface", "{}",
         R"({ "name": "Pole", "components": [ { "type": "Nav_Static_Box", "Size": [1, 30, 1] } ] },)",
         "no walkable surface"},
        {"cell size out of range", R"({ "Cell_Size": 0 })",
         R"({ "name": "Floor", "components": [ { "type": "Nav_Static_Box", "Size": [50, 1, 50] } ] },)",
         "Cell_Size"},
    };
    for (const Case& c : cases) {
        logs.clear();
        const std::string text = std::string(R"({ "scene": "Bad", "settings": { "navigation": )") + c.settings +
                                 R"( }, "objects": [ )" + c.objects + seekerObject + "] }";
        // The load itself must succeed: a mesh that cannot be baked is a warning, not a reason to
        // refuse the scene.
        ASSERT_TRUE(loadSceneText(text)) << c.name;
        EXPECT_GE(logs.count(LogLevel::Warning, c.why), 1) << c.name;
        EXPECT_TRUE(logs.contains(LogLevel::Warning, "not baked")) << c.name;
        // Looked up again for each case, since every load makes a new scene with its own seeker.
        auto* finder = scene().find("Seeker")->getComponent<NavPathFinder>();
        EXPECT_FALSE(finder->setDestination(Vec3(5, 0, 5))) << c.name;
        EXPECT_EQ(finder->status(), NavPathStatus::Invalid) << c.name;
        // Frames must also run with a path finder that has a destination but no mesh.
        frames(2);
    }
}

TEST_F(NavMeshSceneTest, BadSettingsAreNamed) {
    struct Case {
        const char* settings;
        const char* why;
    };
    const Case cases[] = {
        {R"({ "Agent_Radius": "wide" })", "Agent_Radius: expected a number"},
        {R"({ "Tile_Size": 32.5 })", "Tile_Size: expected an integer"},
        {R"({ "Agent_Radious": 2 })", "Agent_Radious: unknown navigation setting"},
    };
    for (const Case& c : cases) {
        logs.clear();
        ASSERT_TRUE(loadSceneText(std::string(R"({ "scene": "S", "settings": { "navigation": )") + c.settings +
                                  R"( }, "objects": [] })"));
        EXPECT_TRUE(logs.contains(LogLevel::Warning, c.why)) << c.settings;
        // The warning also gives the place in the scene file, so the setting can be found from the
        // log alone.
        EXPECT_TRUE(logs.contains(LogLevel::Warning, "/settings/navigation")) << c.settings;
    }
}

TEST_F(NavMeshSceneTest, CollectorsFeedTheBakeOfAnEmptyScene) {
    // A collector adds geometry that is not in the scene's objects. It is registered outside the
    // scene, so the id is kept to remove it again before other tests bake.
    const int id = addNavGeometryCollector([](Scene&, NavGeometry& g) { g.addBox(Vec3(0, -0.5f, 0), Vec3(20, 0.5f, 20)); });
    auto* nav = scene().system<NavMeshSystem>();
    ASSERT_NE(nav, nullptr);
    EXPECT_FALSE(nav->baked()) << "a scene made without a file bakes only on demand";
    EXPECT_TRUE(nav->bake());
    removeNavGeometryCollector(id);
    std::vector<Vec3> corners;
    EXPECT_EQ(nav->findPath(Vec3(-10, 0, -10), Vec3(10, 0, 10), Vec3(2, 4, 2), corners), NavPathStatus::Complete);
    // The second bake fails because the geometry is gathered anew each time; the box from the
    // first bake is not kept.
    EXPECT_FALSE(nav->bake()) << "without the collector there is nothing to bake";
}

TEST_F(NavMeshSceneTest, ASceneThatBakesLaterSaysNothingAtLoadAndBakesOnDemand) {
    // A battle switches its chosen level's ground on after loading: the empty bake at load would only warn.
    ASSERT_TRUE(loadSceneText(R"({ "scene": "Later", "settings": { "navigation": { "Bake_On_Load": false } },
        "objects": [ { "name": "Floor", "active": false,
                       "components": [ { "type": "Nav_Static_Box", "Size": [50, 1, 50] } ] } ] })"));
    auto* nav = scene().system<NavMeshSystem>();
    ASSERT_NE(nav, nullptr);
    EXPECT_FALSE(nav->baked());
    // With Bake_On_Load off, the floor being inactive at load raises no complaint.
    EXPECT_FALSE(logs.contains(LogLevel::Warning, "not baked"));
    ASSERT_EQ(scene().roots().size(), 1u);
    // Switched on before bake(), so that the floor is there to be gathered.
    scene().roots().front()->setActive(true);
    EXPECT_TRUE(nav->bake());
    std::vector<Vec3> corners;
    // The floor is 1 m high and centred on the origin, so its top, where the path runs, is at y =
    // 0.5.
    EXPECT_EQ(nav->findPath(Vec3(-10, 0.5f, -10), Vec3(10, 0.5f, 10), Vec3(2, 4, 2), corners), NavPathStatus::Complete);
}

} // namespace
} // namespace platform
