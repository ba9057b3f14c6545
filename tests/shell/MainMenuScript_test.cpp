// The main menu on the game's own "MainMenu" scene.

#include "shell/MainMenuScript.h"

#include "platform/store/KeyValueStore.h"
#include "platform/ui/Widgets.h"
#include "support/HeadlessFixture.h"

#include <chrono>
#include <thread>

namespace {

// Opens the main menu and checks its stored values, its panels and the way out to the next scene.
// Each test sets the store first, then calls open(), and reaches the menu through menu(), which
// looks it up anew after each load.
class MainMenuTest : public testing_support::HeadlessFixture {
protected:
    void open() {
        ASSERT_TRUE(engine.loadSceneNow("MainMenu"));
        frames(2);
    }
    MainMenuScript& menu() { return *scene().find("Menu")->getComponent<MainMenuScript>(); }
    // Counts on find() giving null for a panel that is closed, so it tells whether a panel is
    // showing, not whether it exists.
    bool shown(const char* path) { return scene().find(path) != nullptr; }
};

// The slider pulled to 0 stays 0 while the menu is open and is stored so; the next start through the
// splash makes it 1 again.
TEST_F(MainMenuTest, ASliderAtZeroSurvivesTheMenuAndTheSplashResetsIt) {
    engine.store().setFloat("Sounds", 0.4f);
    open();
    // This reference belongs to the scene now open; after the reload below the slider is fetched
    // again through menu().
    platform::Slider& slider = *menu().soundBar;
    EXPECT_FLOAT_EQ(slider.Value, 0.4f);
    slider.setValue(0.0f);
    // Two seconds of frames would reveal a menu that corrects a zero while it runs.
    step(2);
    EXPECT_EQ(slider.Value, 0.0f);
    EXPECT_EQ(engine.store().getFloat("Sounds"), 0.0f);
    ASSERT_TRUE(engine.loadSceneNow("MainMenu"));
    frames(2);
    EXPECT_EQ(menu().soundBar->Value, 0.0f) << "the menu alone does not reset it";
    // Index 0 is the splash scene, and one frame there is enough to restore the volume.
    ASSERT_TRUE(engine.loadSceneNow(0));
    frames(1);
    EXPECT_EQ(engine.store().getFloat("Sounds"), 1.0f);
}

TEST_F(MainMenuTest, ZeroCoinsBecomeFiftyWhenTheMenuOpens) {
    engine.store().setInt("Coins", 0);
    open();
    EXPECT_EQ(engine.store().getInt("Coins"), 50);
}

TEST_F(MainMenuTest, PlayLoadsTheVehicleSelectionInTheBackgroundAfterOneSecond) {
    open();
    menu().PlayButtonMethod();
    EXPECT_TRUE(shown("Canvas/MainLoading"));
    EXPECT_TRUE(logs.contains(platform::LogLevel::Info, "Analytics: 'Play ' = 'MainMenu'"));
    step(0.9);
    // At 0.9 seconds the load has not even been requested; by 1.1 it has finished.
    EXPECT_FALSE(engine.sceneLoadPending());
    step(0.2);
    EXPECT_EQ(scene().name(), "TruckSelection");
}

TEST_F(MainMenuTest, ExitQuestionAndDialogs) {
    open();
    menu().GameExit();
    EXPECT_TRUE(shown("Canvas/Exit_Panel"));
    // Clicking the scene's own button, rather than calling the method, also tests how the button
    // is wired.
    scene().find("Canvas/Exit_Panel/Box/No")->getComponent<platform::Button>()->click();
    EXPECT_FALSE(shown("Canvas/Exit_Panel")) << "No logs its event and closes the question";
    EXPECT_FALSE(engine.quitRequested());
    menu().SettingPannelMethod();
    EXPECT_TRUE(shown("Canvas/Settings_Panel"));
    scene().find("Canvas/Settings_Panel/Box/Close")->getComponent<platform::Button>()->click();
    EXPECT_FALSE(shown("Canvas/Settings_Panel"));
    menu().Yes();
    EXPECT_TRUE(engine.quitRequested());
    // The blank inside 'Exit ' is part of the logged name and has to match.
    for (const char* e : {"'Exit ' = 'MainMenu'", "'Exit_No' = 'MainMenu'", "'Exit_Yes' = 'MainMenu'"})
        EXPECT_TRUE(logs.contains(platform::LogLevel::Info, std::string("Analytics: ") + e)) << e;
}

TEST_F(MainMenuTest, StorePagesAreOnlyLoggedWithoutAWindow) {
    open();
    menu().RateUS();
    menu().MoreGames();
    EXPECT_TRUE(logs.contains(platform::LogLevel::Info, "Analytics: 'Rate ' = 'MainMenu'"));
    EXPECT_TRUE(logs.contains(platform::LogLevel::Info, "Analytics: 'More ' = 'MainMenu'"));
    EXPECT_TRUE(logs.contains(platform::LogLevel::Info, "not opened in a run without a window): https://tanks.invalid/rate"));
    EXPECT_TRUE(logs.contains(platform::LogLevel::Info, "not opened in a run without a window): https://tanks.invalid/games"));
}

} // namespace
