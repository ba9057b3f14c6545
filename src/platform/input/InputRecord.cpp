// The input's side of recordings: every device change as one line of text, and the replay that feeds
// those lines back in place of the window.

#include "platform/core/WindowHooks.h"
#include "platform/input/InputInternal.h"
#include "platform/replay/Recording.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace platform {

namespace {

using T = InputEvent::Type;

// Ties an event type to its word in a recorded line and to the shape of what follows. Encoding and
// decoding both search the same table of these, so one new row serves both directions, while a new
// Args value needs a case in both switches. The parts of an Args name stand in written order: IdXY
// is the id, then x, then y.
struct Verb {
    T type;
    const char* word;
    enum Args { Name, ValueName, XY, Button, Value, IdXY, Id } args;
};

// These words are stored in recordings; renaming one makes lines recorded earlier undecodable.
constexpr Verb kVerbs[] = {
    {T::KeyDown, "key_down", Verb::Name},          {T::KeyUp, "key_up", Verb::Name},
    {T::ButtonDown, "button_down", Verb::Name},    {T::ButtonUp, "button_up", Verb::Name},
    {T::Axis, "axis", Verb::ValueName},            {T::Pointer, "pointer", Verb::XY},
    {T::MouseDown, "mouse_down", Verb::Button},    {T::MouseUp, "mouse_up", Verb::Button},
    {T::Wheel, "wheel", Verb::Value},              {T::TouchDown, "touch_down", Verb::IdXY},
    {T::TouchMove, "touch_move", Verb::IdXY},      {T::TouchUp, "touch_up", Verb::Id},
    {T::ScreenDown, "screen_down", Verb::Name},    {T::ScreenUp, "screen_up", Verb::Name},
    {T::ScreenAxis, "screen_axis", Verb::ValueName}, {T::PadAxis, "pad_axis", Verb::ValueName},
    {T::PadButtonDown, "pad_down", Verb::Name},    {T::PadButtonUp, "pad_up", Verb::Name},
};

// A float printed with enough digits to read back as the same float.
std::string floatText(float v) {
    // A long result such as "-1.17549435e-38" takes 15 characters, so the buffer has room to
    // spare.
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.9g", static_cast<double>(v));
    return buffer;
}

// Names are the rest of the line and may hold spaces ("left shift").
std::string escapeName(std::string_view name) { return escapeText(name, false); }
bool unescapeName(std::string_view text, std::string& out) { return unescapeText(text, out); }

// Splits off the first word (up to one space).
std::string_view word(std::string_view& text) {
    // Without a space, `find` gives npos: the whole text is the word and `text` becomes empty. Two
    // spaces in a row yield an empty word, which the number readers refuse.
    const size_t space = text.find(' ');
    const std::string_view w = text.substr(0, space);
    text = space == std::string_view::npos ? std::string_view{} : text.substr(space + 1);
    return w;
}

// Accepts the text only if all of it is one finite number: "0.5x", an empty text, "nan" and values
// too large for a float fail. `out` changes only on success. The copy is needed because strtof
// wants a terminated string.
bool readFloat(std::string_view text, float& out) {
    const std::string s(text);
    char* end = nullptr;
    const float v = std::strtof(s.c_str(), &end);
    if (s.empty() || end != s.c_str() + s.size() || !std::isfinite(v)) return false;
    out = v;
    return true;
}

// The range is tested while the value is still a long, so the cast to int cannot overflow. Input
// too long for strtol comes back as the largest or smallest long and fails the same test.
bool readInt(std::string_view text, int& out) {
    const std::string s(text);
    char* end = nullptr;
    const long v = std::strtol(s.c_str(), &end, 10);
    if (s.empty() || end != s.c_str() + s.size() || v < -1000000 || v > 1000000) return false;
    out = static_cast<int>(v);
    return true;
}

// A recorded screen size: "screen W H".
bool readScreen(std::string_view text, Vec2& size) {
    // Each word() call shortens `text`, so after the verb and the width only the height is left.
    if (word(text) != "screen") return false;
    const std::string_view w = word(text);
    if (!readFloat(w, size.x) || !readFloat(text, size.y)) return false;
    return size.x >= 1.0f && size.y >= 1.0f && size.x <= 65536.0f && size.y <= 65536.0f;
}

// A widget line: "down NAME", "up NAME" or "axis VALUE NAME".
bool readWidget(std::string_view text, std::string& name, bool& isAxis, float& value, std::string& error) {
    const std::string_view verb = word(text);
    isAxis = verb == "axis";
    if (isAxis) {
        // The comma expression sets `error` first and then returns false; the other failures here
        // use the same form.
        if (!readFloat(word(text), value)) return error = "an on-screen axis needs a value", false;
    } else if (verb == "down" || verb == "up") {
        value = verb == "down" ? 1.0f : 0.0f;
    } else {
        return error = "'" + std::string(verb.substr(0, 20)) + "' is not an on-screen control change", false;
    }
    if (text.empty() || !unescapeName(text, name)) return error = "an on-screen control needs a name", false;
    return true;
}

} // namespace

