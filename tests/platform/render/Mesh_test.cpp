/*
 * Checks mesh shapes at two levels. The plain tests build a mesh from a description and compare
 * its vertices, winding and detail level with values worked out by hand. The fixture tests load
 * small scenes from JSON text and question the renderers in them, so they also cover how component
 * fields reach the mesh description, the bounds and the material. Bounds are asked for through
 * calls that return false when there is no shape, and the tests check that result before reading
 * the two corner vectors.
 */
#include "platform/render/Mesh.h"
#include "platform/render/MeshBounds.h"
#include "platform/render/MeshRenderer.h"

#include "support/HeadlessFixture.h"

namespace {

using platform::MeshDesc;
using platform::MeshKind;
using platform::Vec3;

// Compares component by component, so a failure shows which axis is off. The tolerance is
// absolute, so callers with large shapes pass one scaled to the shape.
void expectNear(const Vec3& a, const Vec3& b, float tol = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

// Holds two independent results against the same table: the bounds computed from the description
// alone, and those gathered from the built vertices. A change to a shape's placement has to be
// made in both places to pass.
TEST(Mesh, BoundsOfEachPrimitiveMatchItsVertices) {
    const std::vector<float> heights = {0, 1, 2, 0.5f};
    struct Case {
        const char* name;
        MeshDesc desc;
        Vec3 lo, hi;
    };
    // Expected corners are centre plus and minus half the size: the box spans 1 - 1 = 0 to 1 + 1 =
    // 2 in x. Two shapes differ. The plane ignores its y size of 7 and stays flat at y = 0. The
    // height field starts at its corner instead of being centred, and its top is the highest
    // sample times the y size, 2 × 3 = 6.
    const Case cases[] = {
        {"box", {MeshKind::Box, {2, 4, 6}, {1, 0, 0}}, {0, -2, -3}, {2, 2, 3}},
        {"cylinder", {MeshKind::Cylinder, {1, 3, 1}, {0, 1.5f, 0}, 16}, {-0.5f, 0, -0.5f}, {0.5f, 3, 0.5f}},
        {"sphere", {MeshKind::Sphere, {2, 2, 2}, {0, 0, 0}, 24}, {-1, -1, -1}, {1, 1, 1}},
        {"plane", {MeshKind::Plane, {10, 7, 4}}, {-5, 0, -2}, {5, 0, 2}},
        {"heightfield", {MeshKind::HeightField, {8, 3, 8}, {0, 0, 0}, 24, 2, &heights}, {0, 0, 0}, {8, 6, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Vec3 lo, hi;
        ASSERT_TRUE(platform::meshBounds(c.desc, lo, hi));
        expectNear(lo, c.lo);
        expectNear(hi, c.hi);
        const platform::MeshData m = platform::buildMesh(c.desc);
        ASSERT_FALSE(m.indices.empty());
        // Starts inside out, beyond the coordinates used here, so the first vertex replaces both
        // corners.
        Vec3 vlo(1e9f), vhi(-1e9f);
        for (const auto& v : m.vertices) {
            vlo = glm::min(vlo, v.position);
            vhi = glm::max(vhi, v.position);
        }
        // Round shapes touch their bounds at the segment points only; 16 segments come within 2%.
        expectNear(vlo, c.lo, 0.02f * glm::length(c.hi - c.lo));
        expectNear(vhi, c.hi, 0.02f * glm::length(c.hi - c.lo));
    }
}

// Back-face culling draws only triangles that wind counter-clockwise seen from outside; in the
// left-handed frame that means cross(b - a, c - a) points into the shape.
TEST(Mesh, ClosedShapesWindCounterClockwiseFromOutside) {
    for (MeshKind kind : {MeshKind::Box, MeshKind::Cylinder, MeshKind::Sphere}) {
        MeshDesc d{kind, {1, 2, 1}, {0, 0, 0}, 12};
        const platform::MeshData m = platform::buildMesh(d);
        // Indices are unsigned, so the bound is written as t + 2 < size; size - 2 would wrap round
        // on an empty list.
        for (size_t t = 0; t + 2 < m.indices.size(); t += 3) {
            const Vec3 a = m.vertices[m.indices[t]].position, b = m.vertices[m.indices[t + 1]].position,
                       c = m.vertices[m.indices[t + 2]].position;
            // The shapes are convex and centred on the origin, so a triangle's centroid, taken as
            // a vector, points outward. A negative dot product with it therefore means the normal
            // points inward. A centre other than zero would invalidate this check.
            const Vec3 n = glm::cross(b - a, c - a);
            if (glm::length(n) < 1e-9f) continue; // the sphere's poles
            ASSERT_LT(glm::dot(n, (a + b + c) / 3.0f), 0.0f) << "kind " << static_cast<int>(kind) << " triangle " << t / 3;
        }
    }
}

// Small shapes are drawn coarser, but never finer than made, and a distant model keeps its place and
// extent as a box; shapes whose vertices move are never swapped.
TEST(Mesh, CoarserShapesForSmallSizesOnScreen) {
    // Stands in for a loaded model with nothing but its bounds set, which is enough for the box
    // replacement below. The description keeps its address, so it must outlive the uses of model.
    platform::MeshData link;
    link.boundsMin = {-0.2f, 0.0f, -0.1f};
    link.boundsMax = {0.2f, 0.1f, 0.3f};
    const MeshDesc wheel{MeshKind::Cylinder, {0.5f, 0.3f, 0.5f}, {0, 0, 0}, 24};
    const MeshDesc coarseWheel{MeshKind::Cylinder, {0.5f, 0.3f, 0.5f}, {0, 0, 0}, 6};
    MeshDesc model{MeshKind::Model, {2, 2, 2}, {0, 1, 0}};
    model.model = &link;
    const MeshDesc box{MeshKind::Box, {1, 1, 1}};
    struct Case {
        const char* name;
        MeshDesc desc;
        float pixels;
        bool ownVertices;
        int level;
        int segments;
    };
    // A 24-segment wheel drops to 12 at level 1 and 8 at level 2, while one made with 6 keeps 6
    // although its level is 2. Moving vertices hold a model at level 0 even at 5 pixels, and a box
    // stays at level 0 at a single pixel.
    const Case cases[] = {
        {"large wheel", wheel, 200, false, 0, 24},  {"wheel", wheel, 30, false, 1, 12},
        {"small wheel", wheel, 5, false, 2, 8},     {"few segments stay", coarseWheel, 5, false, 2, 6},
        {"large model", model, 100, false, 0, 24},  {"moving vertices", model, 5, true, 0, 24},
        {"box", box, 1, false, 0, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int level = platform::detailLevel(c.desc, c.pixels, c.ownVertices);
        EXPECT_EQ(level, c.level);
        EXPECT_EQ(platform::coarseMesh(c.desc, level).segments, c.segments);
    }
    ASSERT_EQ(platform::detailLevel(model, 5), 2);
    // The replacement box carries the model's size and offset: x is (0.2 + 0.2) × 2 = 0.8 wide,
    // and the centre's y is 0.05 × 2 + 1 = 1.1.
    const MeshDesc far = platform::coarseMesh(model, 2);
    EXPECT_EQ(far.kind, MeshKind::Box);
    expectNear(far.size, {0.8f, 0.2f, 0.8f});
    expectNear(far.center, {0.0f, 1.1f, 0.2f});
}

class MeshRendererTest : public testing_support::HeadlessFixture {};

// An object without a renderer must give false, so a caller can tell it from a shape of zero size.
TEST_F(MeshRendererTest, LocalBoundsForFittingColliders) {
    ASSERT_TRUE(loadSceneText(R"({
      "scene": "B",
      "objects": [
        { "name": "Hull", "scale": [2, 2, 2],
          "components": [ { "type": "MeshRenderer", "Mesh": "box", "Size": [3, 1, 6], "Center": [0, 0.5, 0] } ] },
        { "name": "Empty" }
      ]
    })"));
    Vec3 centre, size;
    ASSERT_TRUE(platform::meshLocalBounds(*scene().find("Hull"), centre, size));
    expectNear(centre, {0, 0.5f, 0});
    expectNear(size, {3, 1, 6}); // local: the object's scale is the collider's business
    EXPECT_FALSE(platform::meshLocalBounds(*scene().find("Empty"), centre, size));
}

// World bounds are kept between calls: each change that moves them must show at once.
TEST_F(MeshRendererTest, WorldBoundsFollowEveryChangeOfPoseAndShape) {
    ASSERT_TRUE(loadSceneText(R"({
      "scene": "B",
      "objects": [
        { "name": "Hull", "children": [
          { "name": "Box", "position": [1, 0, 0], "components": [ { "type": "MeshRenderer", "Mesh": "box" } ] },
          { "name": "Field", "components": [ { "type": "MeshRenderer", "Mesh": "heightfield", "Size": [2, 1, 2],
                                                "Height_Resolution": 2, "Heights": [0, 0, 0, 0] } ] } ] }
      ]
    })"));
    auto& box = *scene().find("Hull/Box")->getComponent<platform::MeshRenderer>();
    auto& field = *scene().find("Hull/Field")->getComponent<platform::MeshRenderer>();
    Vec3 lo, hi;
    // Asks twice, so both the recomputed and the kept result are checked after each change. A
    // failed ASSERT leaves just this lambda, and the steps after it still run.
    auto expectBox = [&](const char* step, Vec3 min, Vec3 max) {
        SCOPED_TRACE(step);
        ASSERT_TRUE(box.worldBounds(lo, hi));
        expectNear(lo, min);
        expectNear(hi, max);
        ASSERT_TRUE(box.worldBounds(lo, hi)); // asked again unchanged: the same
        expectNear(lo, min);
        expectNear(hi, max);
    };
    // The steps build on one another, so their order matters: each expected box includes the
    // earlier changes.
    expectBox("as loaded", {0.5f, -0.5f, -0.5f}, {1.5f, 0.5f, 0.5f});
    scene().find("Hull")->transform().setPosition({0, 2, 0});
    expectBox("parent moved", {0.5f, 1.5f, -0.5f}, {1.5f, 2.5f, 0.5f});
    box.Size = {2, 1, 1};
    expectBox("wider", {0, 1.5f, -0.5f}, {2, 2.5f, 0.5f});
    box.Center = {0, 1, 0};
    expectBox("centre raised", {0, 2.5f, -0.5f}, {2, 3.5f, 0.5f});
    // The plane is flat at its centre: parent height 2 plus centre 1 puts both corners at y = 3,
    // while x and z keep the extent of the box.
    box.Mesh = "plane";
    expectBox("a plane", {0, 3, -0.5f}, {2, 3, 0.5f});

    ASSERT_TRUE(field.worldBounds(lo, hi));
    EXPECT_NEAR(hi.y, 2.0f, 1e-5f);
    // The list still holds four samples, so a kept result that watched its length alone would miss
    // this. The new top is 1 × 1 above the parent's height of 2.
    field.Heights = {0, 1, 0, 0}; // samples change in place
    ASSERT_TRUE(field.worldBounds(lo, hi));
    EXPECT_NEAR(hi.y, 3.0f, 1e-5f);
}

TEST_F(MeshRendererTest, BadShapesAreLoggedWithTheObjectAndDrawNothing) {
    ASSERT_TRUE(loadSceneText(R"({
      "scene": "B",
      "objects": [
        { "name": "Odd", "components": [ { "type": "MeshRenderer", "Mesh": "torus" } ] },
        { "name": "Field", "components": [ { "type": "MeshRenderer", "Mesh": "heightfield", "Height_Resolution": 3,
                                              "Heights": [0, 1] } ] }
      ]
    })"));
    // Both errors are already logged after loading, before bounds are asked for. Each names its
    // object, so a content author can find it.
    EXPECT_TRUE(logs.contains(platform::LogLevel::Error, "'Odd': unknown Mesh \"torus\""));
    EXPECT_TRUE(logs.contains(platform::LogLevel::Error, "'Field': Heights must hold"));
    Vec3 lo, hi;
    // An unknown shape has no bounds, while the field with too few samples below still has them.
    EXPECT_FALSE(scene().find("Odd")->getComponent<platform::MeshRenderer>()->worldBounds(lo, hi));
    // Missing samples read as 0 rather than past the end of the list.
    EXPECT_TRUE(scene().find("Field")->getComponent<platform::MeshRenderer>()->worldBounds(lo, hi));
}

TEST_F(MeshRendererTest, SharedMaterialsChangeTogether) {
    ASSERT_TRUE(loadSceneText(R"({
      "scene": "M",
      "objects": [
        { "name": "A", "components": [ { "type": "MeshRenderer", "Mesh": "box", "Texture": "textures/camo_green.png",
                                          "Texture_Offset": [0.25, 0] } ] },
        { "name": "B", "components": [ { "type": "MeshRenderer", "Mesh": "box" } ] }
      ]
    })"));
    auto* a = scene().find("A")->getComponent<platform::MeshRenderer>();
    auto* b = scene().find("B")->getComponent<platform::MeshRenderer>();
    EXPECT_EQ(a->material().mainTexture, "textures/camo_green.png");
    // Offsets are kept per texture name, and a name that was never given one reads as zero.
    EXPECT_EQ(a->material().textureOffset("_MainTex"), platform::Vec2(0.25f, 0));
    EXPECT_EQ(a->material().textureOffset("_BumpMap"), platform::Vec2(0, 0));
    // Shared before the edits below, so they reach B through the common material and not through a
    // copy taken afterwards. This relies on material() handing out the shared object itself,
    // without splitting off a private one.
    b->setSharedMaterial(a->sharedMaterial());
    a->material().setTextureOffset("_MainTex", {0.5f, 0});
    a->material().mainTexture = "textures/camo_desert.png";
    EXPECT_EQ(b->material().mainTextureOffset(), platform::Vec2(0.5f, 0));
    EXPECT_EQ(b->material().mainTexture, "textures/camo_desert.png");
}

} // namespace
