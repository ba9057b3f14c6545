// The mode selection: the campaign goes to the level picker, the endless mode straight to the battle.

#include "shell/ModeSelection.h"

#include "platform/store/KeyValueStore.h"
#include "support/HeadlessFixture.h"

namespace {

// Presses each button of the mode scene in turn through a table of method pointers and checks what
// it stores at once and which scene follows. The cases share one engine, store and log, so both
// keys are written afresh before each scene load.
class ModeSelectionTest : public testing_support::HeadlessFixture {};

TEST_F(ModeSelectionTest, EachButtonStoresTheModeAndChangesSceneTwoSecondsLater) {
    struct Case {
        void (ModeSelection::*button)();
        // -1 is the value written before the press, so for Back it means the button left the key
        // alone.
        int endless;
        const char* next;
        const char* event;
    };
    const Case cases[] = {{&ModeSelection::Levels, 0, "LevelSelection", "'Level' = 'Mode'"},
                          {&ModeSelection::FreeMode, 1, "Game Play", "'Free' = 'Mode'"},
                          {&ModeSelection::BackBtn, -1, "TruckSelection", "'Back' = 'Truck_Selection'"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.next);
        engine.store().setInt("endless", -1);
        engine.store().setInt("level", 6);
        ASSERT_TRUE(engine.loadSceneNow("ModeSelection"));
        frames(1);
        (scene().find("Modes")->getComponent<ModeSelection>()->*c.button)();
        EXPECT_NE(scene().find("Canvas/MainLoading"), nullptr);
        EXPECT_EQ(engine.store().getInt("endless"), c.endless);
        EXPECT_TRUE(logs.contains(platform::LogLevel::Info, std::string("Analytics: ") + c.event));
        // 1.9 s and then 2.1 s in total bracket the two-second delay.
        step(1.9);
        EXPECT_EQ(scene().name(), "ModeSelection");
        step(0.2);
        EXPECT_EQ(scene().name(), c.next);
        EXPECT_EQ(engine.store().getInt("level"), 6) << "the mode leaves the level as it was";
    }
}

} // namespace
