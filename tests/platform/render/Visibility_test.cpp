#include "platform/render/Camera.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/RenderSystem.h"

#include "support/HeadlessFixture.h"

namespace {

using platform::Vec3;

// Counts the visibility calls that reach its object.
class VisibilityRecorder : public platform::Component {
public:
    int becameVisible = 0;
    int becameInvisible = 0;
    void onBecameVisible() override { ++becameVisible; }
    void onBecameInvisible() override { ++becameInvisible; }
};

class VisibilityTest : public testing_support::HeadlessFixture {
protected:
    VisibilityTest() {
        EXPECT_TRUE(loadSceneText(R"({
          "scene": "Vis",
          "objects": [
            { "name": "Cam", "tag": "MainCamera", "position": [0, 0, 0],
              "components": [ { "type": "Camera", "Far_Clip": 100 } ] },
            { "name": "Box", "position": [0, 0, 10], "layer": 3,
              "components": [ { "type": "MeshRenderer", "Mesh": "box", "Size": [1, 1, 1] } ] }
          ]
        })"));
        box = scene().find("Box");
        renderer = box->getComponent<platform::MeshRenderer>();
        recorder = box->addComponent<VisibilityRecorder>();
        camera = scene().find("Cam")->getComponent<platform::Camera>();
    }

    platform::GameObject* box = nullptr;
    platform::MeshRenderer* renderer = nullptr;
    VisibilityRecorder* recorder = nullptr;
    platform::Camera* camera = nullptr;
};

TEST_F(VisibilityTest, HeadlessRunsKeepTheFlagAndMakeTheCalls) {
    ASSERT_NE(scene().system<platform::RenderSystem>(), nullptr);
    frames(1);
    EXPECT_TRUE(renderer->isVisible());
    EXPECT_EQ(recorder->becameVisible, 1);
    frames(3);
    EXPECT_EQ(recorder->becameVisible, 1) << "a call is made only when the flag changes";

    box->transform().setPosition({0, 0, -10}); // behind the camera
    frames(1);
    EXPECT_FALSE(renderer->isVisible());
    EXPECT_EQ(recorder->becameInvisible, 1);
}

TEST_F(VisibilityTest, EachCauseOfInvisibility) {
    struct Case {
        const char* what;
        std::function<void()> hide;
        std::function<void()> restore;
    };
    const Case cases[] = {
        {"beyond the far clip", [&] { box->transform().setPosition({0, 0, 150}); },
         [&] { box->transform().setPosition({0, 0, 10}); }},
        {"outside the side of the view", [&] { box->transform().setPosition({30, 0, 10}); },
         [&] { box->transform().setPosition({0, 0, 10}); }},
        {"layer not in the culling mask", [&] { camera->Culling_Mask = ~(1 << 3); }, [&] { camera->Culling_Mask = -1; }},
        {"camera disabled", [&] { camera->setEnabled(false); }, [&] { camera->setEnabled(true); }},
        {"renderer disabled", [&] { renderer->setEnabled(false); }, [&] { renderer->setEnabled(true); }},
        {"camera viewport empty", [&] { camera->Viewport_Rect = {0, 0, 0, 0}; }, [&] { camera->Viewport_Rect = {0, 0, 1, 1}; }},
    };
    frames(1);
    ASSERT_TRUE(renderer->isVisible());
    for (const Case& c : cases) {
        c.hide();
        frames(1);
        EXPECT_FALSE(renderer->isVisible()) << c.what;
        c.restore();
        frames(1);
        EXPECT_TRUE(renderer->isVisible()) << c.what;
    }
    EXPECT_EQ(recorder->becameInvisible, static_cast<int>(std::size(cases)));
}

TEST_F(VisibilityTest, BoundsFollowScaleAndCentre) {
    // The box sits 20 m to the side, but its mesh is moved back in front of the camera by the centre
    // offset: the view test must use the offset mesh, not the object's origin.
    box->transform().setPosition({20, 0, 10});
    renderer->Center = {-20, 0, 0};
    frames(1);
    EXPECT_TRUE(renderer->isVisible());
    // A large scale makes a box whose origin is out of view reach into it.
    renderer->Center = {0, 0, 0};
    box->transform().setLocalScale({30, 1, 1});
    frames(1);
    EXPECT_TRUE(renderer->isVisible());
    box->transform().setLocalScale({1, 1, 1});
    frames(1);
    EXPECT_FALSE(renderer->isVisible());
}

} // namespace
