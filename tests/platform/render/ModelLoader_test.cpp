// Mesh files through the mesh library: a file's triangles in the game's frame with the renderer's
// scale and offset, and a missing or broken file as one error naming it, drawing nothing.

#include "support/HeadlessFixture.h"

#include "platform/render/MeshRenderer.h"
#include "platform/render/ModelLoader.h"

#include <string>

using namespace platform;

namespace {

class ModelLoader : public testing_support::HeadlessFixture {
protected:
    // Points the content folder at the test data, so the model paths below resolve there.
    ModelLoader() : HeadlessFixture(TANKS_SOURCE_DIR "/tests/data/content") {}
    // The file name is closed by the quote added after it, so extra must begin with a comma and
    // hold further JSON fields. EXPECT is used because ASSERT cannot appear in a function that
    // returns a value.
    MeshRenderer& model(const std::string& file, const std::string& extra = "") {
        EXPECT_TRUE(loadSceneText(R"({"scene": "M", "objects": [{"name": "Piece", "components": [
            {"type": "MeshRenderer", "Mesh": "model", "Model": ")" + file + "\"" + extra + "}]}]}"));
        return *scene().find("Piece")->getComponent<MeshRenderer>();
    }
};

TEST_F(ModelLoader, AFileIsMirroredIntoTheGameFrameAndScaled) {
    MeshRenderer& r = model("models/wedge.obj", R"(, "Size": [2, 1, 1], "Center": [0, 0.5, 0])");
    Vec3 lo, hi;
    ASSERT_TRUE(r.localBounds(lo, hi));
    EXPECT_NEAR(lo.x, -2.0f, 1e-5f) << "right-handed x 0..1 is the game's -1..0, times 2";
    EXPECT_NEAR(hi.x, 0.0f, 1e-5f);
    EXPECT_NEAR(lo.y, 0.5f, 1e-5f);
    EXPECT_NEAR(hi.z, 1.0f, 1e-5f);
    const MeshData data = buildMesh(r.meshDesc());
    // Quads are split in two: (2 + 3 × 2) = 8 triangles of 3 indices.
    EXPECT_EQ(data.indices.size(), 3u * 8u) << "two triangles and three quads";
    // Every triangle faces the way its normals point after the mirror.
    for (size_t t = 0; t < data.indices.size(); t += 3) {
        const MeshVertex& a = data.vertices[data.indices[t]];
        const MeshVertex& b = data.vertices[data.indices[t + 1]];
        const MeshVertex& c = data.vertices[data.indices[t + 2]];
        // Front faces have a cross product pointing against their normals in this left-handed
        // frame. Mirroring one axis reverses winding, so the loader must swap the index order too.
        // Zero is allowed for triangles without area.
        EXPECT_LE(glm::dot(glm::cross(b.position - a.position, c.position - a.position), a.normal + b.normal + c.normal), 0.0f);
    }
    EXPECT_FALSE(logs.contains(LogLevel::Error, "mesh file"));
}

TEST_F(ModelLoader, MissingOrBrokenFilesAreAnErrorNamingTheFile) {
    struct Case { const char* file; const char* why; };
    // A missing and an unreadable file share one message, and an empty name has its own. Each
    // expected text is distinct, so an error left from an earlier case cannot satisfy a later one.
    const Case cases[] = {{"models/none.gltf", "models/none.gltf' cannot be loaded"},
                          {"models/broken.gltf", "models/broken.gltf' cannot be loaded"},
                          {"", "no Model is given"}};
    for (const Case& c : cases) {
        MeshRenderer& r = model(c.file);
        EXPECT_TRUE(logs.contains(LogLevel::Error, c.why)) << c.file;
        Vec3 lo, hi;
        EXPECT_FALSE(r.localBounds(lo, hi)) << c.file << " draws nothing";
        // Runs on with the unusable mesh, since the failure must not stop the frame loop.
        frames(2);
    }
}

} // namespace
