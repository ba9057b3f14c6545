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

// The pass keeps a renderer's last answer while its box, its layer and every camera stay as they
// were: each way in which one of them changes with nothing else moving must still be seen.
TEST_F(VisibilityTest, AnyChangeOfTheBoxTheLayerOrTheCamerasIsSeenWhileAllElseStandsStill) {
    platform::GameObject& holder = scene().createObject("Holder");
    holder.transform().setPosition({40, 0, 0}); // well out of view
    platform::GameObject& child = scene().createObject("Child", &holder);
    child.transform().setLocalPosition({0, 0, 10});
    auto* childRenderer = child.addComponent<platform::MeshRenderer>();
    childRenderer->Mesh = "box";
    frames(3);
    ASSERT_TRUE(renderer->isVisible());
    ASSERT_FALSE(childRenderer->isVisible());

    struct Case {
        const char* what;
        std::function<void()> change;
        bool boxSeen, childSeen;
    };
    const Case cases[] = {
        {"the parent moves the child into view", [&] { holder.transform().setPosition({0, 0, 0}); }, true, true},
        {"the parent turns the child out of view", [&] { holder.transform().setRotation(platform::fromEuler({0, 180, 0})); },
         true, false},
        {"the parent turns back", [&] { holder.transform().setRotation(platform::fromEuler({0, 0, 0})); }, true, true},
        {"the camera turns away", [&] { camera->transform().setRotation(platform::fromEuler({0, 90, 0})); }, false, false},
        {"the camera turns back", [&] { camera->transform().setRotation(platform::fromEuler({0, 0, 0})); }, true, true},
        {"the camera narrows past the child", [&] { camera->Field_Of_View = 1.0f; child.transform().setLocalPosition({3, 0, 10}); },
         true, false},
        {"the camera widens again", [&] { camera->Field_Of_View = 60.0f; }, true, true},
        {"the layer leaves the culling mask", [&] { camera->Culling_Mask = ~(1 << 3); }, false, true},
        {"the object changes layer into the mask", [&] { box->setLayer(4); }, true, true},
        {"the mesh grows into view from out of it",
         [&] {
             box->setLayer(3);
             camera->Culling_Mask = -1;
             renderer->Size = {1, 1, 1};
             box->transform().setPosition({12, 0, 10});
         },
         false, true},
        {"the mesh size alone", [&] { renderer->Size = {40, 1, 1}; }, true, true},
        {"the mesh centre alone", [&] { renderer->Center = {0, 0, -30}; }, false, true},
        {"the mesh is taken away", [&] { renderer->Center = {}; renderer->Size = {1, 1, 1}; box->transform().setPosition({0, 0, 10}); renderer->Mesh = ""; },
         false, true},
        {"the mesh comes back", [&] { renderer->Mesh = "box"; }, true, true},
        {"the renderer is disabled, moved out of view and enabled again",
         [&] {
             renderer->setEnabled(false);
             frames(1);
             box->transform().setPosition({0, 0, -10});
             frames(1);
             renderer->setEnabled(true);
         },
         false, true},
        {"disabled, moved back into view and enabled again",
         [&] {
             renderer->setEnabled(false);
             frames(1);
             box->transform().setPosition({0, 0, 10});
             frames(1);
             renderer->setEnabled(true);
         },
         true, true},
    };
    for (const Case& c : cases) {
        c.change();
        frames(1);
        EXPECT_EQ(renderer->isVisible(), c.boxSeen) << c.what;
        EXPECT_EQ(childRenderer->isVisible(), c.childSeen) << c.what;
        frames(2); // and it stays so while nothing changes
        EXPECT_EQ(renderer->isVisible(), c.boxSeen) << c.what << ", frames later";
        EXPECT_EQ(childRenderer->isVisible(), c.childSeen) << c.what << ", frames later";
    }
}