// Writes the verb and then only the fields its shape names; other fields of the event are dropped.
// A pad axis "leftx" at 0.5 becomes "pad_axis 0.5 leftx", with the value in front because the name
// takes the rest of the line.
std::string encodeRecordedEvent(const InputEvent& e) {
    for (const Verb& v : kVerbs) {
        if (v.type != e.type) continue;
        std::string out = v.word;
        switch (v.args) {
        case Verb::Name: return out + " " + escapeName(e.name);
        case Verb::ValueName: return out + " " + floatText(e.x) + " " + escapeName(e.name);
        case Verb::XY: return out + " " + floatText(e.x) + " " + floatText(e.y);
        case Verb::Button: return out + " " + std::to_string(e.n);
        case Verb::Value: return out + " " + floatText(e.x);
        case Verb::IdXY: return out + " " + std::to_string(e.n) + " " + floatText(e.x) + " " + floatText(e.y);
        case Verb::Id: return out + " " + std::to_string(e.n);
        }
    }
    return "unknown"; // every type has its verb above; a new one fails to replay, loudly
}

bool decodeRecordedEvent(std::string_view text, InputEvent& e, std::string& error) {
    const std::string_view verb = word(text);
    const Verb* found = nullptr;
    for (const Verb& v : kVerbs)
        if (verb == v.word) found = &v;
    if (!found) return error = "'" + std::string(verb.substr(0, 20)) + "' is not an input event", false;
    // Fields that the verb does not carry get their defaults instead of whatever the caller's
    // event held before. An unknown verb returns earlier and leaves `e` as it was.
    e = InputEvent{};
    e.type = found->type;
    bool ok = true;
    switch (found->args) {
    case Verb::Name: ok = !text.empty() && unescapeName(text, e.name); break;
    // && works from left to right, which is the order in which word() must consume the text;
    // swapping the operands would read the wrong parts.
    case Verb::ValueName: ok = readFloat(word(text), e.x) && !text.empty() && unescapeName(text, e.name); break;
    case Verb::XY: ok = readFloat(word(text), e.x) && readFloat(text, e.y); break;
    // Buttons 0 to 2 match the three entries of Impl::mouse.
    case Verb::Button: ok = readInt(text, e.n) && e.n >= 0 && e.n <= 2; break;
    case Verb::Value: ok = readFloat(text, e.x); break;
    case Verb::IdXY: ok = readInt(word(text), e.n) && readFloat(word(text), e.x) && readFloat(text, e.y); break;
    case Verb::Id: ok = readInt(text, e.n); break;
    }
    if (!ok) return error = std::string(found->word) + " has missing or unreadable values", false;
    return true;
}

void Input::Impl::recordOrReplayScreen() {
    ScreenInfo& s = screen();
    if (replaying) {
        // Until a recorded size has been replayed, the current screen size stays in use.
        if (replayedScreen) {
            s.width = replayedScreen->x;
            s.height = replayedScreen->y;
        }
        return;
    }
    // Only a change is written, so a run at constant size has a single screen line.
    if (recordListener && (s.width != recordedScreen.x || s.height != recordedScreen.y)) {
        recordedScreen = {s.width, s.height};
        recordListener("e screen " + floatText(s.width) + " " + floatText(s.height));
    }
}

