/*
 * Unlocks the level buttons and carries the player's choice to the battle scene. awake makes sure
 * at least one level is open, start arms check, and the next update spends it on a single pass
 * over the buttons. SelectLevel leaves the number in the store under "level", where the mission
 * manager reads it, and both ways out share the delayed LoadScene routine.
 */
#include "shell/LevelSelection.h"

#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/store/KeyValueStore.h"
#include "platform/ui/Widgets.h"
#include "shell/Shell_Services.h"

using namespace platform;

void LevelSelection::describe(TypeInfo<LevelSelection>& t) {
    t.field("LevelButtons", &LevelSelection::LevelButtons, "Button i starts level i + 1.");
    t.field("LockImages", &LevelSelection::LockImages, "The lock image of button i.");
    t.field("LoadingImage", &LevelSelection::LoadingImage, "Loading overlay (optional).");
    t.field("open_Level", &LevelSelection::open_Level, "Working copy of \"open_level\".");
    t.field("check", &LevelSelection::check, "The unlock display is still to be done.");
    t.method("SelectLevel", &LevelSelection::SelectLevel);
    t.method("BackButton", &LevelSelection::BackButton);
}
TANKS_REGISTER_COMPONENT(LevelSelection)

void LevelSelection::awake() {
    // A stored 0 counts as no progress yet; without this the loop in update would unlock no button
    // at all.
    if (engine().store().getInt("open_level") == 0) engine().store().setInt("open_level", 1);
}

void LevelSelection::start() {
    check = true;
    engine().setTimeScale(1.0f);
}

void LevelSelection::update() {
    if (!check) return;
    open_Level = engine().store().getInt("open_level");
    log::info("value of open level" + std::to_string(open_Level));
    // An "open_level" of 3 unlocks buttons 0, 1 and 2. The size test matters because the stored
    // number can exceed the number of buttons. Later buttons and locks are not touched, so they
    // have to be locked in the scene itself.
    for (int i = 0; i < open_Level && i < static_cast<int>(LevelButtons.size()); ++i) {
        log::info("Unlocking");
        if (Button* b = LevelButtons[static_cast<size_t>(i)].get()) b->Interactable = true;
        if (i < static_cast<int>(LockImages.size()))
            if (GameObject* lock = LockImages[static_cast<size_t>(i)].get()) lock->setActive(false);
    }
    check = false;
}

void LevelSelection::SelectLevel(int x) {
    if (LoadingImage) LoadingImage->setActive(true);
    engine().store().setInt("level", x);
    services::logEvent(engine(), "Level_No", std::to_string(engine().store().getInt("level")));
    startRoutine(LoadScene("Game Play"));
}

void LevelSelection::BackButton() {
    if (LoadingImage) LoadingImage->setActive(true);
    startRoutine(LoadScene("TruckSelection"));
}

// The name is taken by value because the routine outlives the call: a reference to the caller's
// temporary string would dangle after the wait.
Routine LevelSelection::LoadScene(std::string scene) {
    engine().setTimeScale(1.0f);
    co_await waitSeconds(10.0);
    engine().loadScene(scene);
}
