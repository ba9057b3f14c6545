// Collider bounds: a shape's bounds from its fields agree with the shape the world simulates, and
// come out in the frame asked for.

#include "platform/physics/PhysicsTestSupport.h"

#include <algorithm>
#include <cmath>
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

} // namespace
