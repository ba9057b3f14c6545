// Draws a small scene in a real GL context (SDL's offscreen driver on EGL, or the display that is
// there) and checks the picture. Reports itself skipped, with the reason, where no context can be had.

#include "platform/core/WindowHooks.h"
#include "platform/render/Camera.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/WindowService.h"

#include "support/HeadlessFixture.h"
#include "support/LeakChecks.h"

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <link.h>

namespace {

using platform::Vec3;

// Keeps the GL driver that the context loaded in memory to the end of the process. The driver keeps some
// memory for good and is unloaded when the window goes; pinned, its frames can still be named (and
// suppressed, see support/LeakSuppressions.cpp) when the leak checker of sanitizer builds runs at exit.
void pinGlDrivers() {
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            if (info->dlpi_name && std::strstr(info->dlpi_name, "_dri.so"))
                dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
}

struct Pixel {
    int r, g, b;
    int sum() const { return r + g + b; }
};

class ScreenshotTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::log::setConsoleMinimum(platform::LogLevel::Warning);
        // Without a display, draw offscreen; an explicit choice of the caller is kept.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        platform::EngineOptions o;
        o.headless = false;
        o.contentDir = TANKS_SOURCE_DIR "/content";
        engine = std::make_unique<platform::Engine>(o);
        platform::WindowOptions w;
        w.width = 320;
        w.height = 240;
        w.hidden = true;
        w.vsync = false;
        std::string why;
        auto service = platform::WindowService::create(*engine, w, &why);
        if (!service) GTEST_SKIP() << "no GL context can be had here: " << why;
        window = service.get();
        engine->addService(std::move(service));
        pinGlDrivers();
        testing_support::skipLeakCheckAtExit();
    }
    void TearDown() override { engine.reset(); }

    bool load(std::string_view text) {
        platform::ContentError error;
        auto parsed = platform::ContentLibrary::parseText(text, "inline.json", false, error);
        if (!parsed) {
            ADD_FAILURE() << error.message();
            return false;
        }
        engine->content().buildScene(engine->newEmptyScene("Shot"), *parsed);
        return true;
    }

    Pixel at(const Vec3& world) const {
        const auto* cam = platform::Camera::main(*engine->scene());
        const Vec3 s = cam->worldToScreenPoint(world);
        return atPixel(static_cast<int>(s.x), static_cast<int>(s.y));
    }
    Pixel atPixel(int x, int y) const {
        const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
        return {pixels[i], pixels[i + 1], pixels[i + 2]};
    }
    void grab() {
        engine->frame(1.0 / 60.0);
        // The frame was presented; draw the same picture again and read it before it is swapped away.
        platform::Scene& s = *engine->scene();
        window->drawScene(s);
        ASSERT_TRUE(window->readPixels(pixels, width, height));
    }

    std::unique_ptr<platform::Engine> engine;
    platform::WindowService* window = nullptr;
    std::vector<uint8_t> pixels;
    int width = 0, height = 0;
};

// A red box floats over a white ground under a sun straight above: the ground beneath it is in shadow,
// the ground beside it is lit, the sky is the camera's clear colour at the horizon, and the box shows where the
// camera's own projection says it is.
TEST_F(ScreenshotTest, LitShadowedSceneLooksRight) {
    ASSERT_TRUE(load(R"({
      "scene": "Shot",
      "objects": [
        { "name": "Cam", "tag": "MainCamera", "position": [0, 4, -8], "rotation": [26.6, 0, 0],
          "components": [ { "type": "Camera", "Field_Of_View": 60, "Clear_Color": [0.2, 0.4, 0.8, 1] } ] },
        { "name": "Sun", "rotation": [90, 0, 0],
          "components": [ { "type": "Light", "Intensity": 1, "Shadow_Strength": 1, "Ambient": 0.2 } ] },
        { "name": "Ground", "components": [ { "type": "MeshRenderer", "Mesh": "plane", "Size": [40, 0, 40] } ] },
        { "name": "Box", "position": [0, 2, 0],
          "components": [ { "type": "MeshRenderer", "Mesh": "box", "Color": [1, 0, 0, 1] } ] }
      ]
    })"));
    grab();
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 240);
    EXPECT_EQ(static_cast<int>(platform::screen().width), 320);

    const Pixel box = at({0, 2, -0.5f});
    EXPECT_GT(box.r, 2 * box.g + 20) << "the box is red";
    const Pixel shadow = at({0, 0, 0});
    const Pixel lit = at({2.5f, 0, 0});
    EXPECT_GT(lit.sum(), 450) << "the lit ground is bright";
    EXPECT_LT(shadow.sum() * 2, lit.sum()) << "the ground under the box is in its shadow";
    // Just over the horizon (the view's top edge is 3.4 degrees up) the sky is the clear colour, at
    // most a fifth of the way to white with the haze.
    const Pixel sky = atPixel(5, height - 5);
    const Pixel clear{51, 102, 204};
    for (auto [got, want] : {std::pair{sky.r, clear.r}, std::pair{sky.g, clear.g}, std::pair{sky.b, clear.b}}) {
        EXPECT_GE(got + 2, want);
        EXPECT_LE(got, want + (255 - want) / 5 + 2);
    }
    EXPECT_GT(window->stats().drawCalls, 2);
}

