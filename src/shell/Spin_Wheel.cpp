#include "shell/Spin_Wheel.h"

#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/store/KeyValueStore.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Widgets.h"
#include "shell/Shell_Services.h"

#include <cmath>

using namespace platform;

void Spin_Wheel::describe(TypeInfo<Spin_Wheel>& t) {
    t.field("Wheel", &Spin_Wheel::Wheel, "The widget that turns; its slices are its children.");
    t.field("Rewards", &Spin_Wheel::Rewards, "Coins of each slice, clockwise from the top.");
    t.field("Result_Text", &Spin_Wheel::Result_Text, "Says what the spin won.");
    t.field("Spin_Button", &Spin_Wheel::Spin_Button, "Made non-interactable after the spin.");
    t.field("Spin_Time", &Spin_Wheel::Spin_Time, "How long the wheel turns. [Units: s] [Limits: > 0]");
    t.method("Spin", &Spin_Wheel::Spin);
}
TANKS_REGISTER_COMPONENT(Spin_Wheel)

void Spin_Wheel::start() {
    engine().setTimeScale(1.0f);
    if (engine().store().getInt("first_time") == 0) engine().store().setInt("first_time", 1);
    if (Rewards.empty()) log::warning("Spin_Wheel on '" + gameObject().path() + "': Rewards is empty; the wheel pays nothing.");
}

void Spin_Wheel::Spin() {
    if (spinning || spun || Rewards.empty()) return;
    spinning = true;
    spun = true;
    if (Spin_Button) Spin_Button->Interactable = false;
    target = engine().random().range(0, static_cast<int>(Rewards.size()));
    const float slice = 360.0f / static_cast<float>(Rewards.size());
    const RectTransform* rt = Wheel ? Wheel->getComponent<RectTransform>() : nullptr;
    startAngle = rt ? rt->Rotation : 0.0f;
    // Slice i sits i slices clockwise from the top; the wheel turns counter-clockwise by that much, plus
    // four full turns, to bring it under the pointer.
    endAngle = startAngle - std::fmod(startAngle, 360.0f) + 4.0f * 360.0f + static_cast<float>(target) * slice;
    elapsed = 0.0f;
    services::logEvent(engine(), "Spin", "SpinWheel");
}

void Spin_Wheel::update() {
    if (!spinning) return;
    elapsed += time().deltaTime;
    const float t = Spin_Time > 0.0f ? std::min(1.0f, elapsed / Spin_Time) : 1.0f;
    const float eased = 1.0f - (1.0f - t) * (1.0f - t) * (1.0f - t); // slows down to a stop
    if (Wheel)
        if (RectTransform* rt = Wheel->getComponent<RectTransform>()) rt->Rotation = startAngle + (endAngle - startAngle) * eased;
    if (t >= 1.0f) land();
}

void Spin_Wheel::land() {
    spinning = false;
    landed = target;
    const int reward = Rewards[static_cast<size_t>(target)];
    KeyValueStore& store = engine().store();
    store.setInt("Coins", store.getInt("Coins") + reward);
    if (Result_Text) Result_Text->Content = "+" + std::to_string(reward) + " coins!";
}
