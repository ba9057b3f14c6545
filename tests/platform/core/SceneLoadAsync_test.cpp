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
    EXPECT_EQ(engine.scene()->buildIndex(), 1);
    EXPECT_NE(engine.scene()->find("Radar_Post/Dish"), nullptr);
    EXPECT_FLOAT_EQ(engine.sceneLoadProgress(), 1.0f);
}

TEST_F(SceneLoadAsyncTest, ByBuildIndexAndFailures) {
    engine.loadSceneAsync(1);
    ASSERT_GT(framesUntilLoaded(), 0);
    EXPECT_EQ(engine.scene()->name(), "Sample");

    platform::Scene* current = engine.scene();
    engine.loadSceneAsync("No_Such_Scene");
    EXPECT_TRUE(logs.contains(platform::LogLevel::Error, "There is no scene 'No_Such_Scene'"));
    EXPECT_FALSE(engine.sceneLoadPending());
    engine.loadSceneAsync(7);
    EXPECT_TRUE(logs.contains(platform::LogLevel::Error, "There is no scene at build index 7"));
    frames(2);
    EXPECT_EQ(engine.scene(), current);
}

TEST_F(SceneLoadAsyncTest, ALaterRequestReplacesTheBackgroundOne) {
    engine.loadSceneAsync("Sample");
    engine.loadScene("Sample");
    frames(1);
    EXPECT_FALSE(engine.sceneLoadPending());
    EXPECT_EQ(engine.scene()->name(), "Sample");
}

} // namespace
