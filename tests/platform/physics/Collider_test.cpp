// Collider bounds: a shape's bounds from its fields agree with the shape the world simulates, and
// come out in the frame asked for.

#include "platform/physics/PhysicsTestSupport.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

using namespace platform;

namespace {

class ColliderBounds : public testing_support::PhysicsFixture {
protected:
    static float largest(const Vec3& v) { return std::max({std::abs(v.x), std::abs(v.y), std::abs(v.z)}); }
};

TEST_F(ColliderBounds, DeclaredBoundsMatchTheSimulatedShape) {
    struct Case { const char* name; std::string object; };
    const Case cases[] = {
        {"scaled box", R"("scale": [2, 1, 3], "components": [{"type": "BoxCollider", "Size": [1, 2, 1], "Center": [0.5, 0, 0]}])"},
        {"box turned a quarter", R"("rotation": [0, 90, 0], "components": [{"type": "BoxCollider", "Size": [4, 1, 2]}])"},
        {"sphere takes the largest scale", R"("scale": [1, 2, 1], "components": [{"type": "SphereCollider", "Radius": 0.5}])"},
        {"capsule along z", R"("scale": [1, 1, 2], "components": [{"type": "CapsuleCollider", "Radius": 0.4, "Height": 3, "Direction": 2}])"},
        {"short capsule is a ball", R"("components": [{"type": "CapsuleCollider", "Radius": 1, "Height": 0.5}])"},
        {"mesh", R"("scale": [2, 2, 2], "components": [{"type": "MeshCollider", "Convex": true,
                     "Vertices": [[0, 0, 0], [1, 0, 0], [0, 1, 0], [0, 0, -1]]}])"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(loadSceneText(R"({"objects": [{"name": "Frame"}, {"name": "Shape", "position": [1, 2, 3], )" +
                                  c.object + "}]}"));
        steps(1);
        const Collider& collider = *object("Shape").getComponent<Collider>();
        Vec3 simMin, simMax, min, max;
        ASSERT_TRUE(collider.bounds(simMin, simMax));
        ASSERT_TRUE(collider.boundsIn(object("Frame").transform(), min, max));
        // The simulated bounds carry the world's collision margin, a few centimetres on each side.
        EXPECT_LT(largest(min - simMin), 0.09f) << min.x << " " << min.y << " " << min.z;
        EXPECT_LT(largest(max - simMax), 0.09f) << max.x << " " << max.y << " " << max.z;
    }
}

TEST_F(ColliderBounds, BoundsComeOutInTheFrameAskedFor) {
    // A 2 x 1 x 4 box one metre ahead of a frame that is turned and lifted: in the frame's own
    // coordinates it lies where it was placed below it.
    ASSERT_TRUE(loadSceneText(R"({"objects": [{"name": "Frame", "position": [5, 1, 0], "rotation": [0, 45, 0],
        "children": [{"name": "Box", "position": [0, 0, 1], "components": [{"type": "BoxCollider", "Size": [2, 1, 4]}]}]}]})"));
    Vec3 min, max;
    ASSERT_TRUE(object("Frame/Box").getComponent<Collider>()->boundsIn(object("Frame").transform(), min, max));
    EXPECT_LT(glm::distance(min, Vec3(-1, -0.5f, -1)), 1e-4f);
    EXPECT_LT(glm::distance(max, Vec3(1, 0.5f, 3)), 1e-4f);
    // A terrain has no bounds of this kind.
    ASSERT_TRUE(loadSceneText(R"({"objects": [{"name": "Ground", "components": [{"type": "TerrainCollider"}]}]})"));
    EXPECT_FALSE(object("Ground").getComponent<Collider>()->boundsIn(object("Ground").transform(), min, max));
}