// While a window draws, the pass keeps the flag of every renderer, heard of or not (headless runs test
// only those someone hears about), and the drawing leaves out what no camera sees.
TEST_F(ScreenshotTest, TheDrawnFrameCullsEveryRendererThatNoCameraSees) {
    ASSERT_TRUE(load(R"({
      "scene": "Shot",
      "objects": [
        { "name": "Cam", "tag": "MainCamera", "components": [ { "type": "Camera", "Clear_Color": [0, 0, 0, 1] } ] },
        { "name": "Box", "position": [0, 0, 5],
          "components": [ { "type": "MeshRenderer", "Mesh": "box", "Color": [1, 0, 0, 1] } ] }
      ]
    })"));
    platform::GameObject* box = engine->scene()->find("Box");
    const auto* renderer = box->getComponent<platform::MeshRenderer>();
    grab();
    EXPECT_TRUE(renderer->isVisible());
    const Pixel drawn = atPixel(width / 2, height / 2);
    EXPECT_GT(drawn.r, 2 * drawn.g + 20) << "the red box is drawn";
    const platform::RenderStats seen = window->stats();

    box->transform().setPosition({0, 0, -5}); // behind the camera
    grab();
    EXPECT_FALSE(renderer->isVisible());
    const Pixel empty = atPixel(width / 2, height / 2);
    EXPECT_LT(empty.r, empty.g + 20) << "no red box";
    EXPECT_LT(window->stats().triangles, seen.triangles) << "the box is left out, not drawn off screen";

    box->transform().setPosition({0, 0, 5});
    grab();
    EXPECT_TRUE(renderer->isVisible());
    EXPECT_EQ(window->stats().triangles, seen.triangles);
}

TEST_F(ScreenshotTest, WritesAPngOfTheFrameAndShowsMissingTexturesInMagenta) {
    ASSERT_TRUE(load(R"({
      "scene": "Shot",
      "objects": [
        { "name": "Cam", "tag": "MainCamera", "position": [0, 0, -3],
          "components": [ { "type": "Camera" } ] },
        { "name": "Wall", "components": [ { "type": "MeshRenderer", "Mesh": "box", "Size": [8, 8, 0.1],
                                            "Texture": "textures/no_such.png" } ] }
      ]
    })"));
    platform::LogCapture logs;
    const auto file = std::filesystem::temp_directory_path() / "tanks_screenshot_test.png";
    std::filesystem::remove(file);
    window->requestScreenshot(file.string());
    engine->frame(1.0 / 60.0);
    EXPECT_FALSE(window->screenshotPending());
    EXPECT_TRUE(logs.contains(platform::LogLevel::Error, "'textures/no_such.png' cannot be read"));

    // The PNG's header holds its size: width and height are the big-endian words at bytes 16 and 20.
    std::ifstream in(file, std::ios::binary);
    ASSERT_TRUE(in) << "no screenshot at " << file;
    unsigned char header[24] = {};
    in.read(reinterpret_cast<char*>(header), sizeof header);
    EXPECT_EQ(header[1], 'P');
    EXPECT_EQ((header[18] << 8) | header[19], 320);
    EXPECT_EQ((header[22] << 8) | header[23], 240);
    std::filesystem::remove(file);

    grab();
    const Pixel centre = atPixel(width / 2, height / 2);
    EXPECT_GT(centre.r, centre.g + 40);
    EXPECT_GT(centre.b, centre.g + 40);
}

// A splatted ground: the weight map (here the white arrowhead on a clear ground) lays sand over the
// grass where it is white and leaves the grass where it is empty.
TEST_F(ScreenshotTest, SplatMapLaysItsTexturesWhereItsWeightsAre) {
    ASSERT_TRUE(load(R"({
      "scene": "Shot",
      "objects": [
        { "name": "Cam", "tag": "MainCamera", "position": [0, 30, 0], "rotation": [90, 0, 0],
          "components": [ { "type": "Camera", "Field_Of_View": 80 } ] },
        { "name": "Sun", "rotation": [90, 0, 0], "components": [ { "type": "Light", "Intensity": 1, "Ambient": 0.3, "Shadows": false } ] },
        { "name": "Ground", "position": [0, 0, 0], "components": [ { "type": "MeshRenderer", "Mesh": "plane",
          "Size": [40, 0, 40], "Texture": "textures/ground_grass.png", "Splat_Map": "textures/marker_arrow.png",
          "Splat_Textures": ["textures/ground_sand.png", "textures/ground_sand.png", "textures/ground_sand.png"] } ] }
      ]
    })"));
    grab();
    const Pixel middle = at({0, 0, 0}), corner = at({15, 0, 15});
    EXPECT_GT(middle.r, middle.g) << "sand where the map is white";
    EXPECT_GT(middle.sum(), corner.sum()) << "the sand is brighter than the grass";
    EXPECT_GT(corner.g, corner.r) << "grass where the map is empty";
    EXPECT_EQ(window->stats().drawCalls, 1) << "drawn once, in its own pass";
}

} // namespace
