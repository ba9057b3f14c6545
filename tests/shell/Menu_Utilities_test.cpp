// The loading overlay's countdown and bar, the pop-up, the loading switch and the way back to start-up.

#include "shell/Menu_Utilities.h"

#include "platform/ui/Widgets.h"
#include "support/HeadlessFixture.h"

namespace {

// Builds one small inline scene and drives shell components in it by activating their objects or
// calling a method. Two overlays share a script and differ in name, which shows that the name
// decides whether an overlay hides when its countdown ends. Each test calls load() first, because
// the lookups need the objects it creates.
class MenuUtilitiesTest : public testing_support::HeadlessFixture {
protected:
    void load() {
        ASSERT_TRUE(loadSceneText(R"json({"objects": [{"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
          {"name": "MainLoading", "active": false, "components": [{"type": "RectTransform"},
             {"type": "loadingscreen1", "loadingBar": "./Bar"}], "children": [
             {"name": "Bar", "components": [{"type": "RectTransform"}, {"type": "Image", "Fill_Amount": 0.5}]}]},
          {"name": "Other_Loading", "active": false, "components": [{"type": "RectTransform"},
             {"type": "loadingscreen1", "loadingBar": "./Bar"}], "children": [
             {"name": "Bar", "components": [{"type": "RectTransform"}, {"type": "Image"}]}]},
          {"name": "Panel", "active": false},
          {"name": "Message", "components": [{"type": "RectTransform"}, {"type": "Text"}]},
          {"name": "Pop", "active": false, "components": [{"type": "PopUp", "pop_up_panel": "Canvas/Panel",
             "text_to_show": "Well done", "pop_up_text": "Canvas/Message"}]},
          {"name": "Switch", "active": false, "components": [{"type": "SetLoadingOn", "loadingPanal": "Canvas/Other_Loading"}]}]},
          {"name": "Back", "components": [{"type": "MiniGameIndex"}]}]})json"));
    }
    // Searches below Canvas and dereferences the result at once, so the name must be one that
    // load() placed there; Back is a root of its own and is found through the scene instead.
    platform::GameObject& get(const char* name) { return scene().find("Canvas")->transform().find(name)->gameObject(); }
};

// Only the overlay named "MainLoading" outlives its countdown of 4 s of real time; the bar grows by
// 0.2 a second from 0 whatever the time scale says.
TEST_F(MenuUtilitiesTest, TheOverlayNamedMainLoadingStaysAnyOtherHidesAfterFourSeconds) {
    load();
    engine.setTimeScale(1.0f);
    get("MainLoading").setActive(true);
    get("Switch").setActive(true); // shows Other_Loading
    ASSERT_TRUE(get("Other_Loading").activeSelf());
    auto& bar = *get("MainLoading").transform().find("Bar")->gameObject().getComponent<platform::Image>();
    // The scene text gives this bar 0.5, so reading 0 before any frame has run shows that
    // activation itself resets it.
    EXPECT_EQ(bar.Fill_Amount, 0.0f);
    step(1.0);
    EXPECT_NEAR(bar.Fill_Amount, 0.2f, 0.01f);
    // Eight waits of 0.5 s, each ending at the first frame past it.
    step(2.8);
    EXPECT_TRUE(get("Other_Loading").activeSelf());
    // Goes from 3.8 s to 4.3 s, which leaves room for the eight waits to overrun by up to a frame
    // each, about 0.13 s together.
    step(0.5);
    EXPECT_FALSE(get("Other_Loading").activeSelf());
    EXPECT_TRUE(get("MainLoading").activeSelf());
    const float stopped = bar.Fill_Amount;
    // Four seconds at 0.2 a second give 0.8; 0.13 s of overrun adds about 0.027, inside the
    // tolerance.
    EXPECT_NEAR(stopped, 0.8f, 0.04f);
    step(2.0);
    EXPECT_EQ(bar.Fill_Amount, stopped) << "the bar stops with the countdown";
    EXPECT_TRUE(logs.contains(platform::LogLevel::Info, "Countdown: 10"));
    EXPECT_TRUE(logs.contains(platform::LogLevel::Info, "Countdown: 3"));
    // Eight waits log 10 down to 3, so a line with 2 would mean a ninth.
    EXPECT_FALSE(logs.contains(platform::LogLevel::Info, "Countdown: 2"));
}

TEST_F(MenuUtilitiesTest, PopUpShowsItsTextAndMiniGameIndexGoesToStartUp) {
    load();
    get("Pop").setActive(true);
    EXPECT_TRUE(get("Panel").activeSelf());
    EXPECT_EQ(get("Message").getComponent<platform::Text>()->Content, "Well done");
    scene().find("Back")->getComponent<MiniGameIndex>()->LoadScene();
    frames(1);
    EXPECT_EQ(scene().buildIndex(), 0);
}

} // namespace
