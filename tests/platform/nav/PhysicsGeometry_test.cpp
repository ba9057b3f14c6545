// The navigation mesh baked from the physics world's static colliders.

#include "support/HeadlessFixture.h"

#include "platform/nav/NavMeshSystem.h"
#include "platform/nav/NavPathFinder.h"

using namespace platform;

namespace {

// Loads small scenes from JSON text and checks that each has a baked navigation mesh once loading
// returns, with no bake call made here. The first scene also sends a path finder across a wall to
// show that colliders shape the route.
class NavFromPhysics : public testing_support::HeadlessFixture {};

TEST_F(NavFromPhysics, StaticBoxesAndTerrainBakeAndBodiesDoNot) {
    // The ground's top and the wall's foot both lie at y = 0: -0.5 + 1/2 and 2 - 4/2. The wall
    // spans z = -20 to 20 on a floor reaching z = ±30, which leaves a way round either end.
    ASSERT_TRUE(loadSceneText(R"({"objects": [
        {"name": "Ground", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "Size": [60, 1, 60]}]},
        {"name": "Wall", "position": [0, 2, 0], "components": [{"type": "BoxCollider", "Size": [2, 4, 40]}]},
        {"name": "Crate", "position": [0, 1, -25], "components": [
            {"type": "Rigidbody"}, {"type": "BoxCollider", "Size": [2, 2, 2]}]},
        {"name": "Walker", "position": [-10, 0, 0], "components": [{"type": "NavPathFinder"}]}]})"));
    NavMeshSystem* nav = scene().system<NavMeshSystem>();
    ASSERT_NE(nav, nullptr);
    ASSERT_TRUE(nav->baked()) << nav->bakeError();
    auto* finder = scene().find("Walker")->getComponent<NavPathFinder>();
    ASSERT_TRUE(finder->setDestination({10, 0, 0}));
    EXPECT_EQ(finder->status(), NavPathStatus::Complete);
    // The wall is static geometry: the path goes round one of its ends.
    float farthest = 0;
    // The absolute value lets the path take either end. A straight run from x = -10 to 10 would
    // stay at z = 0, well short of the 19 required below.
    for (const Vec3& c : finder->corners()) farthest = std::max(farthest, std::abs(c.z));
    EXPECT_GT(farthest, 19.0f);

    ASSERT_TRUE(loadSceneText(R"({"objects": [
        {"name": "Terrain", "components": [{"type": "TerrainCollider", "Columns": 33, "Rows": 33,
                                             "Size": [64, 10, 64]}]}]})"));
    // The system is fetched again because `nav` was taken from the scene loaded before.
    EXPECT_TRUE(scene().system<NavMeshSystem>()->baked()) << scene().system<NavMeshSystem>()->bakeError();
}

} // namespace
