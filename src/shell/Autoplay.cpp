#include "shell/Autoplay.h"

#include "framework/Tank_ID_Control_CS.h"
#include "gunnery/Bullet_Control_CS.h"
#include "gunnery/Shot_Report.h"
#include "platform/content/ContentLibrary.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/Scene.h"
#include "platform/store/KeyValueStore.h"
#include "platform/ui/Widgets.h"
#include "scenario/Player_Tank.h"
#include "shell/GameManager.h"

#include <cmath>
#include <cstdio>
#include <limits>

using namespace platform;
using Morvane::Drokka::Bullet_Control_CS;
using Morvane::Drokka::Shot_Report;
using Morvane::Drokka::Shot_Reports;
using Morvane::Drokka::Tank_ID_Control_CS;

namespace {

/// The mission manager of this scene, or null: the static instance may belong to another scene.
GameManager* missionOf(const Scene& scene) {
    GameManager* m = GameManager::instance;
    return m && &m->scene() == &scene ? m : nullptr;
}

/// The player's tank: the mission manager's, else the controller's current tank.
GameObject* playerOf(const Scene& scene) {
    if (GameManager* m = missionOf(scene)) return m->player.get();
    Tank_ID_Control_CS* current = Morvane::Drokka::currentTank(scene);
    return current ? &current->gameObject() : nullptr;
}

/// The result of the first end screen the mission manager showed.
std::string missionResult(const GameManager& m) {
    if (m.endState() == GameManager::End::Won) return "won";
    if (m.endState() == GameManager::End::Lost) return "lost";
    return "unfinished";
}

std::string fixed(double v, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, v);
    return text;
}

} // namespace

std::string battleResult(const Scene& scene) {
    if (GameManager* m = missionOf(scene)) {
        const std::string decided = missionResult(*m);
        if (decided != "unfinished") return decided;
        // Endless mode has no success screen: the battle is won once the last wave has fallen.
        if (scene.engine().store().getInt("endless") == 1 && !m->endlessParents.empty() &&
            m->count >= static_cast<int>(m->endlessParents.size()))
            return "won";
    }
    // A destroyed player's tank has lost, whether or not the level has an event that says so.
    GameObject* player = playerOf(scene);
    if (player && player->topmost().compareTag("Finish")) return "lost";
    return "unfinished";
}

std::string AutoplayOutcome::line() const {
    return "autoplay: " + result + " after " + fixed(gameTime, 1) + " s of game time, " +
           std::to_string(hostilesDestroyed) + (hostilesDestroyed == 1 ? " hostile" : " hostiles") +
           " destroyed, player health " + fixed(playerHealth, 2) + (playerDestroyed ? " (tank destroyed)" : "") +
           ", " + std::to_string(shotsFired) + (shotsFired == 1 ? " shot" : " shots") + " fired, " +
           std::to_string(shotsHit) + " hit";
}

std::string AutoplayOutcome::json() const {
    return "{\"result\": \"" + result + "\", \"game_time\": " + fixed(gameTime, 3) +
           ", \"hostiles_destroyed\": " + std::to_string(hostilesDestroyed) +
           ", \"player_health\": " + fixed(playerHealth, 4) +
           ", \"player_destroyed\": " + (playerDestroyed ? "true" : "false") +
           ", \"shots_fired\": " + std::to_string(shotsFired) + ", \"shots_hit\": " + std::to_string(shotsHit) + "}";
}

std::string Autoplay::driverTemplateOf(const std::string& prefabPath) {
    const size_t slash = prefabPath.find_last_of('/');
    std::string name = slash == std::string::npos ? prefabPath : prefabPath.substr(slash + 1);
    if (name.ends_with(".json")) name.resize(name.size() - 5);
    return "templates/ai/" + name + "_Driver";
}

void Autoplay::beginFrame(Engine& engine) {
    Scene* scene = engine.scene();
    if (!scene) return;
    if (scene != battle_) { // a new battle to play
        battle_ = scene;
        seen_ = false;
        finished_ = false;
    }
    if (finished_) return;
    // Before the scene's first frame, so that the tank starts up as an AI tank.
    if (!seen_) {
        seen_ = true;
        if (handOver(engine, *scene)) {
            started_ = false;
            hostiles_.clear();
            shells_.clear();
            outcome_ = {};
            Shot_Reports& reports = Shot_Reports::of(*scene);
            reports.tallying = true;
            reports.tally.clear();
        }
        return;
    }
    if (player_ && !started_) closeOpeningPanels(*scene);
}

void Autoplay::endFrame(Engine& engine) {
    Scene* scene = engine.scene();
    if (!scene || scene != battle_ || !player_.rawPointer() || finished_) return;
    watch(engine, *scene);
}

void Autoplay::sceneUnloading(Scene& scene) {
    if (&scene != battle_) return;
    battle_ = nullptr;
    player_.reset();
    hostiles_.clear();
    shells_.clear();
}

