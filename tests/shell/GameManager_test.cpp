// The mission manager on a small battle scene: opening panels, level set-up, skins, the health bar,
// success and failure, and the buttons of its panels.

#include "shell/GameManager.h"

#include "platform/render/MeshRenderer.h"
#include "platform/store/KeyValueStore.h"
#include "platform/ui/Minimap.h"
#include "platform/ui/Widgets.h"
#include "support/HeadlessFixture.h"

#include <string>

namespace {

using platform::GameObject;
using platform::LogLevel;

// Drives the mission manager through its public methods on a scene built from text and checks what
// the player would see and what is stored. load() writes the level, mode and vehicle to the store,
// builds the scene and runs one frame, which leaves a campaign battle held at time scale 0 behind
// its opening panels. Tests that need game time close the panels first, then call a method and
// step past its delay. Results are read from active objects, the engine's store and the log; the
// store and log carry over from one load to the next within a test.
class GameManagerTest : public testing_support::HeadlessFixture {
protected:
    // Three level set-ups (each with its start point), an endless set-up, a player's tank with two
    // textured parts, the panels, the minimap under its parent and the two control layouts.
    void load(int level, int endless, int bike = 0) {
        // The values must be in the store before the scene loads, since the manager sets up the
        // level, mode and skin as it starts. Levels count from 1, so level 2 shows Levels/L2. The
        // scene has three set-ups, so a campaign load takes 1 to 3.
        engine.store().setInt("level", level);
        engine.store().setInt("endless", endless);
        engine.store().setInt("Bike", bike);
        ASSERT_TRUE(loadSceneText(R"json({"objects": [
          {"name": "Environment"},
          {"name": "Levels", "children": [
            {"name": "L1", "active": false, "children": [{"name": "Start", "position": [10, 0, 0]}]},
            {"name": "L2", "active": false, "children": [{"name": "Start", "position": [20, 0, 0]}]},
            {"name": "L3", "active": false, "children": [{"name": "Start", "position": [30, 0, 0]}]}]},
          {"name": "EndLess", "active": false, "children": [{"name": "Start", "position": [0, 0, 50]},
            {"name": "Wave_1"}]},
          {"name": "Player", "children": [
            {"name": "Body", "components": [{"type": "MeshRenderer", "Mesh": "box", "Texture": "hull.png",
              "Color": [0.3, 0.4, 0.2, 1]}]},
            {"name": "Turret", "components": [{"type": "MeshRenderer", "Mesh": "box", "Texture": "turret.png"}]},
            {"name": "Wheel", "components": [{"type": "MeshRenderer", "Mesh": "sphere"}]}]},
          {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
            {"name": "Health", "components": [{"type": "RectTransform"}, {"type": "Image"}]},
            {"name": "Slider", "components": [{"type": "RectTransform"}, {"type": "Slider", "Max_Value": 1}]},
            {"name": "Map_Parent", "children": [{"name": "Map", "components": [{"type": "RectTransform"}, {"type": "Minimap"}]}]},
            {"name": "Objective_Panel", "children": [{"name": "Objective", "components": [
               {"type": "RectTransform"}, {"type": "Text", "Text": "as designed"}]}]},
            {"name": "Controls_Panel"},
            {"name": "Pause", "active": false}, {"name": "Success", "active": false}, {"name": "Fail", "active": false},
            {"name": "Joystick", "active": false}, {"name": "Buttons"}]},
          {"name": "Mission", "components": [{"type": "GameManager",
            "levels": ["Levels/L1", "Levels/L2", "Levels/L3"], "HealthBar": "Canvas/Health", "PlayerHealth": 150,
            "tankMaterials": ["hull.png", "turret.png"], "t1": ["a0.png", "a1.png"], "t2": ["b0.png", "b1.png"],
            "t3": ["c0.png", "c1.png"], "pausePanel": "Canvas/Pause", "successPanel": "Canvas/Success",
            "failPanel": "Canvas/Fail", "player": "Player", "miniMap": "Canvas/Map_Parent/Map",
            "envirenment": "Environment", "endLessLevel": "EndLess", "playerHealthSlider": "Canvas/Slider",
            "endlessParents": ["EndLess/Wave_1"], "objectiveText": "Canvas/Objective_Panel/Objective",
            "controllDetail": "Canvas/Controls_Panel", "buttonControls": "Canvas/Buttons",
            "joystickControls": "Canvas/Joystick"}]}]})json"));
        // One frame starts the components. The placing of the player, due half a game second after
        // the panels close, is still to come.
        frames(1);
    }
    GameManager& manager() { return *GameManager::instance; }
    GameObject* object(const char* path) { return scene().find(path); }
    // The lookup passes over inactive objects, so a null result stands for "hidden". A mistyped
    // path looks the same, which matters wherever a test expects false.
    bool shown(const char* path) { return object(path) != nullptr; }
    std::string texture(const char* path) { return object(path)->getComponent<platform::MeshRenderer>()->Texture; }
    // Meant for a campaign load, where both panels are up. In endless mode the objective panel is
    // already hidden and its lookup would give null.
    void closeOpeningPanels() {
        manager().SetActiveFalse(object("Canvas/Objective_Panel"));
        manager().SetActiveFalse(object("Canvas/Controls_Panel"));
    }
    int stored(const char* key) { return engine.store().getInt(key); }
};

