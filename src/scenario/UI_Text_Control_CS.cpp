/*
 * Plays queued messages through a chain of routines. update() starts the front message when none
 * is showing; Fade_In then starts Keep_Displaying, which starts Fade_Out, and that pops the
 * message and clears isDisplaying so that update() can take the next. The message stays at the
 * front of the queue until then, because Keep_Displaying reads its display time there.
 */
#include "scenario/UI_Text_Control_CS.h"

#include "platform/core/Time.h"
#include "platform/ui/Widgets.h"

namespace Morvane::Drokka {

using namespace platform;

void UI_Text_Control_CS::describe(TypeInfo<UI_Text_Control_CS>& t) {
    t.field("Fade_In_Time", &UI_Text_Control_CS::Fade_In_Time, "Fade-in duration. [Units: s]");
    t.field("Fade_Out_Time", &UI_Text_Control_CS::Fade_Out_Time, "Fade-out duration. [Units: s]");
    t.field("Back_Panel", &UI_Text_Control_CS::Back_Panel, "Panel behind the message; fades with it.");
    t.routine("Fade_In", &UI_Text_Control_CS::Fade_In);
    t.routine("Keep_Displaying", &UI_Text_Control_CS::Keep_Displaying);
    t.routine("Fade_Out", &UI_Text_Control_CS::Fade_Out);
}

// The panel's alpha has to be read before start() sets it to 0, or the panel would stay invisible.
void UI_Text_Control_CS::awake() {
    // The band behind the message is shown only under a message.
    if (const Panel* back = Back_Panel ? Back_Panel->getComponent<Panel>() : nullptr) backAlpha = back->Color.a;
}

void UI_Text_Control_CS::start() {
    thisText.reset(gameObject().getComponent<Text>());
    if (!isDisplaying) setAlpha(0.0f);
}

void UI_Text_Control_CS::Receive_Text(const std::string& tempString, const Color& tempColor, float tempTime) {
    textList.push_back(TextProp{tempString, tempColor, tempTime});
    // This is a single flag, so several arrivals before a hold reads it shorten only that one
    // hold.
    if (isDisplaying) isWaiting = true;
}

void UI_Text_Control_CS::update() {
    if (textList.empty() || isDisplaying) return;
    isDisplaying = true;
    if (Text* text = thisText.get()) {
        text->Content = textList.front().textString;
        text->Color = textList.front().textColor;
    }
    startRoutine(Fade_In());
}

void UI_Text_Control_CS::setAlpha(float alpha) {
    if (Text* text = thisText.get()) text->Color.a = alpha;
    // The panel fades in proportion: a designed alpha of 0.6 at a fade of 0.5 gives 0.3.
    if (Panel* back = Back_Panel ? Back_Panel->getComponent<Panel>() : nullptr) back->Color.a = backAlpha * alpha;
}

Routine UI_Text_Control_CS::Fade_In() {
    float elapsed = 0.0f;
    // A duration of 0 skips the loop, and the division with it, and goes straight to full alpha.
    while (elapsed < Fade_In_Time) {
        setAlpha(elapsed / Fade_In_Time);
        elapsed += time().deltaTime;
        co_await nextFrame();
    }
    setAlpha(1.0f);
    startRoutine(Keep_Displaying());
}

Routine UI_Text_Control_CS::Keep_Displaying() {
    float elapsed = 0.0f;
    const float hold = textList.empty() ? 0.0f : textList.front().displayTime;
    while (elapsed < hold) {
        // The flag may already be set during the fade-in, and then the hold ends on its first
        // pass.
        if (isWaiting) {
            isWaiting = false;
            break;
        }
        elapsed += time().deltaTime;
        co_await nextFrame();
    }
    startRoutine(Fade_Out());
}

Routine UI_Text_Control_CS::Fade_Out() {
    float elapsed = 0.0f;
    while (elapsed < Fade_Out_Time) {
        setAlpha(1.0f - elapsed / Fade_Out_Time);
        elapsed += time().deltaTime;
        co_await nextFrame();
    }
    setAlpha(0.0f);
    if (!textList.empty()) textList.pop_front();
    isDisplaying = false;
}

TANKS_REGISTER_COMPONENT(UI_Text_Control_CS)

} // namespace Morvane::Drokka
