#include "scenario/Shot_Feedback_CS.h"

#include "framework/Tank_ID_Control_CS.h"
#include "gunnery/Bullet_Generator_CS.h"
#include "gunnery/Cannon_Fire_CS.h"
#include "gunnery/Shot_Report.h"
#include "platform/core/Scene.h"
#include "platform/core/Time.h"
#include "platform/core/WindowHooks.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Widgets.h"
#include "scenario/Player_Tank.h"

#include <algorithm>
#include <cstdio>

namespace Morvane::Drokka {

using namespace platform;

namespace {

int weight(Shot_Outcome outcome) {
    switch (outcome) {
    case Shot_Outcome::No_Penetration: return 0;
    case Shot_Outcome::Ricochet: return 1;
    case Shot_Outcome::Penetrated: return 2;
    case Shot_Outcome::Destroyed: return 3;
    }
    return 0;
}

} // namespace

void Shot_Feedback_CS::describe(TypeInfo<Shot_Feedback_CS>& t) {
    t.field("Hit_Text", &Shot_Feedback_CS::Hit_Text, "Text widget near the aim.");
    t.field("Hit_Shadow", &Shot_Feedback_CS::Hit_Shadow, "Dark text widget behind it.");
    t.field("Aim_Marker", &Shot_Feedback_CS::Aim_Marker, "The turret's aim marker widget.");
    t.field("Gun_Panel", &Shot_Feedback_CS::Gun_Panel, "The gun's corner panel, sized here.");
    t.field("Shell_Text", &Shot_Feedback_CS::Shell_Text, "Text widget of the shell type.");
    t.field("Reload_Text", &Shot_Feedback_CS::Reload_Text, "Text widget of the gun's state.");
    t.field("Reload_Bar", &Shot_Feedback_CS::Reload_Bar, "Image widget filled as the gun reloads.");
    t.field("Show_Time", &Shot_Feedback_CS::Show_Time, "How long a hit text stays. [Units: s]");
}

const char* Shot_Feedback_CS::outcomeText(Shot_Outcome outcome) {
    switch (outcome) {
    case Shot_Outcome::Penetrated: return "PENETRATED";
    case Shot_Outcome::No_Penetration: return "NO PENETRATION";
    case Shot_Outcome::Ricochet: return "RICOCHET";
    case Shot_Outcome::Destroyed: return "DESTROYED";
    }
    return "";
}

Color Shot_Feedback_CS::outcomeColor(Shot_Outcome outcome) {
    switch (outcome) {
    case Shot_Outcome::Penetrated: return {1.0f, 0.78f, 0.25f, 1.0f};
    case Shot_Outcome::No_Penetration: return {0.85f, 0.87f, 0.9f, 1.0f};
    case Shot_Outcome::Ricochet: return {0.6f, 0.8f, 1.0f, 1.0f};
    case Shot_Outcome::Destroyed: return {1.0f, 0.35f, 0.25f, 1.0f};
    }
    return {1, 1, 1, 1};
}

void Shot_Feedback_CS::awake() {
    // The shells report only to a scene that has a mailbox.
    Shot_Reports::of(scene());
    hitAge = Show_Time;
    setWidgetText(Hit_Text.get(), "");
    setWidgetText(Hit_Shadow.get(), "");
}

void Shot_Feedback_CS::onEnable() {
    // What was hit while the screen layer was hidden is old news when it comes back.
    Shot_Reports::of(scene()).reports.clear();
}

void Shot_Feedback_CS::update() {
    if (screen().height != laidOutFor) layout();
    takeReports();
    showGun();
}

void Shot_Feedback_CS::layout() {
    // The same text size as the help panel's; the panel and the lines follow it.
    laidOutFor = screen().height;
    const float size = guideFontSize();
    auto rect = [](GameObject* o) { return o ? o->getComponent<RectTransform>() : nullptr; };
    setWidgetFontSize(Hit_Text.get(), size * 1.45f);
    setWidgetFontSize(Hit_Shadow.get(), size * 1.45f);
    setWidgetFontSize(Shell_Text.get(), size + 1.0f);
    setWidgetFontSize(Reload_Text.get(), size - 1.0f);
    if (RectTransform* r = rect(Gun_Panel.get())) r->Size = Vec2(size * 13.5f, size * 4.2f);
    if (RectTransform* r = rect(Shell_Text.get())) r->Anchored_Position = Vec2(size * 0.7f, -size * 0.5f);
    if (RectTransform* r = rect(Reload_Text.get())) r->Anchored_Position = Vec2(size * 0.7f, -size * 1.9f);
}

void Shot_Feedback_CS::takeReports() {
    Shot_Reports& mailbox = Shot_Reports::of(scene());
    const Tank_ID_Control_CS* tank = currentTank(scene());
    // Of one frame's reports of the current tank's shells the weightiest is shown: an HE shell's
    // direct hit that held and its blast that broke a wheel read "penetrated".
    const Shot_Report* shown = nullptr;
    for (const Shot_Report& r : mailbox.reports)
        if (tank && r.shooter.get() == &tank->gameObject() && (!shown || weight(r.outcome) > weight(shown->outcome)))
            shown = &r;
    if (shown) {
        setWidgetText(Hit_Text.get(), outcomeText(shown->outcome));
        setWidgetText(Hit_Shadow.get(), outcomeText(shown->outcome));
        hitColor = outcomeColor(shown->outcome);
        hitAge = 0.0f;
    }
    mailbox.reports.clear();
    hitAge += time().unscaledDeltaTime;
    const float fade = Show_Time * 0.25f;
    const float left = Show_Time - hitAge;
    const float alpha = left <= 0.0f ? 0.0f : std::min(1.0f, left / std::max(fade, 1e-3f));
    if (Text* text = Hit_Text ? Hit_Text->getComponent<Text>() : nullptr) {
        text->Color = hitColor;
        text->Color.a = alpha;
        if (left <= 0.0f) text->Content.clear();
    }
    if (Text* shadow = Hit_Shadow ? Hit_Shadow->getComponent<Text>() : nullptr) {
        shadow->Color = Color{0.0f, 0.0f, 0.0f, alpha * 0.7f};
        if (left <= 0.0f) shadow->Content.clear();
    }
}

void Shot_Feedback_CS::lateUpdate() {
    // Below the aim marker while it is shown (the turret has placed it by now), else a little below
    // the middle of the screen, where the sight's picture and the chase camera aim.
    Vec2 at(screen().width * 0.5f, screen().height * 0.44f);
    if (GameObject* marker = Aim_Marker.get(); marker && marker->activeInHierarchy()) {
        const Image* image = marker->getComponent<Image>();
        const RectTransform* rect = marker->getComponent<RectTransform>();
        if (image && image->enabled() && rect) at = rect->screenPivot() - Vec2(0.0f, 34.0f);
    }
    // A target near an edge keeps its text whole on the screen.
    if (const RectTransform* rect = Hit_Text ? Hit_Text->getComponent<RectTransform>() : nullptr) {
        Vec2 corners[4];
        rect->screenCorners(corners);
        const Vec2 half = glm::abs(corners[2] - corners[0]) * 0.5f;
        at.x = std::clamp(at.x, half.x, std::max(half.x, screen().width - half.x));
        at.y = std::clamp(at.y, half.y, std::max(half.y, screen().height - half.y));
    }
    placeWidget(Hit_Text.get(), at);
    placeWidget(Hit_Shadow.get(), at + Vec2(1.5f, -1.5f));
}

void Shot_Feedback_CS::showGun() {
    const Tank_ID_Control_CS* tank = currentTank(scene());
    GameObject* root = tank ? &tank->gameObject() : nullptr;
    if (root != watchedTank.get()) {
        watchedTank.reset(root);
        wasReady = true;
    }
    if (!gunSearch.fresh(root)) {
        generator = root ? root->getComponentInChildren<Bullet_Generator_CS>() : nullptr;
        gun = root ? root->getComponentInChildren<Cannon_Fire_CS>() : nullptr;
    }
    // A vehicle without a gun has nothing to show here.
    if (GameObject* panel = Gun_Panel.get()) panel->setActive(gun || generator);
    // Texts that need no string of their own: the panel is written every frame.
    const char* shell = "-";
    if (generator) shell = generator->Bullet_Type == 1 ? "HE  high-explosive" : "AP  armour-piercing";
    setWidgetText(Shell_Text.get(), shell);

    float share = 0.0f;
    char buf[32];
    const char* state = "no gun";
    if (gun) {
        const bool ready = gun->isReady();
        if (wasReady && !ready) reloadTime = 0.0f;
        wasReady = ready;
        if (ready) {
            share = 1.0f;
            state = "READY";
        } else {
            reloadTime += time().deltaTime;
            const float total = std::max(gun->Reload_Time, 1e-3f);
            share = std::clamp(reloadTime / total, 0.0f, 1.0f);
            if (reloadTime > total) {
                state = "GUN DAMAGED"; // a trouble holds it past its reload
            } else {
                std::snprintf(buf, sizeof buf, "RELOADING  %.1f s", static_cast<double>(total - reloadTime));
                state = buf;
            }
        }
    }
    setWidgetText(Reload_Text.get(), state);
    if (Image* bar = Reload_Bar ? Reload_Bar->getComponent<Image>() : nullptr) {
        bar->setFillAmount(share);
        bar->Color = share >= 1.0f ? Color{0.45f, 0.8f, 0.4f, 0.9f} : Color{0.95f, 0.7f, 0.25f, 0.9f};
    }
}

TANKS_REGISTER_COMPONENT(Shot_Feedback_CS)

} // namespace Morvane::Drokka
