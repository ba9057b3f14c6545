#include "shell/ModeSelection.h"

#include "platform/core/Engine.h"
#include "platform/store/KeyValueStore.h"
#include "shell/Shell_Services.h"

using namespace platform;

void ModeSelection::describe(TypeInfo<ModeSelection>& t) {
    t.field("loading", &ModeSelection::loading, "The loading overlay.");
    t.method("Levels", &ModeSelection::Levels);
    t.method("FreeMode", &ModeSelection::FreeMode);
    t.method("BackBtn", &ModeSelection::BackBtn);
}
TANKS_REGISTER_COMPONENT(ModeSelection)

void ModeSelection::Levels() {
    if (loading) loading->setActive(true);
    engine().store().setInt("endless", 0);
    services::logEvent(engine(), "Level", "Mode");
    startRoutine(LoadScene("LevelSelection"));
}

void ModeSelection::FreeMode() {
    if (loading) loading->setActive(true);
    engine().store().setInt("endless", 1);
    services::logEvent(engine(), "Free", "Mode");
    startRoutine(LoadScene("Game Play"));
}

void ModeSelection::BackBtn() {
    services::logEvent(engine(), "Back", "Truck_Selection");
    if (loading) loading->setActive(true);
    startRoutine(LoadScene("TruckSelection"));
}

Routine ModeSelection::LoadScene(std::string scene) {
    engine().setTimeScale(1.0f);
    co_await waitSeconds(2.0);
    engine().loadScene(scene);
}
