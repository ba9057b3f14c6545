#include "shell/MainMenuScript.h"

#include "platform/core/Engine.h"
#include "platform/store/KeyValueStore.h"
#include "platform/ui/Widgets.h"
#include "shell/Shell_Services.h"

#include <algorithm>

using namespace platform;

void MainMenuScript::describe(TypeInfo<MainMenuScript>& t) {
    t.field("LoadingImage", &MainMenuScript::LoadingImage, "Loading overlay shown by Play (optional).");
    t.field("soundBar", &MainMenuScript::soundBar, "The sound level slider, stored under \"Sounds\".");
    t.field("exitPanel", &MainMenuScript::exitPanel, "The exit question.");
    t.field("SettingsPannel", &MainMenuScript::SettingsPannel, "The settings dialog.");
    t.field("Loading_Bar", &MainMenuScript::Loading_Bar, "Shows the background load's progress (optional).");
    t.field("async", &MainMenuScript::async, "A background load is in progress.");
    t.method("PlayButtonMethod", &MainMenuScript::PlayButtonMethod);
    t.method("SettingPannelMethod", &MainMenuScript::SettingPannelMethod);
    t.method("CloseDailogue", &MainMenuScript::CloseDailogue);
    t.method("GameExit", &MainMenuScript::GameExit);
    t.method("Yes", &MainMenuScript::Yes);
    t.method("AdShow", &MainMenuScript::AdShow);
    t.method("RateUS", &MainMenuScript::RateUS);
    t.method("MoreGames", &MainMenuScript::MoreGames);
}
TANKS_REGISTER_COMPONENT(MainMenuScript)

void MainMenuScript::awake() {
    if (engine().store().getInt("Coins") == 0) engine().store().setInt("Coins", 50);
}

void MainMenuScript::start() {
    if (soundBar) soundBar->setValue(engine().store().getFloat("Sounds"));
    engine().setTimeScale(1.0f);
}

void MainMenuScript::update() {
    // Every frame; a value that has not changed costs the store a read, not a disk write.
    if (soundBar) engine().store().setFloat("Sounds", soundBar->Value);
    if (async && Loading_Bar) Loading_Bar->setFillAmount(std::max(Loading_Bar->Fill_Amount, engine().sceneLoadProgress()));
}

void MainMenuScript::PlayButtonMethod() {
    services::logEvent(engine(), "Play ", "MainMenu");
    if (LoadingImage) LoadingImage->setActive(true);
    startRoutine(LoadScene("TruckSelection"));
}

void MainMenuScript::SettingPannelMethod() {
    if (SettingsPannel) SettingsPannel->setActive(true);
}

void MainMenuScript::CloseDailogue(GameObject* gm) {
    if (gm) gm->setActive(false);
}

void MainMenuScript::GameExit() {
    services::logEvent(engine(), "Exit ", "MainMenu");
    if (exitPanel) exitPanel->setActive(true);
}

void MainMenuScript::Yes() {
    services::logEvent(engine(), "Exit_Yes", "MainMenu");
    engine().quit();
}

void MainMenuScript::AdShow() { services::logEvent(engine(), "Exit_No", "MainMenu"); }

void MainMenuScript::RateUS() {
    services::logEvent(engine(), "Rate ", "MainMenu");
    services::openStorePage(engine(), services::StorePage::Rating);
}

void MainMenuScript::MoreGames() {
    services::logEvent(engine(), "More ", "MainMenu");
    services::openStorePage(engine(), services::StorePage::OtherGames);
}

Routine MainMenuScript::LoadScene(std::string scene) {
    co_await waitSeconds(1.0);
    engine().loadSceneAsync(scene);
    engine().setTimeScale(1.0f);
    async = true;
    while (engine().sceneLoadPending()) co_await nextFrame();
}
