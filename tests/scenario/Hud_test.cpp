// The battle's screen pieces: the message queue with its fades and the waiting rule, the AI state
// text, the position markers' copies, looks and places, and the Delete key's layer toggle.

#include "support/HeadlessFixture.h"
#include "support/IdleAI.h"

#include "ai/AI_CS.h"
#include "framework/Tank_ID_Control_CS.h"
#include "platform/core/Scene.h"
#include "platform/core/WindowHooks.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Widgets.h"
#include "scenario/UI_AIState_Control_CS.h"
#include "scenario/UI_Canvas_Control_CS.h"
#include "scenario/UI_PosMarker_Control_CS.h"
#include "scenario/UI_Text_Control_CS.h"

#include <map>
#include <string>
#include <vector>

using namespace platform;
using namespace Morvane::Drokka;

namespace {

constexpr double kDt = 0.125; // exact in binary, so that the fades' sums are exact too

// Loads a canvas with one text driven by UI_Text_Control_CS. Tests queue messages with send and
// let time pass with run, which fills held and order; frames advanced directly with frames leave
// both untouched, so a test can look at single frames without disturbing the totals.
class Messages : public testing_support::HeadlessFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(loadSceneText(R"({"objects": [{"name": "HUD", "components": [{"type": "Canvas"}], "children": [
            {"name": "Msg", "components": [{"type": "RectTransform"}, {"type": "Text"}, {"type": "UI_Text_Control_CS"}]}]}]})"));
        display = scene().find("Msg")->getComponent<UI_Text_Control_CS>();
        text = scene().find("Msg")->getComponent<Text>();
        frames(1, kDt);
    }
    void send(const char* what, float hold = 3.0f) { display->Receive_Text(what, Color{1, 1, 0, 1}, hold); }
    /// Runs frames, adding up for each message how long it was on screen at full strength.
    void run(double seconds) {
        for (int i = 0; i < static_cast<int>(seconds / kDt + 0.5); ++i) {
            frames(1, kDt);
            // Only frames at full strength count, so held measures the hold without the fades. It
            // grows in whole frames of 0.125 s, which is why the tests compare it within two
            // frames.
            if (text->Color.a >= 0.999f) held[text->Content] += kDt;
            // The first visible text starts the list. This must come before the next line, which
            // calls back() under the same alpha condition and needs at least one entry.
            if (text->Color.a > 0.0f && order.empty()) order.push_back(text->Content);
            if (text->Color.a > 0.0f && order.back() != text->Content) order.push_back(text->Content);
        }
    }
    UI_Text_Control_CS* display = nullptr;
    Text* text = nullptr;
    std::map<std::string, double> held;
    std::vector<std::string> order;
};

TEST_F(Messages, ThreeInOneFrameShowOneAfterAnotherEachWithItsFullHold) {
    send("one");
    send("two");
    send("three");
    // With a fade of 1 s on either side of the 3 s hold, a message takes 5 s and three take 15 s,
    // so 16 s sees the last one out and the alpha back at 0.
    run(16.0);
    EXPECT_EQ(order, (std::vector<std::string>{"one", "two", "three"}));
    for (const char* m : {"one", "two", "three"}) EXPECT_NEAR(held[m], 3.0, 2 * kDt) << m;
    EXPECT_EQ(display->queuedForTests(), 0u);
    EXPECT_FLOAT_EQ(text->Color.r, 1.0f) << "in the message's own colour";
    EXPECT_FLOAT_EQ(text->Color.a, 0.0f);
}

TEST_F(Messages, FadeInIsLinearOverItsTime) {
    send("one");
    frames(1, kDt); // the display takes it and starts at alpha 0
    EXPECT_FLOAT_EQ(text->Color.a, 0.0f);
    frames(4, kDt);
    EXPECT_FLOAT_EQ(text->Color.a, 0.5f);
}

TEST_F(Messages, OneSentDuringAHoldCutsThatHoldAndGetsItsOwn) {
    send("old", 10.0f);
    // The fade-in takes the first second, so about 1 s of the 10 s hold has passed when the new
    // message arrives. The old one's total stays under 1.5 s only if its hold is cut.
    run(2.0); // into the hold
    send("new");
    frames(1, kDt);
    const float before = text->Color.a;
    frames(1, kDt);
    EXPECT_LT(text->Color.a, before) << "the old one fades out at once";
    run(8.0);
    EXPECT_LT(held["old"], 1.5);
    EXPECT_NEAR(held["new"], 3.0, 2 * kDt);
}

