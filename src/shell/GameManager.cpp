/*
 * Runs one battle from the key-value store: "level", "endless" and "Bike" decide what start
 * switches on and which skin the tank wears, and Map, run by a delayed call, places the player.
 * Time stands still from start until SetActiveFalse finds the opening panels closed. An ending
 * comes in two steps: FailMethod or SuccessMethod schedules F or S, which shows its panel, and S
 * also writes the unlock and the coins back to the store. The button handlers log an event where
 * they pause or leave the battle, and pass the choice of level on through the store alone.
 */
#include "shell/GameManager.h"

#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/Scene.h"
#include "platform/nav/NavMeshSystem.h"
#include "platform/render/MeshRenderer.h"
#include "platform/store/KeyValueStore.h"
#include "platform/ui/Minimap.h"
#include "platform/ui/Widgets.h"
#include "shell/Shell_Services.h"

#include <map>

using namespace platform;

GameManager* GameManager::instance = nullptr;

// Map, F and S are registered under the same strings that start, FailMethod and SuccessMethod pass
// to invoke, so a rename has to touch both places.
void GameManager::describe(TypeInfo<GameManager>& t) {
    t.field("buttonControls", &GameManager::buttonControls, "On-screen control layout with buttons.");
    t.field("joystickControls", &GameManager::joystickControls, "On-screen control layout with a joystick.");
    t.field("levels", &GameManager::levels, "Campaign set-ups; level n is element n - 1, its first child the start.");
    t.field("HealthBar", &GameManager::HealthBar, "The health bar that shell contacts drain.");
    t.field("PlayerHealth", &GameManager::PlayerHealth, "Drain factor: PlayerHealth / 300 x frame time per contact.");
    t.field("tankMaterials", &GameManager::tankMaterials, "The textures the player's tank wears as designed.");
    t.field("t1", &GameManager::t1, "Skin of vehicle 0: the texture for each of tankMaterials.");
    t.field("t2", &GameManager::t2, "Skin of vehicle 1.");
    t.field("t3", &GameManager::t3, "Skin of vehicle 2.");
    t.field("pausePanel", &GameManager::pausePanel, "The pause panel.");
    t.field("successPanel", &GameManager::successPanel, "The success panel.");
    t.field("failPanel", &GameManager::failPanel, "The failure panel.");
    t.field("player", &GameManager::player, "The player's tank.");
    t.field("miniMap", &GameManager::miniMap, "The minimap; its parent is shown and hidden.");
    t.field("envirenment", &GameManager::envirenment, "The campaign environment; hidden in endless mode.");
    t.field("endLessLevel", &GameManager::endLessLevel, "The endless set-up; its first child the start.");
    // Not to be confused with PlayerHealth, which differs only in case: this one feeds the slider,
    // that one scales the drain of the HealthBar image.
    t.field("playerHealth", &GameManager::playerHealth, "Hit points of the player's main body at the start.");
    t.field("playerHealthSlider", &GameManager::playerHealthSlider, "Shows playerHealth.");
    t.field("endlessParents", &GameManager::endlessParents, "Endless-mode wave groups.");
    t.field("count", &GameManager::count, "Endless-mode wave counter.");
    t.field("objectiveText", &GameManager::objectiveText, "The objective line; its parent is the objective panel.");
    t.field("controllDetail", &GameManager::controllDetail, "The panel that explains the controls.");
    t.method("Player_HealthBar", &GameManager::Player_HealthBar);
    t.method("FailMethod", &GameManager::FailMethod);
    t.method("SuccessMethod", &GameManager::SuccessMethod);
    t.method("PauseBtn", &GameManager::PauseBtn);
    t.method("ResumeBtn", &GameManager::ResumeBtn);
    t.method("MainMenu", &GameManager::MainMenu);
    t.method("Restart", &GameManager::Restart);
    t.method("NextLevel", &GameManager::NextLevel);
    t.method("SwitchControllButton", &GameManager::SwitchControllButton);
    t.method("SetActiveFalse", &GameManager::SetActiveFalse);
    t.method("Map", &GameManager::Map);
    t.method("F", &GameManager::F);
    t.method("S", &GameManager::S);
}
TANKS_REGISTER_COMPONENT(GameManager)

GameManager::~GameManager() {
    // Only the manager still registered clears the pointer. If another one has run awake in the
    // meantime, instance already names that one and has to survive this destructor.
    if (instance == this) instance = nullptr;
}

// The number has to stay right behind the first space, because the level check reads it back from
// this text to compare it with the level's events.
std::string GameManager::objectiveOf(int level) {
    switch (level) {
    case 1: return "Kill 1 tank.";
    case 2: return "Kill 2 tank.";
    case 3:
    case 5:
    case 6: return "Kill 3 tank.";
    case 4:
    case 7:
    case 8:
    case 9:
    case 10: return "Kill 4 tank.";
    default: return {};
    }
}

