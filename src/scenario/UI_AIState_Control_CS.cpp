/*
 * Turns the bound AI's fields into one line of text and a colour each frame, which show() writes
 * to the widget. Get_AI supplies the AI that lateUpdate reads. Dead writes the closing line and
 * drops the binding, after which lateUpdate leaves the text alone.
 */
#include "scenario/UI_AIState_Control_CS.h"

#include "ai/AI_CS.h"
#include "platform/ui/Widgets.h"

#include <charconv>
#include <cmath>

namespace Morvane::Drokka {

using namespace platform;

void UI_AIState_Control_CS::describe(TypeInfo<UI_AIState_Control_CS>& t) {
    t.field("Color_Attack", &UI_AIState_Control_CS::Color_Attack, "Colour of the Attack state.");
    t.field("Color_Lost", &UI_AIState_Control_CS::Color_Lost, "Colour of the Lost state.");
    t.field("Color_Dead", &UI_AIState_Control_CS::Color_Dead, "Colour of the Dead state.");
    t.handler("Dead", &UI_AIState_Control_CS::Dead);
    t.method("Get_AI", &UI_AIState_Control_CS::Get_AI);
}

// The widget's own colour has to be read before show() first overwrites it; the Search state goes
// back to it.
void UI_AIState_Control_CS::awake() {
    thisText.reset(gameObject().getComponent<Text>());
    if (const Text* text = thisText.get()) defaultColor = text->Color;
}

void UI_AIState_Control_CS::Get_AI(AI_CS* script) { aiScript.reset(script); }

void UI_AIState_Control_CS::show(const std::string& text, const Color& color) {
    if (Text* widget = thisText.get()) {
        widget->Content = text;
        widget->Color = color;
    }
}

void UI_AIState_Control_CS::lateUpdate() {
    const AI_CS* ai = aiScript.get();
    if (!ai || ai->removalPending()) return;
    line_.assign(ai->Tank_Name);
    if (ai->Action_Type == 0) {
        line_ += " = Search";
        show(line_, defaultColor);
    } else if (ai->Detect_Flag) {
        line_ += " = Attack";
        show(line_, Color_Attack);
    } else {
        char count[16];
        // Rounded up, so 2.3 left reads 3 and 0 appears only once nothing is left. to_chars writes
        // no terminating zero, hence the append up to end.
        const auto end = std::to_chars(count, count + sizeof count, static_cast<int>(std::ceil(ai->Losing_Count))).ptr;
        line_ += " = Lost : ";
        line_.append(count, end);
        show(line_, Color_Lost);
    }
}

void UI_AIState_Control_CS::Dead() {
    // With no AI bound the line has no name in front.
    show((aiScript ? aiScript->Tank_Name : std::string()) + " = Dead", Color_Dead);
    aiScript.reset(); // the AI goes at the end of this frame; the dead text stays
}

TANKS_REGISTER_COMPONENT(UI_AIState_Control_CS)

} // namespace Morvane::Drokka
