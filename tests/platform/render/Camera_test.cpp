#include "platform/core/WindowHooks.h"
#include "platform/render/Camera.h"

#include "platform/core/Engine.h"
#include "platform/core/Scene.h"
#include "support/HeadlessFixture.h"

#include <cmath>

namespace {

using platform::Camera;
using platform::Vec3;
using platform::Vec4;

class CameraTest : public testing_support::HeadlessFixture {
protected:
    Camera& makeCamera(const Vec3& position, const Vec3& euler, const Vec4& viewport = {0, 0, 1, 1}) {
        auto& o = scene().createObject("Cam");
        o.transform().setPosition(position);
        o.transform().setEulerAngles(euler);
        auto* c = o.addComponent<Camera>();
        c->Viewport_Rect = viewport;
        return *c;
    }
};

struct ViewCase {
    const char* name;
    Vec4 viewport;
    Vec3 position;
    Vec3 euler;
    float fov;
};

class CameraRoundTrip : public CameraTest, public ::testing::WithParamInterface<ViewCase> {};

// World points go to the screen and back at their depth, whatever the viewport: an inset gun-sight view
// and a half-screen view must agree with the full screen about what lies under a pixel.
TEST_P(CameraRoundTrip, WorldToScreenAndBack) {
    const ViewCase& v = GetParam();
    Camera& cam = makeCamera(v.position, v.euler, v.viewport);
    cam.Field_Of_View = v.fov;
    const platform::PixelRect rect = cam.pixelRect();
    const float tanHalf = std::tan(v.fov * 0.5f * platform::kDegToRad);
    // Points given as fractions of the view's half extents (-1..1) at a depth, so the expected pixel is
    // known without the code under test.
    for (const Vec3& f : {Vec3(0, 0, 10), Vec3(0.5f, 0.2f, 25), Vec3(-0.9f, -0.6f, 7), Vec3(0.1f, 0.95f, 60)}) {
        const Vec3 offset(f.x * tanHalf * cam.aspect() * f.z, f.y * tanHalf * f.z, f.z);
        const Vec3 world = cam.transform().transformPoint(offset);
        const Vec3 s = cam.worldToScreenPoint(world);
        EXPECT_NEAR(s.z, offset.z, 1e-3f);
        EXPECT_NEAR(s.x, rect.x + (f.x + 1) * 0.5f * rect.width, 0.02f);
        EXPECT_NEAR(s.y, rect.y + (f.y + 1) * 0.5f * rect.height, 0.02f);
        EXPECT_TRUE(rect.contains({s.x, s.y})) << s.x << ", " << s.y;
        const Vec3 back = cam.screenToWorldPoint(s);
        EXPECT_NEAR(glm::distance(back, world), 0.0f, 2e-3f * offset.z);
        // The ray through that pixel passes through the point.
        const platform::Ray ray = cam.screenPointToRay({s.x, s.y});
        const float along = glm::dot(world - ray.origin, ray.direction);
        EXPECT_NEAR(glm::distance(ray.at(along), world), 0.0f, 2e-3f * offset.z);
    }
    // The point straight ahead sits at the centre of the camera's own pixel rectangle.
    const Vec3 centre = cam.worldToScreenPoint(cam.transform().transformPoint({0, 0, 10}));
    EXPECT_NEAR(centre.x, rect.x + rect.width / 2, 1e-2f);
    EXPECT_NEAR(centre.y, rect.y + rect.height / 2, 1e-2f);
}

INSTANTIATE_TEST_SUITE_P(Viewports, CameraRoundTrip,
                         ::testing::Values(ViewCase{"FullScreen", {0, 0, 1, 1}, {0, 2, -5}, {10, 30, 0}, 60},
                                           ViewCase{"GunSightInset", {0.35f, 0, 0.3f, 0.3f}, {4, 1, 2}, {5, 200, 0}, 12},
                                           ViewCase{"RightHalf", {0.5f, 0, 0.5f, 1}, {-3, 8, 0}, {45, 90, 10}, 75}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CameraTest, ProjectionFollowsTheLeftHandedFrame) {
    Camera& cam = makeCamera({0, 0, 0}, {0, 0, 0});
    // X right, Y up, Z forward: a point to the right and above lands right of and above the centre.
    const Vec3 s = cam.worldToScreenPoint({1, 1, 10});
    EXPECT_GT(s.x, 640.0f);
    EXPECT_GT(s.y, 360.0f);
    // The vertical field of view spans the screen height: tan(30°) × 10 m up is the top edge.
    EXPECT_NEAR(cam.worldToScreenPoint({0, std::tan(30.0f * platform::kDegToRad) * 10.0f, 10}).y, 720.0f, 0.05f);
    // Behind the camera the depth is negative.
    EXPECT_LT(cam.worldToScreenPoint({0, 0, -5}).z, 0.0f);
    // Positive yaw turns the view to the right: the world's +X is then straight ahead.
    cam.transform().setEulerAngles({0, 90, 0});
    const Vec3 ahead = cam.worldToScreenPoint({10, 0, 0});
    EXPECT_NEAR(ahead.x, 640.0f, 1e-2f);
    EXPECT_NEAR(ahead.z, 10.0f, 1e-4f);
}

TEST_F(CameraTest, AspectFollowsTheScreenSize) {
    Camera& cam = makeCamera({0, 0, 0}, {0, 0, 0}, {0, 0, 0.5f, 1});
    EXPECT_NEAR(cam.aspect(), 640.0f / 720.0f, 1e-5f);
    const platform::ScreenInfo saved = platform::screen();
    platform::screen().width = 2000;
    platform::screen().height = 1000;
    EXPECT_NEAR(cam.aspect(), 1.0f, 1e-5f);
    EXPECT_NEAR(cam.pixelRect().width, 1000.0f, 1e-3f);
    platform::screen() = saved;
}

TEST_F(CameraTest, MainIsTheEnabledCameraTaggedMainCamera) {
    EXPECT_EQ(Camera::main(scene()), nullptr);
    Camera& untagged = makeCamera({0, 0, 0}, {0, 0, 0});
    Camera& off = makeCamera({0, 0, 0}, {0, 0, 0});
    off.gameObject().setTag("MainCamera");
    off.setEnabled(false);
    Camera& on = makeCamera({0, 0, 0}, {0, 0, 0});
    on.gameObject().setTag("MainCamera");
    EXPECT_EQ(Camera::main(scene()), &on);
    on.gameObject().setActive(false);
    EXPECT_EQ(Camera::main(scene()), nullptr);
    (void)untagged;
}

// The cameras are kept in a list of their own rather than found among the components: it must hold
// each scene's cameras, in the order they were made, and let removed ones go.
TEST_F(CameraTest, MainIsTheFirstMadeOfItsOwnSceneUntilRemoved) {
    platform::Engine other{platform::EngineOptions{}};
    platform::GameObject& elsewhere = other.newEmptyScene("Other").createObject("Cam");
    elsewhere.setTag("MainCamera");
    elsewhere.addComponent<Camera>();
    EXPECT_EQ(Camera::main(scene()), nullptr);
    Camera& first = makeCamera({0, 0, 0}, {0, 0, 0});
    Camera& second = makeCamera({0, 0, 0}, {0, 0, 0});
    first.gameObject().setTag("MainCamera");
    second.gameObject().setTag("MainCamera");
    EXPECT_EQ(Camera::main(scene()), &first);
    scene().removeImmediate(first.gameObject());
    EXPECT_EQ(Camera::main(scene()), &second);
    std::vector<Camera*> all;
    Camera::allCameras(scene(), all);
    EXPECT_EQ(all, std::vector<Camera*>{&second});
}

TEST_F(CameraTest, CamerasDrawInDepthOrder) {
    Camera& gun = makeCamera({0, 0, 0}, {0, 0, 0});
    gun.Depth = 1;
    Camera& chase = makeCamera({0, 0, 0}, {0, 0, 0});
    std::vector<Camera*> all;
    Camera::allCameras(scene(), all);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0], &chase);
    EXPECT_EQ(all[1], &gun);
}

} // namespace
