#pragma once

#include "platform/core/Component.h"

namespace platform {
class Text;
}

namespace Morvane::Drokka {

class AI_CS;

/// Shows one AI tank's state on the text widget of its object: " = Search" in the text's own colour,
/// " = Attack", " = Lost : N" with the countdown, and " = Dead", which stays once the AI is gone.
class UI_AIState_Control_CS : public platform::Component {
public:
    platform::Color Color_Attack{1, 0, 0, 1};
    platform::Color Color_Lost{1, 0, 1, 1};
    platform::Color Color_Dead{0, 0, 0, 1};

    static void describe(platform::TypeInfo<UI_AIState_Control_CS>& t);

    /// Binds the display to an AI; called by the AI at its start-up.
    void Get_AI(AI_CS* script);
    void Dead();

private:
    void awake() override;
    void lateUpdate() override;
    void show(const std::string& text, const platform::Color& color);

    platform::Ref<AI_CS> aiScript;
    platform::Color defaultColor{1, 1, 1, 1};
    std::string line_; // the state text of this frame, built in place so that a steady frame allocates nothing
    platform::Ref<platform::Text> thisText;
};

} // namespace Morvane::Drokka
