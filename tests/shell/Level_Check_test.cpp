// The content check of the battle's levels: "Game Play" as it loads has no faults, and each kind of
// fault in a small battle scene is named with its level and object.

#include "shell/Level_Check.h"

#include "platform/core/Engine.h"
#include "platform/store/KeyValueStore.h"
#include "shell/GameManager.h"
#include "support/HeadlessFixture.h"

#include <string>
#include <vector>

namespace {

class LevelCheck : public testing_support::HeadlessFixture {};

std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
}

TEST_F(LevelCheck, GamePlayAsLoadedHasNoFaults) {
    // No level chosen: every set-up stays as designed, none is switched on.
    engine.store().setInt("endless", 0);
    engine.store().setInt("level", 0);
    ASSERT_TRUE(engine.loadSceneNow("Game Play"));
    ASSERT_TRUE(GameManager::instance && GameManager::instance->levels.size() == 10) << "the ten set-ups are checked";
    const std::vector<std::string> faults = checkLevels(engine, scene());
    EXPECT_TRUE(faults.empty()) << joined(faults);
}

TEST_F(LevelCheck, EachFaultIsNamedWithItsLevelAndObject) {
    engine.store().setInt("level", 0);
    // Level 1 starts with a house, not a start; level 2 spawns a tank that does not exist; level 3
    // ("Kill 3 tank.") has two hostiles and is won when both fall; the endless set-up is empty.
    ASSERT_TRUE(loadSceneText(R"json({"objects": [
      {"name": "Levels", "children": [
        {"name": "L1", "active": false, "children": [
          {"name": "House", "components": [{"type": "BoxCollider"}]},
          {"name": "Enemy", "components": [{"type": "Tank_ID_Control_CS", "Relationship": 1}]},
          {"name": "Win", "tag": "success", "components": [{"type": "Event_Controller_CS", "Trigger_Type": 1,
            "Event_Type": 1, "Trigger_Num": 1, "Trigger_Tanks": ["Levels/L1/Enemy"]}]}]},
        {"name": "L2", "active": false, "children": [
          {"name": "Start"},
          {"name": "Enemy", "components": [{"type": "Tank_ID_Control_CS", "Relationship": 1}]},
          {"name": "Reinforcement", "components": [{"type": "Event_Controller_CS", "Trigger_Type": 0,
            "Event_Type": 0, "Relationship": 1, "Prefab_Object": "templates/tanks/No_Such_Tank"}]},
          {"name": "Win", "tag": "success", "components": [{"type": "Event_Controller_CS", "Trigger_Type": 1,
            "Event_Type": 1, "Trigger_Num": 2, "Trigger_Tanks": ["Levels/L2/Enemy", "Levels/L2/Enemy"]}]}]},
        {"name": "L3", "active": false, "children": [
          {"name": "Start"},
          {"name": "Enemy_1", "components": [{"type": "Tank_ID_Control_CS", "Relationship": 1}]},
          {"name": "Enemy_2", "components": [{"type": "Tank_ID_Control_CS", "Relationship": 1}]},
          {"name": "Win", "tag": "success", "components": [{"type": "Event_Controller_CS", "Trigger_Type": 1,
            "Event_Type": 1, "Trigger_Num": 2, "Trigger_Tanks": ["Levels/L3/Enemy_1", "Levels/L3/Enemy_2"]}]}]},
        {"name": "L4", "active": false, "children": [{"name": "Start"}]}]},
      {"name": "EndLess", "active": false},
      {"name": "Mission", "components": [{"type": "GameManager", "levels": ["Levels/L1", "Levels/L2", "Levels/L3",
        "Levels/L4"], "endLessLevel": "EndLess"}]}]})json"));
    const std::vector<std::string> faults = checkLevels(engine, scene());
    const std::vector<std::string> expected = {
        "Level 1 ('Levels/L1'): no player start: its first child 'House' is not a bare marker",
        "Level 2: event 'Levels/L2/Reinforcement' spawns the template 'templates/tanks/No_Such_Tank', which cannot "
        "be loaded",
        "Level 3 ('Levels/L3'): the objective \"Kill 3 tank.\" asks for 3 tanks, but the level has 2 hostile tanks",
        "Level 3: event 'Levels/L3/Win' wins after 2 destroyed tanks, but the objective \"Kill 3 tank.\" asks for 3",
        "The endless set-up ('EndLess'): no player start: the set-up has no children",
    };
    EXPECT_EQ(faults, expected) << joined(faults);
}

} // namespace