TEST_F(GameManagerTest, ObjectiveOfEachCampaignLevel) {
    const std::pair<int, const char*> cases[] = {{1, "Kill 1 tank."}, {2, "Kill 2 tank."}, {3, "Kill 3 tank."},
                                                 {5, "Kill 3 tank."}, {7, "Kill 4 tank."}, {10, "Kill 4 tank."},
                                                 {0, ""}, {11, ""}};
    // Levels outside 1 to 10 have an empty objective, here 0 and 11. Eleven can really occur, as
    // winning or leaving the tenth level stores it.
    for (const auto& [level, text] : cases) EXPECT_EQ(GameManager::objectiveOf(level), text) << level;
    load(1, 0);
    // The scene's own text is "as designed", so this shows that the manager has written over it.
    EXPECT_EQ(object("Canvas/Objective_Panel/Objective")->getComponent<platform::Text>()->Content, "Kill 1 tank.");
    EXPECT_TRUE(shown("Levels/L1"));
    EXPECT_FALSE(shown("Levels/L2"));
}

TEST_F(GameManagerTest, BothOpeningPanelsHoldTheBattleUntilTheSecondCloses) {
    load(2, 0);
    // At time scale 0 game time stands still, so delays counted in it cannot run out behind the
    // panels.
    EXPECT_EQ(engine.time().timeScale, 0.0f);
    EXPECT_FALSE(shown("Canvas/Map_Parent"));
    manager().SetActiveFalse(object("Canvas/Controls_Panel"));
    EXPECT_EQ(engine.time().timeScale, 0.0f) << "the objective panel is still up";
    EXPECT_FALSE(shown("Canvas/Map_Parent"));
    manager().SetActiveFalse(object("Canvas/Objective_Panel"));
    EXPECT_EQ(engine.time().timeScale, 1.0f);
    EXPECT_TRUE(shown("Canvas/Map_Parent"));
    // Map runs 0.5 s of game time later: the player stands on level 2's start, the slider takes the health.
    manager().playerHealth = 1200;
    // The battle has started but the half second has not passed, so the player must not be on the
    // start point yet. Without this check, a player placed at load would pass as well.
    EXPECT_NE(object("Player")->transform().position().x, 20.0f);
    step(0.6);
    EXPECT_FLOAT_EQ(object("Player")->transform().position().x, 20.0f);
    EXPECT_FLOAT_EQ(object("Canvas/Slider")->getComponent<platform::Slider>()->Max_Value, 1200.0f);
    // The minimap follows the Body part, not the Player root that was moved.
    EXPECT_EQ(object("Canvas/Map_Parent/Map")->getComponent<platform::Minimap>()->Target.get(), object("Player/Body"));
}