TEST_F(Messages, OneSentDuringAFadeOutGetsNoHold) {
    send("old", 1.0f);
    run(2.5); // 1 s fade-in, 1 s hold, halfway out
    // Both bounds are needed: at 0 the old message would be gone, at 1 it would still be in its
    // hold, and the new one would fall under a different rule.
    ASSERT_GT(text->Color.a, 0.0f);
    ASSERT_LT(text->Color.a, 1.0f);
    send("new");
    run(4.0);
    EXPECT_NEAR(held["old"], 1.0, 2 * kDt) << "the old one kept its hold";
    // The peak between fade-in and fade-out may fall on one frame, so one frame at full strength
    // is allowed. If none does, indexing the map creates a 0 entry, which passes too.
    EXPECT_LE(held["new"], kDt) << "the new one fades in and straight out";
    EXPECT_EQ(order, (std::vector<std::string>{"old", "new"}));
}

// AI state text ------------------------------------------------------------------------------------

class StateText : public testing_support::HeadlessFixture {};

TEST_F(StateText, ShowsEachStateInItsColourAndKeepsDead) {
    ASSERT_TRUE(loadSceneText(R"({"objects": [{"name": "State", "components": [{"type": "Text", "Color": [0.8, 0.9, 0.8, 1]},
        {"type": "UI_AIState_Control_CS"}]}, {"name": "Brain"}]})"));
    auto* display = scene().find("State")->getComponent<UI_AIState_Control_CS>();
    const Text* text = scene().find("State")->getComponent<Text>();
    AI_CS& ai = testing_support::idleAI(*scene().find("Brain"));
    ai.Tank_Name = "Alpha";
    display->Get_AI(&ai);
    struct Case {
        int action;
        bool detect;
        float losing;
        const char* shown;
        Color color;
    };
    // Action_Type 0 gives the search text in the Text component's own colour as set in the scene.
    // With 1, Detect_Flag chooses between attack and lost, and the count is rounded up: 18.98
    // shows 19 and 0.2 shows 1, so a countdown still running does not read 0.
    const Case cases[] = {
        {0, false, 0.0f, "Alpha = Search", {0.8f, 0.9f, 0.8f, 1}},
        {1, true, 20.0f, "Alpha = Attack", {1, 0, 0, 1}},
        {1, false, 18.98f, "Alpha = Lost : 19", {1, 0, 1, 1}},
        {1, false, 0.2f, "Alpha = Lost : 1", {1, 0, 1, 1}},
    };
    for (const Case& c : cases) {
        ai.Action_Type = c.action;
        ai.Detect_Flag = c.detect;
        ai.Losing_Count = c.losing;
        frames(1);
        EXPECT_EQ(text->Content, c.shown);
        EXPECT_EQ(text->Color, c.color) << c.shown;
    }
    // No frame runs between the message and the check, so Dead must change the text at once rather
    // than at the next update.
    scene().sendMessage(*scene().find("State"), "Dead");
    EXPECT_EQ(text->Content, "Alpha = Dead");
    ai.Action_Type = 0;
    frames(2);
    EXPECT_EQ(text->Content, "Alpha = Dead") << "the dead text stays";
    EXPECT_EQ(text->Color, (Color{0, 0, 0, 1}));
}

// Position markers ---------------------------------------------------------------------------------

/// A tank whose main body stands at (x, 0, z), on side `relationship`.
std::string markedTank(const std::string& name, float x, float z, int relationship, int tankId = 0) {
    // Is_Kinematic keeps physics from moving the body, so the tank stays at the given place and
    // the marker positions can be worked out beforehand. The name goes into the JSON unescaped and
    // so must hold no quotes or backslashes.
    return R"({"name": ")" + name + R"(", "position": [)" + std::to_string(x) + ", 0, " + std::to_string(z) +
           R"(], "components": [{"type": "Tank_ID_Control_CS", "Tank_ID": )" + std::to_string(tankId) +
           R"(, "Relationship": )" + std::to_string(relationship) + R"(}], "children": [{"name": "MainBody",
              "components": [{"type": "Rigidbody", "Is_Kinematic": true}, {"type": "MainBody_Setting_CS"}]}]})";
}

