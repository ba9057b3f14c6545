/*
 * Compares the level set-ups of each mission manager in the scene with what the battle needs from
 * them, and returns the faults as text. checkLevels collects a set-up's events and passes them to
 * the helpers, which all append to one list, so one fault does not hide the next. The expected
 * number of kills is read from the objective line the player sees, which ties this code to the
 * wording in GameManager::objectiveOf.
 */
#include "shell/Level_Check.h"

#include "framework/Tank_ID_Control_CS.h"
#include "platform/content/ContentLibrary.h"
#include "platform/core/Engine.h"
#include "platform/core/Scene.h"
#include "scenario/Event_Controller_CS.h"
#include "shell/GameManager.h"

#include <cstdlib>

using namespace platform;
using Morvane::Drokka::Event_Controller_CS;
using Morvane::Drokka::Tank_ID_Control_CS;

namespace {

/// The number of tanks an objective line asks for ("Kill 3 tank." is 3), or 0.
int killsOf(const std::string& objective) {
    // In "Kill 3 tank." the first space is at index 4, and atoi reads "3 tank." up to the first
    // non-digit. An empty line has no space and gives 0.
    const size_t space = objective.find(' ');
    return space == std::string::npos ? 0 : std::atoi(objective.c_str() + space + 1);
}

void checkStart(const GameObject& setUp, const std::string& what, std::vector<std::string>& faults) {
    const std::vector<GameObject*> kids = setUp.children();
    // Returns early because front() below must not be called on an empty list.
    if (kids.empty()) {
        faults.push_back(what + " ('" + setUp.path() + "'): no player start: the set-up has no children");
        return;
    }
    // The start is a marker: the mission manager moves the player's tank onto its position.
    const GameObject& first = *kids.front();
    // The mission manager takes the first child as the start whatever it is, so a tank or a group
    // that slipped into first place would silently become the player's position. Anything with
    // components or children is therefore reported.
    if (!first.components().empty() || !first.children().empty())
        faults.push_back(what + " ('" + setUp.path() + "'): no player start: its first child '" + first.name() +
                         "' is not a bare marker");
}

void checkSpawns(Engine& engine, const std::vector<Event_Controller_CS*>& events, const std::string& what,
                 std::vector<std::string>& faults) {
    for (const Event_Controller_CS* e : events) {
        // Type 0 is the event that spawns a tank; the others need no template.
        if (e->Event_Type != 0) continue;
        ContentError error;
        // An empty name is a fault by itself and is never passed to the loader.
        if (e->Prefab_Object.empty() || !engine.content().loadTemplate(e->Prefab_Object, error))
            faults.push_back(what + ": event '" + e->gameObject().path() + "' spawns the template '" +
                             e->Prefab_Object + "', which cannot be loaded");
    }
}

void checkObjective(const GameObject& setUp, int level, const std::vector<Event_Controller_CS*>& events,
                    std::vector<std::string>& faults) {
    const std::string what = "Level " + std::to_string(level);
    const std::string objective = GameManager::objectiveOf(level);
    // Outside levels 1 to 10 the objective is empty and this is 0, so the hostile count below
    // cannot fall short.
    const int kills = killsOf(objective);
    std::vector<Tank_ID_Control_CS*> tanks;
    setUp.getComponentsInChildren(tanks, true);
    int hostiles = 0;
    // Hostiles are the tanks already placed in the set-up plus one for each spawn event of a
    // hostile tank. One placed and one spawned make 2, which is a fault for an objective of 3.
    for (const Tank_ID_Control_CS* t : tanks) hostiles += t->Relationship == 1 ? 1 : 0;
    for (const Event_Controller_CS* e : events) hostiles += e->Event_Type == 0 && e->Relationship == 1 ? 1 : 0;
    if (hostiles < kills)
        faults.push_back(what + " ('" + setUp.path() + "'): the objective \"" + objective + "\" asks for " +
                         std::to_string(kills) + " tanks, but the level has " + std::to_string(hostiles) +
                         " hostile tanks");
    bool won = false;
    for (const Event_Controller_CS* e : events) {
        if (!e->gameObject().compareTag("success")) continue;
        // Set before the trigger type is looked at, so a level won without counting tanks still
        // has its win.
        won = true;
        if (e->Trigger_Type != 1) continue; // won another way (a convoy stopped at a point): not a count
        // Operator_Type 1 needs a single tank, whatever the list holds. Otherwise the flag asks
        // for the whole list, and without it Necessary_Num decides. Four listed tanks with the
        // flag set need 4, which fits "Kill 4 tank."; without the flag and with Necessary_Num 3,
        // the same level is reported.
        const int needed = e->Operator_Type == 1 ? 1 : e->All_Trigger_Flag ? static_cast<int>(e->Trigger_Tanks.size())
                                                                           : e->Necessary_Num;
        if (needed != kills)
            faults.push_back(what + ": event '" + e->gameObject().path() + "' wins after " + std::to_string(needed) +
                             " destroyed tanks, but the objective \"" + objective + "\" asks for " +
                             std::to_string(kills));
    }
    if (!won) faults.push_back(what + " ('" + setUp.path() + "'): no event tagged \"success\" wins the level");
}

} // namespace

std::vector<std::string> checkLevels(Engine& engine, const Scene& scene) {
    std::vector<std::string> faults;
    std::vector<GameManager*> managers;
    scene.findObjectsOfType(managers, true);
    for (const GameManager* m : managers) {
        for (size_t i = 0; i < m->levels.size(); ++i) {
            const GameObject* setUp = m->levels[i].get();
            // An empty slot is skipped but keeps its place, so the set-ups after it are still
            // reported under their own numbers.
            if (!setUp) continue;
            const int level = static_cast<int>(i) + 1;
            const std::string what = "Level " + std::to_string(level);
            checkStart(*setUp, what, faults);
            std::vector<Event_Controller_CS*> events;
            setUp->getComponentsInChildren(events, true);
            checkSpawns(engine, events, what, faults);
            // A level not yet written is an empty field with its start: nothing to win yet.
            std::vector<Tank_ID_Control_CS*> tanks;
            setUp->getComponentsInChildren(tanks, true);
            if (!events.empty() || !tanks.empty()) checkObjective(*setUp, level, events, faults);
        }
        // Endless mode has no objective line, so only its start and its spawns are checked.
        if (const GameObject* endless = m->endLessLevel.get()) {
            checkStart(*endless, "The endless set-up", faults);
            std::vector<Event_Controller_CS*> events;
            endless->getComponentsInChildren(events, true);
            checkSpawns(engine, events, "The endless set-up", faults);
        }
    }
    return faults;
}