std::vector<InputEvent> Input::Impl::takeFrameEvents() {
    std::vector<InputEvent> events;
    events.swap(queued);
    if (!replaying) return events;
    // Of the window's events only key presses are kept, for the viewer; the rest are dropped so
    // that they cannot disturb the replay.
    for (const InputEvent& e : events)
        if (e.type == T::KeyDown) viewerKeys.push_back(e.name);
    events.clear();
    // The swap empties `replayed`, so a recorded event counts in one frame only.
    events.swap(replayed);
    return events;
}

void Input::setRecordListener(RecordListener listener) {
    impl_->recordListener = std::move(listener);
    // No real screen has this size, so the next frame writes a screen line and each new recording
    // starts with its own.
    impl_->recordedScreen = {-1.0f, -1.0f};
    if (!impl_->recordListener) {
        impl_->virtualInput.setWidgetListener(nullptr);
        return;
    }
    // Capturing `this` holds because Input can be neither copied nor moved and the widget layer
    // lives inside its impl_.
    impl_->virtualInput.setWidgetListener([this](std::string_view name, bool isAxis, float value) {
        if (!impl_->recordListener) return;
        if (isAxis) impl_->recordListener("w axis " + floatText(value) + " " + escapeName(name));
        else impl_->recordListener(std::string(value != 0.0f ? "w down " : "w up ") + escapeName(name));
    });
}

void Input::setReplaying(bool on) {
    impl_->replaying = on;
    impl_->virtualInput.muteWidgets(on);
    if (!on) {
        // Leftover recorded events and the recorded size must not reach live play once the replay
        // stops.
        impl_->replayed.clear();
        impl_->replayedScreen.reset();
    }
}

bool Input::replaying() const { return impl_->replaying; }

bool Input::checkRecordedLine(std::string_view line, std::string& error) {
    const std::string_view kind = word(line);
    if (kind == "e") {
        Vec2 size;
        // The screen size is no InputEvent and has no row in the verb table, so it is caught
        // before decoding. A bare "screen" is included to get the fitting error text.
        if (line.starts_with("screen ") || line == "screen") return readScreen(line, size) ? true : (error = "screen needs a width and a height of 1 to 65536", false);
        InputEvent e;
        return decodeRecordedEvent(line, e, error);
    }
    if (kind == "w") {
        std::string name;
        bool isAxis = false;
        float value = 0.0f;
        return readWidget(line, name, isAxis, value, error);
    }
    error = "not an input line";
    return false;
}

bool Input::replayLine(std::string_view line, std::string& error) {
    // The check works on its own copy of the view, so `line` is still whole afterwards. Since it
    // passed, the results of the second reading below need no test.
    if (!checkRecordedLine(line, error)) return false;
    const std::string_view kind = word(line);
    if (kind == "w") {
        std::string name;
        bool isAxis = false;
        float value = 0.0f;
        readWidget(line, name, isAxis, value, error);
        impl_->virtualInput.replayWidget(name, isAxis, value);
        return true;
    }
    Vec2 size;
    if (line.starts_with("screen ") && readScreen(line, size)) {
        // Takes effect at the next frame's start; of several sizes before that, the last one wins.
        impl_->replayedScreen = size;
        return true;
    }
    InputEvent e;
    decodeRecordedEvent(line, e, error);
    impl_->replayed.push_back(std::move(e));
    return true;
}

std::vector<std::string> Input::takeViewerKeys() {
    // Between frames too: a paused replay reads the window without running a frame.
    if (impl_->replaying) {
        for (const InputEvent& e : impl_->queued)
            if (e.type == T::KeyDown) impl_->viewerKeys.push_back(e.name);
        // Clearing the queue keeps takeFrameEvents from reporting the same presses again. Outside
        // a replay the queue is left alone, as its events belong to the next frame.
        impl_->queued.clear();
    }
    std::vector<std::string> keys;
    keys.swap(impl_->viewerKeys);
    return keys;
}

} // namespace platform