class Markers : public testing_support::HeadlessFixture {
protected:
    bool battle(const std::vector<std::string>& tanks) {
        std::string s = R"({"objects": [{"name": "Controller", "tag": "GameController", "components": [{"type": "Game_Controller_CS"}]},
            {"name": "Eye", "tag": "MainCamera", "components": [{"type": "Camera"}]},
            {"name": "HUD", "components": [{"type": "Canvas"}], "children": [{"name": "Pos_Marker", "components": [
                {"type": "RectTransform", "Size": [24, 24]}, {"type": "Image"}, {"type": "UI_PosMarker_Control_CS"}]}]})";
        for (const auto& t : tanks) s += ",\n" + t;
        return loadSceneText(s + "]}");
    }
    /// The marker of the tank named `tank`.
    GameObject* markerOf(const std::string& tank) {
        // All markers share the name Pos_Marker, so the search goes through the tank each one
        // follows. A marker with no tank is skipped, and the result is null when none matches, so
        // call visible, at and turn only for a tank that has a marker.
        for (GameObject* o : scene().find("HUD")->children())
            if (auto* m = o->getComponent<UI_PosMarker_Control_CS>();
                m && m->tankForTests() && m->tankForTests()->topScript->gameObject().name() == tank)
                return o;
        return nullptr;
    }
    bool visible(const std::string& tank) { return markerOf(tank)->getComponent<Image>()->enabled(); }
    Vec2 at(const std::string& tank) { return markerOf(tank)->getComponent<RectTransform>()->screenPivot(); }
    float turn(const std::string& tank) { return markerOf(tank)->getComponent<RectTransform>()->Rotation; }
};

TEST_F(Markers, OneMarkerPerTankFromOneTemplate) {
    ASSERT_TRUE(battle({markedTank("Mine", 0, 10, 0, 1), markedTank("Foe", 0, 50, 1), markedTank("Ally", 5, 30, 0)}));
    frames(2);
    // Three tanks give three children, so the template itself serves as one of the markers. The
    // player's own tank counts too: its marker exists with its Image disabled.
    EXPECT_EQ(scene().find("HUD")->children().size(), 3u);
    for (GameObject* o : scene().find("HUD")->children()) EXPECT_EQ(o->name(), "Pos_Marker");
    EXPECT_FALSE(visible("Mine")) << "the player's own tank has none";
    EXPECT_TRUE(visible("Foe"));
    EXPECT_EQ(markerOf("Foe")->getComponent<Image>()->Color, (Color{1, 0, 0, 1}));
    EXPECT_EQ(markerOf("Ally")->getComponent<Image>()->Color, (Color{0, 0, 1, 1}));
    scene().find("Foe")->setTag("Finish");
    frames(1);
    EXPECT_FALSE(visible("Foe")) << "wrecks have none";
    scene().remove(*scene().find("Ally"));
    frames(2);
    // The two left belong to Mine and Foe: hiding a marker disables its image but keeps the
    // object, and only removing the tank takes it away.
    EXPECT_EQ(scene().find("HUD")->children().size(), 2u) << "a marker goes with its tank";
}

TEST_F(Markers, PlacesInViewOffTheSideAndBehind) {
    // Camera at the origin looking along +z on a 1280 x 720 screen.
    ASSERT_TRUE(battle({markedTank("Ahead", 3, 100, 1), markedTank("Left", -240, 70, 1), markedTank("Behind", 2, -100, 1)}));
    frames(2);
    EXPECT_NEAR(at("Ahead").y, 720.0f - 14.0f, 0.01f) << "in view: below the top edge";
    EXPECT_GT(at("Ahead").x, 640.0f);
    EXPECT_FLOAT_EQ(turn("Ahead"), 0.0f);
    EXPECT_NEAR(at("Left").x, 28.0f, 0.01f) << "250 m off the left edge";
    // An edge marker's height follows the distance: 0.2 + 0.7 * distance / 500 of the screen
    // height. Left is at sqrt(240 * 240 + 70 * 70) = 250 m, so 0.2 + 0.35 = 0.55, or 396 px from
    // the bottom.
    EXPECT_NEAR(at("Left").y, 0.55f * 720.0f, 0.5f);
    EXPECT_FLOAT_EQ(turn("Left"), -90.0f) << "pointing left";
    EXPECT_NEAR(at("Behind").x, 1280.0f - 28.0f, 0.01f) << "behind and right: mirrored onto the right edge";
    // The same rule for sqrt(2 * 2 + 100 * 100) = 100.02 m gives about 0.34 of the height, or 245
    // px, so the nearer tank's marker sits lower.
    EXPECT_NEAR(at("Behind").y, (0.2f + 0.7f * 100.02f / 500.0f) * 720.0f, 0.5f);
    EXPECT_FLOAT_EQ(turn("Behind"), 90.0f);
}