TEST_F(GameManagerTest, EndlessModeSkipsTheObjectiveAndAnyPanelStarts) {
    // Level 4 has no set-up in this scene; endless mode gets by without one and shows EndLess in
    // place of the levels.
    load(4, 1);
    EXPECT_FALSE(shown("Canvas/Objective_Panel"));
    EXPECT_FALSE(shown("Environment"));
    EXPECT_TRUE(shown("EndLess"));
    EXPECT_FALSE(shown("Levels/L1"));
    // With the objective panel hidden from the outset, closing this one panel is enough to start
    // the battle. In a campaign level the same call would leave it held.
    manager().SetActiveFalse(object("Canvas/Controls_Panel"));
    EXPECT_EQ(engine.time().timeScale, 1.0f);
    step(0.6);
    EXPECT_FLOAT_EQ(object("Player")->transform().position().z, 50.0f);
}

TEST_F(GameManagerTest, SkinOfTheChosenVehicle) {
    struct Case {
        int bike;
        const char *body, *turret;
    };
    // Bike 0, 1 and 2 pick the lists t1, t2 and t3; 3 and -1 lie outside and keep the design.
    // Within a list the place comes from tankMaterials: turret.png is its second entry, so with
    // bike 1 the turret gets b1.png, the second of t2.
    const Case cases[] = {{0, "a0.png", "a1.png"}, {1, "b0.png", "b1.png"}, {2, "c0.png", "c1.png"},
                          {3, "hull.png", "turret.png"}, {-1, "hull.png", "turret.png"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bike);
        load(1, 0, c.bike);
        EXPECT_EQ(texture("Player/Body"), c.body);
        EXPECT_EQ(texture("Player/Turret"), c.turret);
        // The component's Texture field and the material that is drawn are separate values, so
        // both are checked. The wheel has no texture to match in tankMaterials and must stay
        // without one.
        EXPECT_EQ(object("Player/Body")->getComponent<platform::MeshRenderer>()->material().mainTexture, c.body);
        EXPECT_EQ(texture("Player/Wheel"), "");
        // Another skin shows its own colours; the design's tint stays with the design's texture.
        const bool skinned = c.bike >= 0 && c.bike <= 2;
        const platform::Color tint = skinned ? platform::Color{1, 1, 1, 1} : platform::Color{0.3f, 0.4f, 0.2f, 1};
        EXPECT_EQ(object("Player/Body")->getComponent<platform::MeshRenderer>()->material().color, tint);
    }
}

TEST_F(GameManagerTest, UnlockRuleAndRewardOfAWonMission) {
    struct Case {
        int level, openBefore, openAfter;
    };
    // Winning the newest open level opens the next: 3 with 3 open gives 4. Replaying level 2 with
    // 3 open changes nothing, and the tenth gives 11. The pay does not depend on this: 50 coins
    // become 250 in each row.
    const Case cases[] = {{3, 3, 4}, {2, 3, 3}, {10, 10, 11}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        engine.store().setInt("open_level", c.openBefore);
        engine.store().setInt("Coins", 50);
        load(c.level > 3 ? 1 : c.level, 0);
        // The scene has no tenth set-up, so that row loads level 1 and stores 10 afterwards. This
        // works because the win reads the level from the store when it happens, so the line must
        // come before SuccessMethod.
        engine.store().setInt("level", c.level);
        closeOpeningPanels();
        manager().SuccessMethod();
        step(2.9);
        EXPECT_FALSE(shown("Canvas/Success")) << "3 s of game time later";
        step(0.2);
        EXPECT_TRUE(shown("Canvas/Success"));
        EXPECT_EQ(stored("open_level"), c.openAfter);
        EXPECT_EQ(stored("Coins"), 250);
        EXPECT_FALSE(shown("Canvas/Map_Parent"));
    }
    // The log is not cleared between the rows, so these lines may come from any of them. The text
    // has to match the manager's message letter for letter.
    EXPECT_TRUE(logs.contains(LogLevel::Info, "Increment is done"));
    EXPECT_TRUE(logs.contains(LogLevel::Info, "open_level vslue11"));
}