// Reads the store at the moment of the call, so an event logged before "level" changes carries the
// old number.
std::string GameManager::levelText() const { return std::to_string(engine().store().getInt("level")); }

// Switches the minimap's parent, so whatever else sits under that parent appears and vanishes with
// it. A minimap without a parent is left as it is.
void GameManager::showMinimap(bool on) {
    if (miniMap && miniMap->parent()) miniMap->parent()->setActive(on);
}

// Null without an objective text, or when the text's object has no parent; callers test for both
// at once.
GameObject* GameManager::objectivePanel() const { return objectiveText ? objectiveText->gameObject().parent() : nullptr; }

void GameManager::awake() {
    showMinimap(false);
    instance = this;
}

void GameManager::start() {
    // Freezes the battle behind the opening panels. Nothing later in start raises the scale again;
    // that is left to SetActiveFalse.
    engine().setTimeScale(0.0f);
    KeyValueStore& store = engine().store();

    // The chosen vehicle's skin; vehicles past the third keep the tank as designed.
    const int bike = store.getInt("Bike");
    const std::vector<std::string>* skin = bike == 0 ? &t1 : bike == 1 ? &t2 : bike == 2 ? &t3 : nullptr;
    if (skin && player) {
        // Every renderer is matched against the design textures first, so that two entries never chain.
        std::map<std::string, std::string> swap;
        // Stops at the shorter of the two lists, so a texture without a counterpart keeps its
        // design. emplace does not overwrite: if a design texture is listed twice, its first skin
        // counts.
        for (size_t k = 0; k < tankMaterials.size() && k < skin->size(); ++k)
            swap.emplace(tankMaterials[k], (*skin)[k]);
        std::vector<MeshRenderer*> renderers;
        player->getComponentsInChildren(renderers, true);
        // Each renderer is looked up once, by the texture it wears now. With A to B and B to C in
        // the map, a renderer wearing A ends with B, not C. A skin equal to the design texture
        // changes nothing, so the design tint stays too.
        for (MeshRenderer* r : renderers)
            if (auto it = swap.find(r->Texture); it != swap.end() && it->second != r->Texture) {
                r->Texture = it->second;
                r->material().mainTexture = it->second;
                // The design tint belongs to the design texture: another skin shows its own colours
                // (a winter skin under the olive tint would read green).
                r->Color_ = Color{1, 1, 1, 1};
                r->material().color = r->Color_;
            }
    }

    // Map reads "level" and "endless" from the store again when it runs, so both must keep their
    // values until then or the player is placed at another set-up's start.
    invoke("Map", 0.5f);

    const int level = store.getInt("level");
    if (store.getInt("endless") == 0) {
        // Level 3 switches on levels[2] and shows "Kill 3 tank.". The size test covers a scene
        // with fewer than ten set-ups; the objective line is written even if the set-up is absent.
        if (level >= 1 && level <= 10) {
            if (static_cast<size_t>(level) <= levels.size() && levels[static_cast<size_t>(level - 1)])
                levels[static_cast<size_t>(level - 1)]->setActive(true);
            if (objectiveText) objectiveText->Content = objectiveOf(level);
        }
    } else if (store.getInt("endless") == 1) {
        // Hidden directly and not through SetActiveFalse, so time stays frozen until a panel is
        // closed by that method.
        if (GameObject* panel = objectivePanel()) panel->setActive(false);
        if (envirenment) envirenment->setActive(false);
        if (endLessLevel) endLessLevel->setActive(true);
    }
    // The level's ground, buildings and rocks were inactive when the scene baked its navigation mesh.
    if (NavMeshSystem* nav = scene().system<NavMeshSystem>()) nav->bake();
}

void GameManager::update() {
    // Campaign only: in endless mode the slider keeps the value Map gave it.
    if (engine().store().getInt("endless") == 0 && playerHealthSlider) playerHealthSlider->setValue(playerHealth);
}

void GameManager::Map() {
    if (playerHealthSlider) {
        // The maximum goes first so that the value is set against the new range, which makes the
        // slider start full.
        playerHealthSlider->Max_Value = playerHealth;
        playerHealthSlider->setValue(playerHealth);
    }
    if (!player) return;
    // The minimap tracks the first child, while the move below shifts the player object itself and
    // carries its children along. Without children, follow receives null.
    GameObject* followed = player->children().empty() ? nullptr : player->children().front();
    if (miniMap)
        if (Minimap* map = miniMap->getComponent<Minimap>()) map->follow(followed);
    const int level = engine().store().getInt("level");
    GameObject* start = nullptr;
    if (engine().store().getInt("endless") == 0) {
        // The same bounds as in start, plus a test for children, because front() on an empty list
        // is undefined.
        if (level >= 1 && level <= 10 && static_cast<size_t>(level) <= levels.size() && levels[static_cast<size_t>(level - 1)])
            if (!levels[static_cast<size_t>(level - 1)]->children().empty())
                start = levels[static_cast<size_t>(level - 1)]->children().front();
    } else if (endLessLevel && !endLessLevel->children().empty()) {
        start = endLessLevel->children().front();
    }
    // Only the position is copied; the marker's rotation is ignored. If no start was found, the
    // tank stays where the scene put it.
    if (start) player->transform().setPosition(start->transform().position());
}