TEST_F(Markers, HostileAIMarkersDimWhenTheTargetIsLostAndHideInSearch) {
    ASSERT_TRUE(battle({markedTank("Foe", 0, 50, 1), markedTank("Friend", 5, 50, 0)}));
    frames(1);
    // The AIs carry facts only; the controller's records point at them.
    AI_CS& foe = testing_support::idleAI(*scene().find("Foe/MainBody"));
    AI_CS& friendAI = testing_support::idleAI(*scene().find("Friend/MainBody"));
    markerOf("Foe")->getComponent<UI_PosMarker_Control_CS>()->tankForTests()->aiScript.reset(&foe);
    markerOf("Friend")->getComponent<UI_PosMarker_Control_CS>()->tankForTests()->aiScript.reset(&friendAI);
    struct Case {
        int action;
        bool detect, showAll, shown;
        float alpha;
    };
    // Attacking with the target detected gives full strength, attacking without it 0.2, and
    // searching hides the marker unless Show_All is set, which brings it back at 0.2.
    const Case cases[] = {{1, true, false, true, 1.0f}, {1, false, false, true, 0.2f}, {0, false, false, false, 0.2f},
                          {0, false, true, true, 0.2f}};
    for (const Case& c : cases) {
        foe.Action_Type = friendAI.Action_Type = c.action;
        foe.Detect_Flag = c.detect;
        markerOf("Foe")->getComponent<UI_PosMarker_Control_CS>()->Show_All = c.showAll;
        frames(1);
        EXPECT_EQ(visible("Foe"), c.shown) << c.action << c.detect << c.showAll;
        if (c.shown) {
            EXPECT_FLOAT_EQ(markerOf("Foe")->getComponent<Image>()->Color.a, c.alpha);
        }
        // The friend's Detect_Flag and Show_All are not touched here, and its strength follows
        // Action_Type alone: 1, 1, 0.2 and 0.2 over the four cases.
        EXPECT_FLOAT_EQ(markerOf("Friend")->getComponent<Image>()->Color.a, c.action ? 1.0f : 0.2f);
    }
}

TEST_F(Markers, ATankWithoutAMarkerObjectSaysSo) {
    ASSERT_TRUE(loadSceneText(R"({"objects": [{"name": "Controller", "tag": "GameController",
        "components": [{"type": "Game_Controller_CS"}]}, )" + markedTank("Lonely", 0, 0, 1) + "]}"));
    frames(1);
    EXPECT_TRUE(logs.contains(LogLevel::Warning, "Pos_Marker cannot be found in the scene."));
}

// The layer toggle ---------------------------------------------------------------------------------

class Layer : public testing_support::HeadlessFixture {};

TEST_F(Layer, DeleteHidesAndShowsTheWidgets) {
    ASSERT_TRUE(loadSceneText(R"({"objects": [{"name": "HUD", "components": [{"type": "Canvas"}, {"type": "UI_Canvas_Control_CS"}],
        "children": [{"name": "Msg", "components": [{"type": "RectTransform"}, {"type": "Text"}, {"type": "UI_Text_Control_CS"}]},
                     {"name": "Scaled", "components": [{"type": "Canvas", "Reference_Height": 720}]}]}]})"));
    frames(1);
    const Canvas* canvas = scene().find("HUD")->getComponent<Canvas>();
    const Canvas* nested = scene().find("HUD/Scaled")->getComponent<Canvas>();
    auto* messages = scene().find("HUD/Msg")->getComponent<UI_Text_Control_CS>();
    // The key is released again so that the second press below is a new key-down.
    script("0 key_down delete\n0.02 key_up delete");
    frames(3);
    EXPECT_FALSE(canvas->enabled());
    EXPECT_FALSE(nested->enabled()) << "a layer inside it goes with it";
    messages->Receive_Text("while hidden", Color{1, 1, 1, 1}, 3.0f);
    frames(3);
    EXPECT_TRUE(messages->isDisplayingForTests()) << "the pieces go on behind a hidden layer";
    script("0 key_down delete\n0.02 key_up delete");
    frames(3);
    EXPECT_TRUE(canvas->enabled());
    EXPECT_TRUE(nested->enabled());
}

} // namespace