TEST_F(GameManagerTest, NextLevelFromTheTenthStoresEleven) {
    load(1, 0);
    engine.store().setInt("level", 10);
    // The new level is worked out from the store, not from the level that was loaded, and is
    // written at once. The change of scene waits for the next frame, so the stored value is
    // checked before it and the scene name after.
    manager().NextLevel();
    EXPECT_EQ(stored("level"), 11);
    EXPECT_TRUE(logs.contains(LogLevel::Info, "open_level vslue11"));
    frames(1);
    EXPECT_EQ(scene().name(), "TruckSelection");
}

// Each contact takes PlayerHealth / 300 of the bar per second of the frame it happens in; once empty,
// every further contact schedules the failure screen again.
TEST_F(GameManagerTest, ShellContactsDrainTheHealthBarAndFailAgainOnceEmpty) {
    load(1, 0);
    closeOpeningPanels();
    auto& bar = *object("Canvas/Health")->getComponent<platform::Image>();
    // The battle was held at time scale 0 until the panels closed. A frame run afterwards gives
    // the contacts a full 1/60 s to reckon with.
    frames(1);
    manager().Player_HealthBar();
    // 150 / 300 is half a bar per second, so a contact in a frame of 1/60 s takes 1/120 of the
    // bar.
    EXPECT_NEAR(bar.Fill_Amount, 1.0f - 150.0f / 300.0f / 60.0f, 1e-5f);
    // With the contact above this makes 120, just enough to empty the bar. No frame runs in
    // between, so all of them use the same frame time. The small bound that follows allows for
    // rounding over so many subtractions.
    for (int i = 0; i < 119; ++i) manager().Player_HealthBar();
    EXPECT_LE(bar.Fill_Amount, 1e-4f);
    for (int i = 0; i < 3; ++i) manager().Player_HealthBar();
    EXPECT_EQ(bar.Fill_Amount, 0.0f) << "the image keeps its fill within 0..1";
    step(3.1);
    EXPECT_TRUE(shown("Canvas/Fail"));
    // The failure screen does not stop game time, which is why the later contact can still run out
    // its delay.
    EXPECT_EQ(engine.time().timeScale, 1.0f);
    // A later contact fails once more: the panel stays and its event repeats.
    logs.clear();
    // The log has just been cleared, so the event found below can come only from this contact. Its
    // value is the level being played, 1.
    manager().Player_HealthBar();
    step(3.1);
    EXPECT_TRUE(shown("Canvas/Fail"));
    EXPECT_TRUE(logs.contains(LogLevel::Info, "Analytics: 'GamePlay_Fail_Level' = '1'"));
}

TEST_F(GameManagerTest, PauseResumeSwitchAndLeaving) {
    load(1, 0);
    closeOpeningPanels();
    manager().PauseBtn();
    // The scene starts with the buttons shown and the joystick hidden. Pausing swaps the minimap
    // for the panel and resuming swaps them back; the control switch is a toggle, so two presses
    // return to the start.
    EXPECT_TRUE(shown("Canvas/Pause"));
    EXPECT_FALSE(shown("Canvas/Map_Parent"));
    EXPECT_EQ(engine.time().timeScale, 1.0f) << "the battle goes on behind the pause panel";
    manager().ResumeBtn();
    EXPECT_FALSE(shown("Canvas/Pause"));
    EXPECT_TRUE(shown("Canvas/Map_Parent"));
    manager().SwitchControllButton();
    EXPECT_TRUE(shown("Canvas/Joystick"));
    EXPECT_FALSE(shown("Canvas/Buttons"));
    manager().SwitchControllButton();
    EXPECT_FALSE(shown("Canvas/Joystick"));
    EXPECT_TRUE(shown("Canvas/Buttons"));
    const char* events[] = {"GamePlay_Pause_Level", "GamePlay_MainMenu_Level"};
    manager().MainMenu();
    // The pause event was logged back at PauseBtn and the log kept it, so both events can be
    // looked up together here.
    for (const char* e : events) EXPECT_TRUE(logs.contains(LogLevel::Info, std::string("Analytics: '") + e + "' = '1'"));
    frames(1);
    EXPECT_EQ(scene().name(), "MainMenu");
    // Once the scene has changed, manager() would dereference null, so no call to it may follow.
    EXPECT_EQ(GameManager::instance, nullptr) << "the instance goes with its scene";
}

} // namespace
