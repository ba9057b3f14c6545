#include "shell/TruckSelectionScript.h"

#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/Scene.h"
#include "platform/render/WindowService.h"
#include "platform/store/KeyValueStore.h"
#include "platform/ui/Widgets.h"
#include "shell/Shell_Services.h"

using namespace platform;

void TruckSelectionScript::describe(TypeInfo<TruckSelectionScript>& t) {
    t.field("Trucks", &TruckSelectionScript::Trucks, "The vehicles in browsing order; each name is its unlock key.");
    t.field("UnlockPrice", &TruckSelectionScript::UnlockPrice, "Price of each vehicle in coins.");
    t.field("LockImg", &TruckSelectionScript::LockImg, "Lock symbol over a locked vehicle.");
    t.field("LockInfo", &TruckSelectionScript::LockInfo, "The price line.");
    t.field("NextBtn", &TruckSelectionScript::NextBtn, "The select button.");
    t.field("BuyBtn", &TruckSelectionScript::BuyBtn, "The buy button.");
    t.field("LeftButton", &TruckSelectionScript::LeftButton, "Browsing arrow.");
    t.field("RightButton", &TruckSelectionScript::RightButton, "Browsing arrow.");
    t.field("priceTag", &TruckSelectionScript::priceTag, "Price display.");
    t.field("InsufficientCashDialogue", &TruckSelectionScript::InsufficientCashDialogue, "Not enough coins.");
    t.field("loading", &TruckSelectionScript::loading, "Loading overlay shown when leaving.");
    t.field("CoinText", &TruckSelectionScript::CoinText, "The coin balance.");
    t.field("TempFloat", &TruckSelectionScript::TempFloat, "Coin balance when the screen opened.");
    t.field("counter", &TruckSelectionScript::counter, "Index of the vehicle on display.");
    t.method("RightClickMethod", &TruckSelectionScript::RightClickMethod);
    t.method("LeftClickMethod", &TruckSelectionScript::LeftClickMethod);
    t.method("UnlockGun", &TruckSelectionScript::UnlockGun);
    t.method("SelectButton", &TruckSelectionScript::SelectButton);
    t.method("BackBtn", &TruckSelectionScript::BackBtn);
    t.method("Ok", &TruckSelectionScript::Ok);
    t.method("offPanel", &TruckSelectionScript::offPanel);
}
TANKS_REGISTER_COMPONENT(TruckSelectionScript)

namespace {
void show(const Ref<GameObject>& o, bool on) {
    if (o) o->setActive(on);
}
} // namespace

bool TruckSelectionScript::valid(int index) const {
    return index >= 0 && index < static_cast<int>(Trucks.size()) && Trucks[static_cast<size_t>(index)];
}

void TruckSelectionScript::start() {
    engine().setTimeScale(1.0f);
    keepScreenAwake(true);
    TempFloat = static_cast<float>(engine().store().getInt("Coins"));
    if (valid(0)) engine().store().setInt(Trucks[0]->name(), 1);
}

void TruckSelectionScript::update() {
    if (valid(counter)) Trucks[static_cast<size_t>(counter)]->transform().rotate(Vec3(0, 0.2f, 0));
    if (CoinText) CoinText->Content = std::to_string(engine().store().getInt("Coins"));
}

void TruckSelectionScript::browse(int step) {
    const int next = counter + step;
    // The arrows are hidden at the ends; a click that still gets here (a script, a stale binding) stays put.
    if (!valid(next)) return;
    show(Trucks[static_cast<size_t>(counter)], false);
    counter = next;
    show(Trucks[static_cast<size_t>(counter)], true);
    const int price = counter < static_cast<int>(UnlockPrice.size()) ? UnlockPrice[static_cast<size_t>(counter)] : 0;
    if (LockInfo) LockInfo->Content = std::to_string(price) + " Coins";
    const bool unlocked = engine().store().getInt(Trucks[static_cast<size_t>(counter)]->name()) != 0;
    show(LockImg, !unlocked);
    show(priceTag, !unlocked);
    show(NextBtn, unlocked);
    show(BuyBtn, !unlocked);
    if (step > 0) {
        show(LeftButton, true);
        if (counter == static_cast<int>(Trucks.size()) - 1) show(RightButton, false);
    } else {
        show(RightButton, true);
        if (counter == 0) show(LeftButton, false);
    }
}

void TruckSelectionScript::RightClickMethod() { browse(1); }
void TruckSelectionScript::LeftClickMethod() { browse(-1); }

void TruckSelectionScript::UnlockGun() {
    if (!valid(counter)) return;
    const int price = counter < static_cast<int>(UnlockPrice.size()) ? UnlockPrice[static_cast<size_t>(counter)] : 0;
    KeyValueStore& store = engine().store();
    if (store.getInt("Coins") < price) {
        show(InsufficientCashDialogue, true);
        invoke("offPanel", 5.0f);
        return;
    }
    store.setInt("Coins", store.getInt("Coins") - price);
    store.setInt(Trucks[static_cast<size_t>(counter)]->name(), 1);
    show(LockImg, false);
    show(NextBtn, true);
    show(priceTag, false);
    show(BuyBtn, false);
}

void TruckSelectionScript::offPanel() {
    if (InsufficientCashDialogue && InsufficientCashDialogue->activeSelf()) InsufficientCashDialogue->setActive(false);
}

void TruckSelectionScript::Ok(GameObject* D) {
    if (D) D->setActive(false);
}

void TruckSelectionScript::SelectButton() {
    show(loading, true);
    engine().store().setInt("Bike", counter);
    services::logEvent(engine(), "Tank_No", std::to_string(engine().store().getInt("Bike")));
    engine().loadScene(scene().buildIndex() + 1);
}

void TruckSelectionScript::BackBtn() {
    services::logEvent(engine(), "Back", "MainMenu");
    show(loading, true);
    engine().loadScene(scene().buildIndex() - 1);
}
