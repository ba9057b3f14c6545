// The campaign's level picker on the game's own "LevelSelection" scene.

#include "shell/LevelSelection.h"

#include "platform/store/KeyValueStore.h"
#include "platform/ui/Widgets.h"
#include "support/HeadlessFixture.h"

namespace {

// Loads the level picker with a prepared store and checks which buttons are open, what a click
// stores and when the next scene appears.
class LevelSelectionTest : public testing_support::HeadlessFixture {
protected:
    // Looked up on every call, because loading the scene again replaces the picker.
    LevelSelection& picker() { return *scene().find("Levels")->getComponent<LevelSelection>(); }
    int clickable() {
        int n = 0;
        // Adds 1 for a button that exists and can be clicked; an empty slot adds 0.
        for (const auto& b : picker().LevelButtons) n += b && b->Interactable;
        return n;
    }
    int locksShown() {
        int n = 0;
        for (const auto& l : picker().LockImages) n += l && l->activeSelf();
        return n;
    }
};

TEST_F(LevelSelectionTest, UnlocksLevelsUpToOpenLevel) {
    struct Case {
        int stored, open, clickable;
    };
    // Absent (first start) reads 0 and becomes 1; eleven with ten buttons unlocks all ten.
    const Case cases[] = {{0, 1, 1}, {3, 3, 3}, {10, 10, 10}, {11, 11, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        // The value must be stored before the load, since the picker reads it as the scene opens.
        engine.store().setInt("open_level", c.stored);
        ASSERT_TRUE(engine.loadSceneNow("LevelSelection"));
        frames(2);
        EXPECT_EQ(engine.store().getInt("open_level"), c.open);
        EXPECT_EQ(picker().open_Level, c.open);
        EXPECT_FALSE(picker().check);
        ASSERT_EQ(picker().LevelButtons.size(), 10u);
        EXPECT_EQ(clickable(), c.clickable);
        // Each level that is not open shows a lock: a stored 3 gives three buttons and seven
        // locks.
        EXPECT_EQ(locksShown(), 10 - c.clickable);
        EXPECT_TRUE(picker().LevelButtons[0]->Interactable);
    }
    EXPECT_TRUE(logs.contains(platform::LogLevel::Info, "value of open level11"));
}

TEST_F(LevelSelectionTest, ALevelButtonOpensTheBattleTenSecondsLater) {
    // Starting from 7 shows that the 1 read below was written by the click.
    engine.store().setInt("level", 7);
    ASSERT_TRUE(engine.loadSceneNow("LevelSelection"));
    frames(2);
    picker().LevelButtons[0]->click();
    EXPECT_EQ(engine.store().getInt("level"), 1);
    EXPECT_TRUE(logs.contains(platform::LogLevel::Info, "Analytics: 'Level_No' = '1'"));
    ASSERT_NE(scene().find("Canvas/MainLoading"), nullptr) << "the overlay covers the wait";
    // The two steps bracket the wait: nothing has changed at 9.9 seconds, and the battle is open
    // at 10.1.
    step(9.9);
    EXPECT_EQ(scene().name(), "LevelSelection");
    EXPECT_NE(scene().find("Canvas/MainLoading"), nullptr) << "the overlay named MainLoading stays";
    step(0.2);
    EXPECT_EQ(scene().name(), "Game Play");
}

TEST_F(LevelSelectionTest, BackAlsoWaitsTenSeconds) {
    ASSERT_TRUE(engine.loadSceneNow("LevelSelection"));
    frames(2);
    picker().BackButton();
    step(9.9);
    EXPECT_EQ(scene().name(), "LevelSelection");
    step(0.2);
    EXPECT_EQ(scene().name(), "TruckSelection");
}

} // namespace
