#include "shell/Menu_Utilities.h"

#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/store/KeyValueStore.h"
#include "platform/ui/Widgets.h"
#include "shell/Shell_Services.h"

#include <algorithm>
#include <sstream>

using namespace platform;

void PopUp::describe(TypeInfo<PopUp>& t) {
    t.field("pop_up_panel", &PopUp::pop_up_panel, "The panel shown.");
    t.field("text_to_show", &PopUp::text_to_show, "Its text.");
    t.field("pop_up_text", &PopUp::pop_up_text, "The text widget that shows it.");
}
TANKS_REGISTER_COMPONENT(PopUp)

void PopUp::onEnable() {
    if (pop_up_panel) pop_up_panel->setActive(true);
    if (pop_up_text) pop_up_text->Content = text_to_show;
}

void loadingscreen1::describe(TypeInfo<loadingscreen1>& t) {
    t.field("loadingBar", &loadingscreen1::loadingBar, "The bar, an image with a fill amount.");
    t.field("currCountdownValue", &loadingscreen1::currCountdownValue, "The countdown.");
    t.field("coolingDown", &loadingscreen1::coolingDown, "The bar is growing.");
    t.field("waitTime", &loadingscreen1::waitTime, "Seconds for the whole bar, halved. [Units: s]");
}
TANKS_REGISTER_COMPONENT(loadingscreen1)

void loadingscreen1::onEnable() {
    waitTime = 10.0f;
    startRoutine(StartCountdown());
    coolingDown = true;
    if (loadingBar) loadingBar->setFillAmount(0.0f);
}

void loadingscreen1::update() {
    if (!coolingDown || !loadingBar) return;
    loadingBar->setFillAmount(std::clamp(loadingBar->Fill_Amount + 2.0f / waitTime * time().deltaTime, 0.0f, 1.0f));
}

Routine loadingscreen1::StartCountdown() {
    currCountdownValue = 10.0f;
    while (currCountdownValue > 2.0f) {
        std::ostringstream s;
        s << "Countdown: " << currCountdownValue;
        log::info(s.str());
        co_await waitRealSeconds(0.5);
        currCountdownValue -= 1.0f;
    }
    if (gameObject().name() != "MainLoading") gameObject().setActive(false);
    coolingDown = false;
}

void SetLoadingOn::describe(TypeInfo<SetLoadingOn>& t) {
    t.field("loadingPanal", &SetLoadingOn::loadingPanal, "The loading panel shown.");
}
TANKS_REGISTER_COMPONENT(SetLoadingOn)

void SetLoadingOn::onEnable() {
    if (loadingPanal) loadingPanal->setActive(true);
}

void MiniGameIndex::describe(TypeInfo<MiniGameIndex>& t) { t.method("LoadScene", &MiniGameIndex::LoadScene); }
TANKS_REGISTER_COMPONENT(MiniGameIndex)

void MiniGameIndex::LoadScene() { engine().loadScene(0); }

void RateUS::describe(TypeInfo<RateUS>&) {}
TANKS_REGISTER_COMPONENT(RateUS)

void RateUS::start() {
    if (Button* b = gameObject().getComponent<Button>())
        b->addClickListener([this] { services::openStorePage(engine(), services::StorePage::Rating); });
}

void MoreGames::describe(TypeInfo<MoreGames>&) {}
TANKS_REGISTER_COMPONENT(MoreGames)

void MoreGames::start() {
    if (Button* b = gameObject().getComponent<Button>())
        b->addClickListener([this] { services::openStorePage(engine(), services::StorePage::OtherGames); });
}

void Scene_Link::describe(TypeInfo<Scene_Link>& t) {
    t.field("Scene", &Scene_Link::Scene, "Build-order name of the scene to open.");
    t.method("Open", &Scene_Link::Open);
}
TANKS_REGISTER_COMPONENT(Scene_Link)

void Scene_Link::Open() { engine().loadScene(Scene); }

void Stored_Value_Text::describe(TypeInfo<Stored_Value_Text>& t) {
    t.field("Key", &Stored_Value_Text::Key, "The stored integer shown.");
}
TANKS_REGISTER_COMPONENT(Stored_Value_Text)

void Stored_Value_Text::update() {
    if (Text* text = gameObject().getComponent<Text>()) text->Content = std::to_string(engine().store().getInt(Key));
}

void Shown_Name::describe(TypeInfo<Shown_Name>& t) {
    t.field("Name", &Shown_Name::Name, "The name shown.");
    t.field("Label", &Shown_Name::Label, "The text that shows it.");
}
TANKS_REGISTER_COMPONENT(Shown_Name)

void Shown_Name::onEnable() {
    if (Label) Label->Content = Name;
}