// The world finds shape changes by comparing each collider's fields with those its shape was made
// from. Game code writes a field directly, the content loader and the editor tools through its
// description; either way, and for one element of a list changed in place, the next step rebuilds the
// shape, for scenery and for a body's collider alike.
TEST_F(ColliderBounds, EveryShapeFieldChangeIsSeenWhicheverWayItIsWritten) {
    auto byName = [](Component& c, const char* field) { return c.type().field(field)->access->get(c); };
    struct Case {
        const char* name;
        const char* components;
        std::function<void(Collider&, bool direct)> write;
    };
    const Case cases[] = {
        {"box size", R"({"type": "BoxCollider", "Size": [1, 1, 1]})",
         [&](Collider& c, bool direct) {
             Vec3& size = direct ? static_cast<BoxCollider&>(c).Size : *static_cast<Vec3*>(byName(c, "Size"));
             size.y = 3;
         }},
        {"centre", R"({"type": "BoxCollider", "Size": [1, 1, 1]})",
         [&](Collider& c, bool direct) { (direct ? c.Center : *static_cast<Vec3*>(byName(c, "Center"))).x = 2; }},
        {"sphere radius", R"({"type": "SphereCollider", "Radius": 0.5})",
         [&](Collider& c, bool direct) {
             (direct ? static_cast<SphereCollider&>(c).Radius : *static_cast<float*>(byName(c, "Radius"))) = 2;
         }},
        {"capsule height", R"({"type": "CapsuleCollider", "Radius": 0.5, "Height": 2})",
         [&](Collider& c, bool direct) {
             (direct ? static_cast<CapsuleCollider&>(c).Height : *static_cast<float*>(byName(c, "Height"))) = 5;
         }},
        {"capsule direction", R"({"type": "CapsuleCollider", "Radius": 0.5, "Height": 3})",
         [&](Collider& c, bool direct) {
             (direct ? static_cast<CapsuleCollider&>(c).Direction : *static_cast<int*>(byName(c, "Direction"))) = 0;
         }},
        {"one mesh vertex", R"({"type": "MeshCollider", "Convex": true, "Vertices": [[0, 0, 0], [1, 0, 0], [0, 1, 0], [0, 0, 1]]})",
         [&](Collider& c, bool direct) {
             auto& v = direct ? static_cast<MeshCollider&>(c).Vertices : *static_cast<std::vector<Vec3>*>(byName(c, "Vertices"));
             v[1].x = 4;
         }},
        {"a mesh vertex more", R"({"type": "MeshCollider", "Convex": true, "Vertices": [[0, 0, 0], [1, 0, 0], [0, 1, 0], [0, 0, 1]]})",
         [&](Collider& c, bool direct) {
             auto& v = direct ? static_cast<MeshCollider&>(c).Vertices : *static_cast<std::vector<Vec3>*>(byName(c, "Vertices"));
             v.push_back(Vec3(0, -3, 0));
         }},
    };
    for (const Case& c : cases)
        for (const bool body : {false, true})
            for (const bool direct : {true, false}) {
                SCOPED_TRACE(std::string(c.name) + (body ? ", on a body" : ", scenery") + (direct ? ", in code" : ", by name"));
                const std::string components = std::string(c.components) +
                                               (body ? R"(, {"type": "Rigidbody", "Is_Kinematic": true})" : "");
                ASSERT_TRUE(loadSceneText(R"({"objects": [{"name": "Shape", "components": [)" + components + "]}]}"));
                steps(1);
                Collider& collider = *object("Shape").getComponent<Collider>();
                Vec3 min0, max0, min1, max1;
                ASSERT_TRUE(collider.bounds(min0, max0));
                c.write(collider, direct);
                steps(1);
                ASSERT_TRUE(collider.bounds(min1, max1));
                EXPECT_GT(largest(min1 - min0) + largest(max1 - max0), 0.4f);
            }
    // Terrain heights changed in place, and the world scale through a parent.
    ASSERT_TRUE(loadSceneText(R"({"objects": [{"name": "Ground", "components": [{"type": "TerrainCollider",
        "Columns": 2, "Rows": 2, "Size": [10, 1, 10], "Heights": [0, 0, 0, 0]}]},
        {"name": "Parent", "children": [{"name": "Ball", "components": [{"type": "SphereCollider", "Radius": 0.5}]}]}]})"));
    steps(1);
    Vec3 min0, max0, min1, max1;
    auto& terrain = *object("Ground").getComponent<TerrainCollider>();
    ASSERT_TRUE(terrain.bounds(min0, max0));
    static_cast<std::vector<float>*>(byName(terrain, "Heights"))->at(3) = 2;
    steps(1);
    ASSERT_TRUE(terrain.bounds(min1, max1));
    EXPECT_GT(max1.y - max0.y, 1.5f);
    Collider& ball = *object("Parent/Ball").getComponent<Collider>();
    ASSERT_TRUE(ball.bounds(min0, max0));
    object("Parent").transform().setLocalScale(Vec3(3.0f));
    steps(1);
    ASSERT_TRUE(ball.bounds(min1, max1));
    EXPECT_GT(max1.x - max0.x, 0.9f);
    // Under a new parent of another scale.
    GameObject& half = scene().createObject("Half");
    half.transform().setLocalScale(Vec3(0.5f));
    ball.transform().setParent(&half.transform(), false);
    steps(1);
    ASSERT_TRUE(ball.bounds(min1, max1));
    EXPECT_NEAR(max1.x - min1.x, 0.5f, 0.05f);
}

// The world scale a shape was made from is kept from step to step while no scale or parent changes
// anywhere; a new parent, and a turn below a parent of uneven scale, must still remake the shape. The
// rays see the simulated shape.
TEST_F(ColliderBounds, ANewParentOrATurnBelowAnUnevenScaleRemakesTheShape) {
    ASSERT_TRUE(loadSceneText(R"({"objects": [
        {"name": "Big", "scale": [3, 3, 3]},
        {"name": "Ball", "components": [{"type": "SphereCollider", "Radius": 0.5}]},
        {"name": "Tall", "position": [10, 0, 0], "scale": [1, 3, 1], "children": [
            {"name": "Stick", "components": [{"type": "BoxCollider"}]}]}]})"));
    auto hitsAt = [&](float x) { return world().raycast({x, 10, 0}, {0, -1, 0}, 20, -1); };
    steps(1);
    EXPECT_FALSE(hitsAt(1.0f));
    object("Ball").transform().setParent(&object("Big").transform(), false);
    steps(1);
    EXPECT_TRUE(hitsAt(1.0f)) << "the ball below a parent three times its size";
    // A quarter turn about z below (1, 3, 1) leaves the stick 1 m wide and 3 m tall; the scale it was
    // made from before the turn would make it 3 m wide.
    EXPECT_TRUE(hitsAt(10.4f));
    object("Tall/Stick").transform().setLocalRotation(glm::angleAxis(glm::radians(90.0f), Vec3(0, 0, 1)));
    steps(1);
    EXPECT_TRUE(hitsAt(10.4f));
    EXPECT_FALSE(hitsAt(11.0f)) << "the stick turned below its uneven parent";
}

} // namespace