void GameManager::SetActiveFalse(GameObject* go) {
    // Hiding comes before the test below, so the panel being closed already counts as closed. With
    // both panels up in the campaign, closing the objective leaves time at 0, and closing the
    // controls then starts the battle.
    if (go) go->setActive(false);
    const GameObject* panel = objectivePanel();
    const bool objectiveUp = panel && panel->activeSelf();
    const bool controlsUp = controllDetail && controllDetail->activeSelf();
    // In endless mode the first call starts the battle, whichever panels are still up. A panel
    // that is not assigned counts as closed.
    if (engine().store().getInt("endless") != 0 || (!objectiveUp && !controlsUp)) {
        showMinimap(true);
        engine().setTimeScale(1.0f);
    }
}

void GameManager::Player_HealthBar() {
    if (!HealthBar) return;
    // The loss grows with the length of the frame in which the contact falls. With PlayerHealth
    // 300 and a frame of 0.02 s, one contact takes 0.02 of the bar, so a full bar lasts about 50
    // contacts.
    HealthBar->setFillAmount(HealthBar->Fill_Amount - PlayerHealth / 300.0f * time().deltaTime);
    if (HealthBar->Fill_Amount <= 0.0f && instance) instance->FailMethod();
}

// The delay leaves the battle running for a while between the defeat and its screen; endState_
// does not change until F runs.
void GameManager::FailMethod() { invoke("F", 3.0f); }

void GameManager::SuccessMethod() { invoke("S", 3.0f); }

void GameManager::F() {
    // The first screen decides. If F runs and S follows a second later, endState_ stays Lost,
    // because S makes the same test.
    if (endState_ == End::None) endState_ = End::Lost;
    showMinimap(false);
    engine().setTimeScale(1.0f);
    if (failPanel) failPanel->setActive(true);
    services::logEvent(engine(), "GamePlay_Fail_Level", levelText());
}

void GameManager::S() {
    if (endState_ == End::None) endState_ = End::Won;
    KeyValueStore& store = engine().store();
    // Only winning the highest open level unlocks another. Level 3 with "open_level" 3 raises it
    // to 4; replaying level 2 after that changes nothing.
    if (store.getInt("level") >= store.getInt("open_level")) {
        store.setInt("open_level", store.getInt("open_level") + 1);
        log::info("Increment is done");
        log::info("open_level vslue" + std::to_string(store.getInt("open_level")));
    }
    showMinimap(false);
    engine().setTimeScale(1.0f);
    // Paid on each run of S, whether or not a level was unlocked, so replays earn the same 200.
    store.setInt("Coins", store.getInt("Coins") + 200);
    if (successPanel) successPanel->setActive(true);
    services::logEvent(engine(), "GamePlay_Success_Level", levelText());
}

void GameManager::PauseBtn() {
    services::logEvent(engine(), "GamePlay_Pause_Level", levelText());
    showMinimap(false);
    if (pausePanel) pausePanel->setActive(true);
    engine().setTimeScale(1.0f);
}

void GameManager::ResumeBtn() {
    engine().setTimeScale(1.0f);
    if (pausePanel) pausePanel->setActive(false);
    showMinimap(true);
}

void GameManager::MainMenu() {
    services::logEvent(engine(), "GamePlay_MainMenu_Level", levelText());
    engine().loadScene("MainMenu");
}

void GameManager::Restart() {
    services::logEvent(engine(), "GamePlay_Restart_Level", levelText());
    // Reloads the scene by its own build index. "level" and "endless" are not touched here, so the
    // new manager sets up the same battle.
    engine().loadScene(scene().buildIndex());
}

void GameManager::NextLevel() {
    // Logged before the increment below, so the event names the level being left, not the next
    // one.
    services::logEvent(engine(), "GamePlay_Next_Level", levelText());
    KeyValueStore& store = engine().store();
    store.setInt("level", store.getInt("level") + 1);
    log::info("open_level vslue" + std::to_string(store.getInt("level")));
    engine().loadScene("TruckSelection");
}

void GameManager::SwitchControllButton() {
    // The joystick is tested first, so if both layouts are up, the buttons remain. If neither is
    // up, nothing changes.
    if (joystickControls && joystickControls->activeSelf()) {
        joystickControls->setActive(false);
        if (buttonControls) buttonControls->setActive(true);
    } else if (buttonControls && buttonControls->activeSelf()) {
        if (joystickControls) joystickControls->setActive(true);
        buttonControls->setActive(false);
    }
}