bool Autoplay::handOver(Engine& engine, Scene& scene) {
    GameObject* player = playerOf(scene);
    if (!player) return false;
    auto* identity = player->getComponentInChildren<Tank_ID_Control_CS>(true);
    if (!identity || identity->transform().childCount() == 0) {
        log::warning("Autoplay: the player's tank '" + player->path() + "' has no tank identity with a main body.");
        return false;
    }
    GameObject& body = identity->transform().child(0)->gameObject();
    const std::string driver = driverTemplateOf(identity->Prefab_Path);
    GameObject* holder = engine.content().instantiate(scene, driver, body.transform().position(),
                                                      body.transform().rotation(), &body);
    if (!holder) {
        log::warning("Autoplay: no AI driver for the player's tank ('" + driver + "').");
        return false;
    }
    while (holder->transform().childCount() > 0) holder->transform().child(0)->setParent(&body.transform(), true);
    scene.removeImmediate(*holder);

    // On the player's side, hunting: the level's route for the player when it has one, else it holds
    // its place and fights what comes into sight. A player's wreck stays on the field as in play.
    identity->Relationship = 0;
    identity->ReSpawn_Times = 0;
    identity->Remove_Time = std::numeric_limits<float>::infinity();
    // Eyes and nerves of a fair player, not of a spotter with a map: a player makes out a tank
    // through the haze about as far as the enemies see (150 to 180 m), opens fire when the sight
    // holds it, stops at a fair distance to shoot rather than charging, and turns the front plate
    // to the enemy, as the enemies do.
    identity->Visibility_Radius = kFairSight;
    identity->OpenFire_Distance = kFairOpenFire;
    identity->Approach_Distance = kFairApproach;
    identity->Face_Enemy = true;
    if (GameManager* m = missionOf(scene)) {
        const KeyValueStore& store = engine.store();
        const int level = store.getInt("level");
        GameObject* set = nullptr;
        if (store.getInt("endless") == 1) set = m->endLessLevel.get();
        else if (level >= 1 && static_cast<size_t>(level) <= m->levels.size())
            set = m->levels[static_cast<size_t>(level - 1)].get();
        for (GameObject* child : set ? set->children() : std::vector<GameObject*>{})
            if (child->name() == "Player_Route") {
                identity->WayPoint_Pack.reset(child);
                identity->Patrol_Type = 0;
            }
    }
    player_.reset(player);
    log::info("Autoplay: the AI drives '" + player->path() + "'.");
    return true;
}

void Autoplay::closeOpeningPanels(Scene& scene) {
    GameManager* m = missionOf(scene);
    if (!m) {
        started_ = true; // no opening panels to close
        return;
    }
    // The buttons a player presses: READY on the objective panel, GOT IT on the controls panel.
    for (GameObject* panel : {m->objectiveText ? m->objectiveText->gameObject().parent() : nullptr,
                              m->controllDetail.get()}) {
        if (!panel || !panel->activeInHierarchy()) continue;
        std::vector<Button*> buttons;
        panel->getComponentsInChildren(buttons);
        for (Button* b : buttons)
            if (b->Interactable && b->gameObject().activeInHierarchy() && panel->activeInHierarchy()) b->click();
    }
    started_ = scene.engine().time().timeScale > 0.0f;
}

void Autoplay::watch(Engine& engine, Scene& scene) {
    if (!started_) return;
    outcome_.gameTime += engine.time().deltaTime;

    std::vector<Tank_ID_Control_CS*> tanks;
    scene.findObjectsOfType(tanks);
    for (Tank_ID_Control_CS* t : tanks) {
        if (t->Relationship != 1) continue;
        bool known = false;
        for (const Hostile& h : hostiles_) known = known || h.identity.get() == t;
        if (!known) hostiles_.push_back({Ref<Tank_ID_Control_CS>(t), false});
    }
    for (Hostile& h : hostiles_) {
        Tank_ID_Control_CS* t = h.identity.get();
        if (!t) continue; // a removed wreck was counted when it fell
        const bool destroyed = t->gameObject().topmost().compareTag("Finish");
        if (destroyed && !h.destroyed) {
            ++outcome_.hostilesDestroyed;
            log::info("Autoplay: '" + t->gameObject().topmost().name() + "' destroyed after " +
                      fixed(outcome_.gameTime, 1) + " s.");
        }
        h.destroyed = destroyed;
    }

    countShots(scene);

    GameObject* player = player_.get();
    outcome_.playerDestroyed = !player || player->topmost().compareTag("Finish");
    GameManager* m = missionOf(scene);
    outcome_.playerHealth = outcome_.playerDestroyed ? 0.0f : m && m->HealthBar ? m->HealthBar->Fill_Amount : 1.0f;
    outcome_.result = player ? battleResult(scene) : "lost";
    if (outcome_.result != "unfinished" || outcome_.gameTime >= timeLimit_) finished_ = true;
}

void Autoplay::countShots(Scene& scene) {
    GameObject* player = player_.get();
    std::erase_if(shells_, [](const Ref<Bullet_Control_CS>& s) { return !s.get(); });
    std::vector<Bullet_Control_CS*> shells;
    scene.findObjectsOfType(shells);
    for (Bullet_Control_CS* s : shells) {
        if (!player || s->shooter.get() != player) continue;
        bool known = false;
        for (const Ref<Bullet_Control_CS>& k : shells_) known = known || k.get() == s;
        if (known) continue;
        shells_.emplace_back(s);
        ++outcome_.shotsFired;
    }
    // A shell counts one hit however many pieces it struck (a direct hit and what its blast broke).
    Shot_Reports& reports = Shot_Reports::of(scene);
    const GameObject* last = nullptr;
    for (const Shot_Report& r : reports.tally) {
        if (!player || r.shooter.get() != player || !r.struck) continue;
        const auto* identity = r.struck->getComponent<Tank_ID_Control_CS>();
        if (!identity || identity->Relationship != 1 || (r.shell && r.shell == last)) continue;
        last = r.shell;
        ++outcome_.shotsHit;
    }
    reports.tally.clear();
}