// Headless, the pass tests only the renderers that someone hears about. One that nobody hears reads
// the same as its twin that is heard, and a listener that joins, leaves and joins again later hears the
// very calls (at the same frames) as one that was there from the start.
TEST_F(VisibilityTest, ARendererNobodyHearsReadsAndLaterListenersHearAsIfItHadBeenHeardAllAlong) {
    platform::GameObject& twin = scene().createObject("Twin");
    twin.setLayer(3);
    auto* twinRenderer = twin.addComponent<platform::MeshRenderer>();
    twinRenderer->Mesh = "box";
    auto* render = scene().system<platform::RenderSystem>();
    ASSERT_NE(render, nullptr);
    VisibilityRecorder* late = nullptr;
    int lateBase[2] = {0, 0}; // the heard twin's counts when the late listener joined

    struct Case {
        const char* what;
        std::function<void()> change; // made to both twins (the camera and the listeners aside)
    };
    auto place = [&](Vec3 p) {
        box->transform().setPosition(p);
        twin.transform().setPosition(p);
    };
    auto join = [&] {
        late = twin.addComponent<VisibilityRecorder>();
        lateBase[0] = recorder->becameVisible;
        lateBase[1] = recorder->becameInvisible;
    };
    const Case cases[] = {
        {"both stand in view", [] {}},
        {"both move behind the camera", [&] { place({0, 0, -10}); }},
        {"both come back", [&] { place({0, 0, 10}); }},
        {"the camera turns away", [&] { camera->transform().setRotation(platform::fromEuler({0, 90, 0})); }},
        {"a listener joins while out of view, and both come into view in the same frame",
         [&] {
             join();
             camera->transform().setRotation(platform::fromEuler({0, 0, 0}));
         }},
        {"both leave the side of the view", [&] { place({30, 0, 10}); }},
        {"the late listener leaves",
         [&] {
             scene().removeImmediate(*late);
             late = nullptr;
         }},
        {"both come back unheard", [&] { place({0, 0, 10}); }},
        {"a listener joins in view, and both leave in the same frame",
         [&] {
             join();
             place({0, 0, 150});
         }},
        {"both come back, heard", [&] { place({0, 0, 10}); }},
    };
    for (const Case& c : cases) {
        c.change();
        frames(1);
        EXPECT_EQ(twinRenderer->isVisible(), renderer->isVisible()) << c.what;
        EXPECT_EQ(render->visibleCount(), renderer->isVisible() ? 2 : 0) << c.what;
        if (late) {
            EXPECT_EQ(late->becameVisible, recorder->becameVisible - lateBase[0]) << c.what;
            EXPECT_EQ(late->becameInvisible, recorder->becameInvisible - lateBase[1]) << c.what;
        }
    }
    EXPECT_EQ(recorder->becameVisible, 5);
    // Moved after the pass, the one nobody hears reads as it is now against the views of the pass.
    scene().removeImmediate(*late);
    frames(1);
    twin.transform().setPosition({0, 0, -10});
    EXPECT_TRUE(renderer->isVisible());
    EXPECT_FALSE(twinRenderer->isVisible());
}

TEST_F(VisibilityTest, ARendererAddedOrRemovedWhileNothingMovesIsCounted) {
    auto* render = scene().system<platform::RenderSystem>();
    ASSERT_NE(render, nullptr);
    frames(3);
    ASSERT_EQ(render->visibleCount(), 1);
    platform::GameObject& added = scene().createObject("Added");
    added.transform().setPosition({1, 0, 8});
    auto* addedRenderer = added.addComponent<platform::MeshRenderer>();
    addedRenderer->Mesh = "sphere";
    auto* addedRecorder = added.addComponent<VisibilityRecorder>();
    frames(1);
    EXPECT_TRUE(addedRenderer->isVisible());
    EXPECT_EQ(addedRecorder->becameVisible, 1);
    EXPECT_EQ(render->visibleCount(), 2);
    scene().remove(*box);
    frames(2);
    EXPECT_EQ(render->visibleCount(), 1);
    EXPECT_TRUE(addedRenderer->isVisible());
}

// A visibility call that removes another renderer, still to be tested in the same pass, and adds a
// new one: the removed one is passed over, the new one is tested from the next pass on.
class RemovesOnSight : public platform::Component {
public:
    platform::GameObject* victim = nullptr;
    platform::MeshRenderer* made = nullptr;
    void onBecameVisible() override {
        if (victim) scene().removeImmediate(*victim);
        victim = nullptr;
        platform::GameObject& o = scene().createObject("Made");
        o.transform().setPosition({0, 0, 12});
        made = o.addComponent<platform::MeshRenderer>();
        made->Mesh = "box";
    }
};

TEST_F(VisibilityTest, ACallThatRemovesAndAddsRenderersDuringThePass) {
    platform::GameObject& later = scene().createObject("Later");
    later.transform().setPosition({0, 0, 20});
    auto* laterRenderer = later.addComponent<platform::MeshRenderer>();
    laterRenderer->Mesh = "box";
    auto* remover = box->addComponent<RemovesOnSight>();
    remover->victim = &later;
    frames(1);
    EXPECT_TRUE(renderer->isVisible());
    ASSERT_NE(remover->made, nullptr);
    frames(1);
    EXPECT_TRUE(remover->made->isVisible());
    EXPECT_EQ(scene().system<platform::RenderSystem>()->visibleCount(), 2);
}

} // namespace

