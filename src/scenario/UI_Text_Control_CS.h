#pragma once

#include "platform/core/Component.h"
#include "scenario/TextProp.h"

#include <deque>

namespace platform {
class Text;
}

namespace Morvane::Drokka {

/// Shows the level's messages one after another on the text widget of its object: each fades in,
/// holds and fades out. A message that arrives while another is shown waits in the queue and cuts
/// the next hold short, so that news is not kept waiting behind an old message.
class UI_Text_Control_CS : public platform::Component {
public:
    float Fade_In_Time = 1.0f;   // [Units: s] [Limits: >= 0]
    float Fade_Out_Time = 1.0f;  // [Units: s] [Limits: >= 0]
    /// A panel behind the message, shown with the message's alpha times its own; none: the text alone.
    platform::Ref<platform::GameObject> Back_Panel;

    static void describe(platform::TypeInfo<UI_Text_Control_CS>& t);

    void Receive_Text(const std::string& tempString, const platform::Color& tempColor, float tempTime);

    platform::Routine Fade_In();
    platform::Routine Keep_Displaying();
    platform::Routine Fade_Out();

    size_t queuedForTests() const { return textList.size(); }
    bool isDisplayingForTests() const { return isDisplaying; }

private:
    void awake() override;
    void start() override;
    void update() override;
    void setAlpha(float alpha);

    platform::Ref<platform::Text> thisText;
    std::deque<TextProp> textList;
    bool isDisplaying = false;
    bool isWaiting = false;
    float backAlpha = 0.0f; // the back panel's own alpha as designed
};

} // namespace Morvane::Drokka
