#pragma once
// The state behind Input, shared by its three source files (state and script, configuration, SDL
// events). Not for use outside src/platform/input.

#include "platform/input/Input.h"
#include "platform/input/VirtualInput.h"

#include <array>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace platform {

struct DigitalState {
    bool held = false;
    bool down = false; // went down this frame
    bool up = false;   // went up this frame
    void set(bool now) {
        if (now && !held) down = true;
        if (!now && held) up = true;
        held = now;
    }
};

/// One device change, from a script line or a window event. Names are key names, named buttons or
/// axes, controller sources ("leftx", "a") or on-screen control names.
struct InputEvent {
    enum class Type {
        KeyDown, KeyUp, ButtonDown, ButtonUp, Axis, Pointer, MouseDown, MouseUp, Wheel,
        TouchDown, TouchMove, TouchUp, ScreenDown, ScreenUp, ScreenAxis,
        PadAxis, PadButtonDown, PadButtonUp, Click,
    };
    Type type = Type::KeyDown;
    std::string name;
    float x = 0.0f, y = 0.0f; // pointer and touch pixels (bottom-left origin), axis values, wheel
    int n = 0;                // mouse button, touch id
};

/// One entry of the configuration. Several entries may share a name; the named value is then the one
/// of largest magnitude among them.
struct AxisBinding {
    std::string name;
    std::vector<std::string> positive; // digital sources: key names, "mouse 0", "pad a"
    std::vector<std::string> negative;
    std::string analog;                // "", "pad leftx", "mouse x", "mouse y", "mouse wheel"
    bool invert = false;
    float gravity = 3.0f;
    float sensitivity = 3.0f;
    float dead = 0.001f;
    bool snap = false;
    // Frame state.
    float value = 0.0f; // smoothed value of the digital sources
};

struct NamedState {
    float value = 0.0f;
    float raw = 0.0f;
    bool held = false;
    bool down = false;
    bool up = false;
};

struct Input::Impl {
    Engine* engine = nullptr;
    std::vector<AxisBinding> bindings;
    std::map<std::string, NamedState, std::less<>> named;

    std::map<std::string, DigitalState, std::less<>> keys;
    std::array<DigitalState, 3> mouse;
    Vec2 pointer{0, 0};
    Vec2 pointerDelta{0, 0};
    Vec2 wheel{0, 0};
    std::vector<Touch> touches;
    std::map<std::string, float, std::less<>> padAxes;
    std::map<std::string, DigitalState, std::less<>> padButtons;
    std::map<std::string, DigitalState, std::less<>> scriptButtons;
    std::map<std::string, float, std::less<>> scriptAxes;
    VirtualInput virtualInput;

    struct TimedEvent {
        double time;
        InputEvent event;
    };
    std::vector<TimedEvent> script; // sorted by time
    size_t scriptNext = 0;
    std::vector<InputEvent> queued; // window events since the last frame
    mutable std::set<std::string, std::less<>> reportedUnknown;
    Input::WidgetLocator widgetLocator;
    bool clickRelease = false; // a scripted click lets the left button go at the next frame

    // Recording and replaying (InputRecord.cpp).
    Input::RecordListener recordListener;
    bool replaying = false;
    std::vector<InputEvent> replayed;        // recorded events for the next frame
    std::optional<Vec2> replayedScreen;      // the recorded screen size, kept over the window's
    Vec2 recordedScreen{-1.0f, -1.0f};       // the screen size last written to the recording
    std::vector<std::string> viewerKeys;     // keys the viewer pressed while replaying
    /// At the frame's start, before any event: the screen size's line, or the recorded size.
    void recordOrReplayScreen();
    /// The frame's events: the window's (and the viewer's keys set aside) or the recorded ones.
    std::vector<InputEvent> takeFrameEvents();

    void apply(const InputEvent& e);
    void updateNamed(float dt);
    const NamedState* namedState(std::string_view name) const;
    bool digitalHeld(const std::string& source, bool* down, bool* up) const;
    float analogValue(const AxisBinding& b) const;
};

/// Parses a configuration text into bindings; an error text names the file and field.
std::optional<std::vector<AxisBinding>> parseInputConfig(std::string_view text, std::string_view fileName,
                                                         std::string& error);

/// One event as the text of a recorded "e" line (without the "e "), and back. Decoding is false with
/// the reason in `error` when the text is not such a line.
std::string encodeRecordedEvent(const InputEvent& e);
bool decodeRecordedEvent(std::string_view text, InputEvent& e, std::string& error);

/// Whether a lower-case name is one that key events carry ("w", "return", "keypad +", "left shift").
bool isKeyName(std::string_view name);

/// Turns one SDL event into input events; opens game controllers as they arrive.
void translateSdlEvent(const void* sdlEvent, std::vector<InputEvent>& out);

} // namespace platform
