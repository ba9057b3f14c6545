#include "shell/Splash.h"

#include "platform/core/Engine.h"
#include "platform/store/KeyValueStore.h"

using namespace platform;

void Splash::describe(TypeInfo<Splash>&) {}
TANKS_REGISTER_COMPONENT(Splash)

void Splash::start() {
    KeyValueStore& store = engine().store();
    if (store.getInt("Coins") == 0) store.setInt("Coins", 50);
    if (store.getFloat("Sounds") == 0.0f) store.setFloat("Sounds", 1.0f);
}

void Consent_Screen::describe(TypeInfo<Consent_Screen>& t) {
    t.field("Consent_Panel", &Consent_Screen::Consent_Panel, "The question with its two buttons.");
    t.field("Splash_Panel", &Consent_Screen::Splash_Panel, "The title shown while the main menu waits.");
    t.field("Menu_Delay", &Consent_Screen::Menu_Delay, "From the answer to the main menu. [Units: s] [Limits: >= 0]");
    t.method("Accept", &Consent_Screen::Accept);
    t.method("Decline", &Consent_Screen::Decline);
}
TANKS_REGISTER_COMPONENT(Consent_Screen)

void Consent_Screen::start() {
    engine().setTimeScale(1.0f);
    if (engine().store().getInt("ConsentAd") != 0) {
        done();
        return;
    }
    if (Consent_Panel) Consent_Panel->setActive(true);
    if (Splash_Panel) Splash_Panel->setActive(false);
}

void Consent_Screen::Accept() {
    if (finished) return;
    engine().store().setInt("ConsentAd", 1);
    done();
}

void Consent_Screen::Decline() {
    if (finished) return;
    engine().store().setInt("ConsentAd", 2);
    done();
}

void Consent_Screen::done() {
    finished = true;
    if (Consent_Panel) Consent_Panel->setActive(false);
    if (Splash_Panel) Splash_Panel->setActive(true);
    invokeLater(Menu_Delay > 0.0f ? Menu_Delay : 0.0f, [this] { engine().loadScene(1); });
}
