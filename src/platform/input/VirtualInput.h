#pragma once
// The virtual input layer: on-screen stick axes ("Horizontal", "Vertical") and named on-screen
// buttons ("W", "S", "A", "D", "R", "Fire1", "LeftShift" ...). The widgets VirtualStick and
// VirtualButton feed it from the pointer and touches, scripts feed it with screen_down / screen_up /
// screen_axis, and game code reads it by name, like the named axes of Input.
//
// A button is held while any of its feeds holds it. Down and up are true during the one frame in
// which the button changed; the frame's state is settled at the frame's start, before any update().

#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace platform {

class VirtualInput {
public:
    /// Who holds a control, so that a script and a widget can hold the same button independently.
    enum class Feed { Script = 0, Widget = 1 };

    // The current run's layer; 0 / false when no Input exists.
    static float getAxis(std::string_view name);
    static bool getButton(std::string_view name);
    static bool getButtonDown(std::string_view name);
    static bool getButtonUp(std::string_view name);

    float axis(std::string_view name) const;
    bool button(std::string_view name) const;
    bool buttonDown(std::string_view name) const;
    bool buttonUp(std::string_view name) const;
    /// Whether any of the named buttons is held.
    bool anyButton() const;
    /// The controls the layer keeps: the held buttons, those that changed this frame and the axes away
    /// from zero.
    size_t controlCount() const { return buttons_.size() + axes_.size(); }
    void releaseAll() {
        buttons_.clear();
        axes_.clear();
    }

    void setAxis(std::string_view name, float value, Feed feed);
    void setButton(std::string_view name, bool held, Feed feed);

    /// Called by Input at the start of each frame: forgets last frame's down and up.
    void beginFrame();

    /// Recording: every change a widget makes goes to the listener (an axis has isAxis, a button its
    /// held state in value 0 or 1). Replaying: widgets are muted and the recorded changes come back
    /// through replayWidget().
    using WidgetListener = std::function<void(std::string_view name, bool isAxis, float value)>;
    void setWidgetListener(WidgetListener listener) { widgetListener_ = std::move(listener); }
    void muteWidgets(bool muted) { widgetsMuted_ = muted; }
    void replayWidget(std::string_view name, bool isAxis, float value);

private:
    struct ButtonState {
        bool feeds[2] = {false, false};
        bool held = false;
        bool down = false;
        bool up = false;
    };
    struct AxisState {
        float feeds[2] = {0.0f, 0.0f};
    };
    std::map<std::string, ButtonState, std::less<>> buttons_;
    std::map<std::string, AxisState, std::less<>> axes_;
    WidgetListener widgetListener_;
    bool widgetsMuted_ = false;

    void storeAxis(std::string_view name, float value, Feed feed);
    void storeButton(std::string_view name, bool held, Feed feed);
};

} // namespace platform
