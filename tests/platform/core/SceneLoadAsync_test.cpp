#include "support/HeadlessFixture.h"

#include <chrono>
#include <thread>

namespace {

class SceneLoadAsyncTest : public testing_support::HeadlessFixture {
protected:
    // Runs frames until the background load is done, waiting a little for the worker between them.
    int framesUntilLoaded() {
        for (int i = 1; i <= 500; ++i) {
            frames(1);
            if (!engine.sceneLoadPending()) return i;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return -1;
    }
};

TEST_F(SceneLoadAsyncTest, TheCurrentSceneRunsUntilTheNewOneIsRead) {
    platform::Scene* before = &scene();
    EXPECT_FLOAT_EQ(engine.sceneLoadProgress(), 1.0f);
    engine.loadSceneAsync("Sample");
    EXPECT_TRUE(engine.sceneLoadPending());
    EXPECT_LT(engine.sceneLoadProgress(), 1.0f);
    EXPECT_EQ(engine.scene(), before) << "nothing is replaced before a frame ends";
    ASSERT_GT(framesUntilLoaded(), 0);
    EXPECT_EQ(engine.scene()->name(), "Sample");
    EXPECT_EQ(engine.scene()->buildIndex(), engine.content().buildIndexOf("Sample"));
    EXPECT_NE(engine.scene()->find("Radar_Post/Dish"), nullptr);
    EXPECT_FLOAT_EQ(engine.sceneLoadProgress(), 1.0f);
}

TEST_F(SceneLoadAsyncTest, ByBuildIndexAndFailures) {
    engine.loadSceneAsync(engine.content().buildIndexOf("Sample"));
    ASSERT_GT(framesUntilLoaded(), 0);
    EXPECT_EQ(engine.scene()->name(), "Sample");

    platform::Scene* current = engine.scene();
    engine.loadSceneAsync("No_Such_Scene");
    EXPECT_TRUE(logs.contains(platform::LogLevel::Error, "There is no scene 'No_Such_Scene'"));
    EXPECT_FALSE(engine.sceneLoadPending());
    const int past = static_cast<int>(engine.content().buildOrder().size());
    engine.loadSceneAsync(past);
    EXPECT_TRUE(logs.contains(platform::LogLevel::Error, "There is no scene at build index " + std::to_string(past)));
    frames(2);
    EXPECT_EQ(engine.scene(), current);
}

// The vehicle selection places its tanks as template instances, and the main menu opens it in the
// background: the reading thread expands them from the content folder's templates.
TEST_F(SceneLoadAsyncTest, AContentSceneWithTemplatesLoadsInTheBackground) {
    engine.loadSceneAsync("TruckSelection");
    ASSERT_GT(framesUntilLoaded(), 0);
    EXPECT_FALSE(logs.contains(platform::LogLevel::Error, "templates can only be used"));
    ASSERT_EQ(engine.scene()->name(), "TruckSelection");
    EXPECT_NE(engine.scene()->find("Tank_Olive/Model/MainBody/Turret"), nullptr);
}

// While the worker expands a scene's templates, the game may spawn from the same template cache.
TEST_F(SceneLoadAsyncTest, SpawningWhileABackgroundLoadReadsTemplates) {
    engine.loadSceneAsync("Game Play");
    for (int i = 0; i < 5; ++i)
        EXPECT_NE(engine.content().instantiate(scene(), "templates/display/Tank_Desert", platform::Vec3(0, 0, 0), glm::identity<platform::Quat>()), nullptr);
    ASSERT_GT(framesUntilLoaded(), 0);
    EXPECT_EQ(engine.scene()->name(), "Game Play");
    EXPECT_NE(engine.scene()->find("Player/MainBody"), nullptr);
}

TEST_F(SceneLoadAsyncTest, ALaterRequestReplacesTheBackgroundOne) {
    engine.loadSceneAsync("Sample");
    engine.loadScene("Sample");
    frames(1);
    EXPECT_FALSE(engine.sceneLoadPending());
    EXPECT_EQ(engine.scene()->name(), "Sample");
}

} // namespace
