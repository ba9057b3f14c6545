/*
 * Turns window events and a timed script into input state that is brought up to date once per
 * frame and then queried. beginFrame first clears the edges that last one frame, then passes the
 * frame's events and the script events now due through Impl::apply, and last has updateNamed blend
 * the sources into named axes and buttons. Queries read what that left behind. The configuration
 * has to be loaded before a script that uses button or axis names, because the script loader
 * checks them against it.
 */
#include "platform/input/Input.h"

#include "platform/content/ContentLibrary.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/WindowHooks.h"
#include "platform/input/InputInternal.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

namespace platform {

namespace {

// Does not own the Input: the constructor sets the pointer and the destructor clears it.
Input*& currentInput() {
    static Input* input = nullptr;
    return input;
}

// The window's event list is run-wide and outlives engines, so one listener forwards to whichever
// Input is current.
void installWindowListener() {
    // A listener cannot be taken off the list again, so one added per Input would queue each
    // window event several times.
    static bool installed = false;
    if (installed) return;
    installed = true;
    addWindowEventListener([](const void* event) {
        // Between two engines there is no current Input, and the event is dropped.
        if (Input* in = Input::current()) in->queueWindowEvent(event);
    });
}

// The variable exists only for its initializer, which registers the factory during static
// initialization.
[[maybe_unused]] const bool registered = registerEngineService(
    100, [](Engine& engine) -> std::unique_ptr<EngineService> { return std::make_unique<Input>(engine); });

std::string lower(std::string_view s) {
    std::string out(s);
    // The cast matters: std::tolower is undefined for negative values, which a plain char above
    // 127 can be.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return std::string(s.substr(b, e - b));
}

// Accepts the text only if all of it is one finite number: "", "1.5x" and "nan" fail, and so does
// "1e50", which overflows a float. `out` is written only on success.
bool parseFloat(std::string_view text, float& out) {
    std::string s(text);
    char* end = nullptr;
    // strtof sets errno on a range error but never resets it, so an old value would look like a
    // failure.
    errno = 0;
    const float v = std::strtof(s.c_str(), &end);
    if (s.empty() || end != s.c_str() + s.size() || errno != 0 || !std::isfinite(v)) return false;
    out = v;
    return true;
}

// touch() returns a reference, so its answer for a bad index must outlive the call.
const Touch kNoTouch{};

// Far longer than any event line.
constexpr size_t kMaxScriptLine = 1000;

} // namespace

Input* Input::current() { return currentInput(); }

Input::Input(Engine& engine) : impl_(std::make_unique<Impl>()) {
    impl_->engine = &engine;
    currentInput() = this;
    installWindowListener();
    const auto file = engine.content().root() / "input.json";
    // With an error code the check does not throw; a path that cannot be examined counts as having
    // no configuration.
    std::error_code ec;
    if (std::filesystem::is_regular_file(file, ec)) loadConfig(file);
    // Tools and tests run with content folders of their own, often without input.
    else log::info(file.string() + ": there is no input configuration; named axes and buttons read 0.");
}

Input::~Input() {
    // If a newer Input has taken over, clearing the pointer would cut that one off from the
    // window.
    if (currentInput() == this) currentInput() = nullptr;
}

VirtualInput& Input::virtualInput() { return impl_->virtualInput; }
const VirtualInput& Input::virtualInput() const { return impl_->virtualInput; }

// Hands only the queue to the translation, so the key and pointer state that queries read does not
// change here in mid-frame.
void Input::queueWindowEvent(const void* sdlEvent) { translateSdlEvent(sdlEvent, impl_->queued); }

// Configuration ----------------------------------------------------------------------------------------

bool Input::loadConfig(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        log::error(file.string() + ": the input configuration cannot be read.");
        return false;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    return loadConfigText(ss.str(), file.string());
}

bool Input::loadConfigText(std::string_view text, std::string_view fileName) {
    std::string error;
    auto bindings = parseInputConfig(text, fileName, error);
    // The text is parsed into a value of its own, so a faulty configuration leaves the bindings in
    // force untouched.
    if (!bindings) {
        log::error(error);
        return false;
    }
    impl_->bindings = std::move(*bindings);
    impl_->named.clear();
    // Indexing creates the entry. Bindings that share a name share one entry, and hasAxis and the
    // script loader know the names before the first frame.
    for (const auto& b : impl_->bindings) impl_->named[b.name];
    return true;
}

// Script --------------------------------------------------------------------------------------------------

bool Input::loadScript(const std::filesystem::path& file) {
    // A folder reads as empty and a device may never end.
    std::error_code ec;
    // A missing file passes this test and is reported by the failed open below.
    if (std::filesystem::exists(file, ec) && !std::filesystem::is_regular_file(file, ec)) {
        log::error(file.string() + ": the input script is not a plain file.");
        return false;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        log::error(file.string() + ": the input script cannot be read.");
        return false;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    return loadScriptText(ss.str(), file.string());
}

// Each line reads TIME EVENT ARGUMENTS, such as "0.5 pointer 100 200". Events gather in a local
// list that replaces the script only after the last line has passed, so one bad line leaves the
// former script and its position as they were.
bool Input::loadScriptText(std::string_view text, std::string_view fileName) {
    using T = InputEvent::Type;
    std::vector<Impl::TimedEvent> events;
    std::istringstream lines{std::string(text)};
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        // Returns false so that a caller can log and leave in one statement; `number` is captured
        // by reference and names the current line.
        auto refuse = [&](const std::string& why) {
            log::error(std::string(fileName) + ", line " + std::to_string(number) + ": " + why);
            return false;
        };
        // Refused before anything quotes it: a message holds at most a few words of a line.
        if (line.size() > kMaxScriptLine)
            return refuse("the line is longer than " + std::to_string(kMaxScriptLine) + " characters");
        // A '#' starts a comment wherever it stands, so no name in a script can contain one.
        if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        std::istringstream words(line);
        std::string timeText, verb;
        if (!(words >> timeText)) continue; // blank or comment only
        if (!(words >> verb)) return refuse("a time must be followed by an event");
        // Times stay double: 0.1 as a float lies above the run time of six frames of 1/60 s.
        char* end = nullptr;
        // The end pointer must reach the end of the word, so "1.5s" is refused rather than read as
        // 1.5. The finite check also stops "nan", which the comparison with 0 would let through.
        const double time = std::strtod(timeText.c_str(), &end);
        if (end != timeText.c_str() + timeText.size() || !std::isfinite(time) || time < 0.0)
            return refuse("'" + timeText + "' is not a time of 0 seconds or more");
        // The arguments are kept in two forms: whole, for names that may hold spaces, and split,
        // for events with a fixed number of words.
        std::string rest;
        std::getline(words, rest);
        rest = trim(rest);
        std::vector<std::string> args;
        {
            std::istringstream a(rest);
            std::string w;
            while (a >> w) args.push_back(w);
        }

        InputEvent e;
        // "NAME VALUE": the name may hold spaces ("Mouse ScrollWheel"), the value is the last word.
        auto nameAndValue = [&](float& value) {
            if (args.size() < 2) return false;
            if (!parseFloat(args.back(), value)) return false;
            // For "Mouse ScrollWheel 0.5" the 21 characters less the 3 of the last word leave 18,
            // and trimming drops the space between. This works because `rest` is already trimmed
            // and so ends with the value.
            e.name = trim(std::string_view(rest).substr(0, rest.size() - args.back().size()));
            return true;
        };
        auto numbers = [&](size_t count) {
            if (args.size() != count) return false;
            // Room for two values, so `count` may be 1 or 2; with 1, y becomes 0.
            float v[2] = {0, 0};
            for (size_t i = 0; i < count; ++i)
                if (!parseFloat(args[i], v[i])) return false;
            e.x = v[0];
            e.y = v[1];
            return true;
        };

        if (verb == "key_down" || verb == "key_up") {
            if (rest.empty()) return refuse(verb + " needs a key name");
            e.type = verb == "key_down" ? T::KeyDown : T::KeyUp;
            // Stored in lower case, so a script may write key names in either case; the message
            // below still quotes them as written.
            e.name = lower(rest);
            if (!isKeyName(e.name)) return refuse("'" + rest + "' is not a key name");
        } else if (verb == "button_down" || verb == "button_up") {
            if (rest.empty()) return refuse(verb + " needs a button name");
            // Unlike key names, button names keep their case and must match the configuration
            // exactly.
            if (!impl_->named.count(rest)) return refuse("the input configuration has no button '" + rest + "'");
            e.type = verb == "button_down" ? T::ButtonDown : T::ButtonUp;
            e.name = rest;
        } else if (verb == "axis") {
            if (!nameAndValue(e.x)) return refuse("axis needs a name and a value");
            if (!impl_->named.count(e.name)) return refuse("the input configuration has no axis '" + e.name + "'");
            e.type = T::Axis;
        } else if (verb == "pointer") {
            if (!numbers(2)) return refuse("pointer needs X and Y in pixels");
            e.type = T::Pointer;
        } else if (verb == "mouse_down" || verb == "mouse_up") {
            float b = 0;
            // Comparing the float itself refuses 1.5, so the cast below loses nothing.
            if (args.size() != 1 || !parseFloat(args[0], b) || (b != 0 && b != 1 && b != 2))
                return refuse(verb + " needs a mouse button 0, 1 or 2");
            e.type = verb == "mouse_down" ? T::MouseDown : T::MouseUp;
            e.n = static_cast<int>(b);
        } else if (verb == "wheel") {
            if (!numbers(1)) return refuse("wheel needs a movement");
            e.type = T::Wheel;
        } else if (verb == "touch_down") {
            if (!numbers(2)) return refuse("touch_down needs X and Y in pixels");
            e.type = T::TouchDown;
        } else if (verb == "touch_up") {
            // Neither touch_down nor touch_up sets e.n, so both carry the same default id and a
            // script steers a single touch.
            if (!args.empty()) return refuse("touch_up takes nothing");
            e.type = T::TouchUp;
        } else if (verb == "screen_down" || verb == "screen_up") {
            if (rest.empty()) return refuse(verb + " needs an on-screen control name");
            e.type = verb == "screen_down" ? T::ScreenDown : T::ScreenUp;
            // On-screen control names are not checked against the configuration, so a misspelled
            // one still loads.
            e.name = rest;
        } else if (verb == "screen_axis") {
            if (!nameAndValue(e.x)) return refuse("screen_axis needs a name and a value");
            e.type = T::ScreenAxis;
        } else if (verb == "pad_down" || verb == "pad_up") {
            // A game controller's button by its controller name ("a", "b", "dpdown", "start").
            if (args.size() != 1) return refuse(verb + " needs a controller button name");
            e.type = verb == "pad_down" ? T::PadButtonDown : T::PadButtonUp;
            e.name = lower(args[0]);
        } else if (verb == "pad_axis") {
            // A controller axis ("leftx", "lefty", "righttrigger"), -1..1, held until changed.
            if (args.size() != 2 || !parseFloat(args[1], e.x) || e.x < -1.0f || e.x > 1.0f)
                return refuse("pad_axis needs a controller axis name and a value from -1 to 1");
            e.type = T::PadAxis;
            e.name = lower(args[0]);
        } else if (verb == "click") {
            if (rest.empty()) return refuse("click needs the object path of a widget");
            e.type = T::Click;
            e.name = rest;
        } else {
            return refuse("'" + verb + "' is not an input event");
        }
        events.push_back({time, std::move(e)});
    }
    // Lines may stand in any order of time, but beginFrame walks the list once from the front. A
    // stable sort keeps events of equal time in file order, so a key_down written before a key_up
    // at 0.5 stays before it.
    std::stable_sort(events.begin(), events.end(), [](const auto& a, const auto& b) { return a.time < b.time; });
    impl_->script = std::move(events);
    // The new script starts from its first event. Loaded in mid-run, it has its events with times
    // already past come due at the next frame.
    impl_->scriptNext = 0;
    return true;
}

// scriptNext stops at the script's size, so the subtraction cannot wrap.
size_t Input::pendingScriptEvents() const { return impl_->script.size() - impl_->scriptNext; }

// Until a locator is set, a scripted click only logs a warning.
void Input::setWidgetLocator(WidgetLocator locator) { impl_->widgetLocator = std::move(locator); }

// The frame --------------------------------------------------------------------------------------------

void Input::beginFrame(Engine& engine) {
    Impl& s = *impl_;
    // Only the edges go; `held` lasts until a release. This must come before any event is applied,
    // or this frame's own edges would be lost.
    for (auto& [k, d] : s.keys) d.down = d.up = false;
    for (auto& d : s.mouse) d.down = d.up = false;
    for (auto& [k, d] : s.padButtons) d.down = d.up = false;
    for (auto& [k, d] : s.scriptButtons) d.down = d.up = false;
    s.wheel = {0, 0};
    s.pointerDelta = {0, 0};
    // An ended touch stays listed for the rest of the frame in which it ended, so that queries can
    // see the phase, and leaves here.
    std::erase_if(s.touches, [](const Touch& t) { return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled; });
    for (auto& t : s.touches) {
        t.phase = TouchPhase::Stationary;
        t.deltaPosition = {0, 0};
    }
    s.virtualInput.beginFrame();
    // Remembered because a new click may set clickRelease again in this frame. With two clicks due
    // at 1.0, the first frame presses the first, the second frame lets it go and holds the other
    // back, and the third presses the other.
    const bool released = s.clickRelease;
    if (s.clickRelease) {
        // Done after the edges are cleared, so that the release shows in this frame. It does not
        // pass through apply and is therefore recorded here by hand.
        s.mouse[0].set(false);
        s.clickRelease = false;
        if (s.recordListener) s.recordListener("e mouse_up 0");
    }

    s.recordOrReplayScreen();
    // These go before the script, so where both set the same thing, such as the pointer, the
    // script has the last word.
    for (const auto& e : s.takeFrameEvents()) s.apply(e);
    // A scripted event counts in the first frame whose run time (this frame included) reaches its time;
    // the tolerance keeps a sum of frame times such as 30 x 1/60 from landing just short of 0.5.
    const double now = engine.time().unscaledTime + 1e-9;
    while (s.scriptNext < s.script.size() && s.script[s.scriptNext].time <= now) {
        // A replay's script is the viewer's: its keys go where the window's keys go, and steer no game.
        if (s.replaying) {
            const InputEvent& e = s.script[s.scriptNext++].event;
            if (e.type == InputEvent::Type::KeyDown) s.viewerKeys.push_back(e.name);
            continue;
        }
        // A click needs a frame of its own, pressed, and the next, let go: a click due while another is
        // pressed or let go in this frame waits (and what follows it with it), so that clicks falling in
        // one long frame of a window, or written at the same time, each land.
        if (s.script[s.scriptNext].event.type == InputEvent::Type::Click && (released || s.clickRelease)) break;
        s.apply(s.script[s.scriptNext++].event);
    }

    // Comes last because it reads the state that the events above have set. Unscaled time keeps
    // axes moving when the game's time is slowed, and the cap stops one long frame from carrying
    // an axis all the way.
    s.updateNamed(std::min(engine.time().unscaledDeltaTime, engine.time().maximumDeltaTime));
}

// Frame events and scripted ones both come through here, so they change the state and are recorded
// in the same way.
void Input::Impl::apply(const InputEvent& e) {
    using T = InputEvent::Type;
    // A click is recorded as what it did, so that a replay needs no widget to find.
    if (recordListener && e.type != T::Click) recordListener("e " + encodeRecordedEvent(e));
    // Ended touches are skipped, so an id used again within the same frame starts a new touch
    // instead of reviving the old one.
    auto findTouch = [&](int id) -> Touch* {
        for (auto& t : touches)
            if (t.id == id && t.phase != TouchPhase::Ended && t.phase != TouchPhase::Canceled) return &t;
        return nullptr;
    };
    switch (e.type) {
    case T::KeyDown: keys[e.name].set(true); break;
    case T::KeyUp: keys[e.name].set(false); break;
    case T::ButtonDown: scriptButtons[e.name].set(true); break;
    case T::ButtonUp: scriptButtons[e.name].set(false); break;
    case T::Axis: scriptAxes[e.name] = e.x; break;
    case T::Pointer:
        // Taken before the pointer is overwritten, and summed: moves from x 10 to 15 and then to
        // 12 give 5 - 3 = 2 for the frame.
        pointerDelta += Vec2(e.x, e.y) - pointer;
        pointer = {e.x, e.y};
        break;
    case T::MouseDown:
    case T::MouseUp:
        // Other button numbers are dropped, since the array holds three.
        if (e.n >= 0 && e.n < 3) mouse[static_cast<size_t>(e.n)].set(e.type == T::MouseDown);
        break;
    // The amount travels in e.x but counts as vertical scrolling; several turns in a frame add up.
    case T::Wheel: wheel.y += e.x; break;
    case T::TouchDown:
    case T::TouchMove:
        // A down for a touch that is already active counts as a move, while a move for an unknown
        // id is ignored.
        if (Touch* t = findTouch(e.n)) {
            t->deltaPosition += Vec2(e.x, e.y) - t->position;
            t->position = {e.x, e.y};
            // A touch that begins and moves in the same frame still reads as Began, so its start
            // is not missed.
            if (t->phase != TouchPhase::Began) t->phase = TouchPhase::Moved;
        } else if (e.type == T::TouchDown) {
            touches.push_back(Touch{e.n, {e.x, e.y}, {0, 0}, TouchPhase::Began});
        }
        break;
    case T::TouchUp:
        if (Touch* t = findTouch(e.n)) t->phase = TouchPhase::Ended;
        break;
    case T::ScreenDown: virtualInput.setButton(e.name, true, VirtualInput::Feed::Script); break;
    case T::ScreenUp: virtualInput.setButton(e.name, false, VirtualInput::Feed::Script); break;
    case T::ScreenAxis: virtualInput.setAxis(e.name, e.x, VirtualInput::Feed::Script); break;
    case T::PadAxis: padAxes[e.name] = e.x; break;
    case T::PadButtonDown: padButtons[e.name].set(true); break;
    case T::PadButtonUp: padButtons[e.name].set(false); break;
    case T::Click: {
        // The pointer moves to the widget's centre and the left button goes down there; it comes up at
        // the next frame, so the widget layer sees a press and a release on the same spot.
        const std::optional<Vec2> at = widgetLocator ? widgetLocator(e.name) : std::nullopt;
        if (!at) {
            log::warning("click: there is no visible widget at '" + e.name + "'.");
            break;
        }
        pointerDelta += *at - pointer;
        pointer = *at;
        mouse[0].set(true);
        clickRelease = true;
        if (recordListener) {
            // With the mouse_up that beginFrame records at the next frame, the click becomes three
            // plain mouse events.
            recordListener("e " + encodeRecordedEvent(InputEvent{T::Pointer, {}, at->x, at->y, 0}));
            recordListener("e mouse_down 0");
        }
        break;
    }
    }
}

// Looks up one source of a binding: "mouse 0" to "mouse 2", "pad " and a button name, or else a
// key name. Edges are or-ed into `down` and `up`, so a caller can gather them over several
// sources. A source that has had no event yet has no entry and reads as not held.
bool Input::Impl::digitalHeld(const std::string& source, bool* down, bool* up) const {
    const DigitalState* d = nullptr;
    if (source.size() == 7 && source.compare(0, 6, "mouse ") == 0 && source[6] >= '0' && source[6] <= '2') {
        d = &mouse[static_cast<size_t>(source[6] - '0')];
    } else if (source.compare(0, 4, "pad ") == 0) {
        auto it = padButtons.find(std::string_view(source).substr(4));
        if (it != padButtons.end()) d = &it->second;
    } else {
        auto it = keys.find(source);
        if (it != keys.end()) d = &it->second;
    }
    if (!d) return false;
    *down |= d->down;
    *up |= d->up;
    return d->held;
}

float Input::Impl::analogValue(const AxisBinding& b) const {
    float v = 0.0f;
    // Mouse movement is a distance, not a position: it skips the dead zone and the clamp and may
    // go beyond 1.
    if (b.analog == "mouse x") return pointerDelta.x * b.sensitivity * (b.invert ? -1.0f : 1.0f);
    if (b.analog == "mouse y") return pointerDelta.y * b.sensitivity * (b.invert ? -1.0f : 1.0f);
    if (b.analog == "mouse wheel") return wheel.y * b.sensitivity * (b.invert ? -1.0f : 1.0f);
    if (b.analog.compare(0, 4, "pad ") == 0) {
        auto it = padAxes.find(std::string_view(b.analog).substr(4));
        if (it != padAxes.end()) v = it->second;
    }
    if (b.invert) v = -v;
    // The dead zone is measured before the sensitivity. With dead 0.2 and sensitivity 2, a stick
    // at 0.15 gives 0 although it scales to 0.3, and one at 0.6 gives 1.2, clamped to 1.
    if (std::fabs(v) < b.dead) return 0.0f;
    return std::clamp(v * b.sensitivity, -1.0f, 1.0f);
}

// Rebuilds each named state from its bindings. Several bindings may share a name, so results are
// merged; what must last between frames, the smoothed position, lives in each binding's own
// `value`.
void Input::Impl::updateNamed(float dt) {
    // Picks by distance from 0 and keeps the sign: 0.3 and -0.8 give -0.8. On a tie the first one
    // stays.
    auto larger = [](float a, float b) { return std::fabs(b) > std::fabs(a) ? b : a; };
    for (auto& [name, n] : named) n = NamedState{};
    for (auto& b : bindings) {
        NamedState& n = named[b.name];
        bool down = false, up = false, pos = false, neg = false;
        // The |= calls digitalHeld for every source even once `pos` is true; a short-circuiting ||
        // would miss edges of the later ones.
        for (const auto& src : b.positive) pos |= digitalHeld(src, &down, &up);
        for (const auto& src : b.negative) neg |= digitalHeld(src, &down, &up);
        // A scripted named button is one more positive source of every entry of that name.
        if (auto it = scriptButtons.find(b.name); it != scriptButtons.end()) {
            pos |= it->second.held;
            down |= it->second.down;
            up |= it->second.up;
        }
        // Opposite directions held together cancel to 0, and the value then falls back by gravity.
        const float target = (pos ? 1.0f : 0.0f) - (neg ? 1.0f : 0.0f);
        if (target != 0.0f) {
            // With snap, a reversal starts from 0 at once instead of first travelling back from
            // the old side.
            if (b.snap && b.value != 0.0f && sign(b.value) != sign(target)) b.value = 0.0f;
            // With sensitivity 3 and a dt of 0.02 the step is 0.06, so an axis at 0 reaches 1 in
            // the 17th frame.
            b.value = moveTowards(b.value, target, b.sensitivity * dt);
        } else {
            b.value = moveTowards(b.value, 0.0f, b.gravity * dt);
        }
        // The dead zone applies to a copy. Zeroing b.value itself would hold an axis at 0 forever
        // whenever one frame's step is smaller than the dead zone.
        const float smoothed = std::fabs(b.value) < b.dead ? 0.0f : b.value;
        const float analog = b.analog.empty() ? 0.0f : analogValue(b);
        // The raw value takes the target at once, while the other takes the smoothed one; analog
        // input enters both without smoothing.
        n.raw = larger(larger(n.raw, target), analog);
        n.value = larger(larger(n.value, smoothed), analog);
        n.held |= pos || neg;
        n.down |= down;
        n.up |= up;
    }
    // A scripted axis holds its value until the script sets another. It competes by size like
    // other sources, so a scripted 0 does not silence a real stick.
    for (const auto& [name, v] : scriptAxes) {
        auto it = named.find(name);
        // A configuration loaded after the script may lack the name.
        if (it == named.end()) continue;
        it->second.raw = larger(it->second.raw, v);
        it->second.value = larger(it->second.value, v);
    }
}

// Queries -----------------------------------------------------------------------------------------------

const NamedState* Input::Impl::namedState(std::string_view name) const {
    auto it = named.find(name);
    if (it != named.end()) return &it->second;
    // The insertion succeeds only the first time, so a query repeated each frame logs an unknown
    // name once.
    if (reportedUnknown.insert(std::string(name)).second)
        log::error("The input configuration has no axis or button named '" + std::string(name) + "'.");
    return nullptr;
}

// Gives the smoothed value, getAxisRaw the unsmoothed one. An unknown name reads 0, or false for
// the button queries.
float Input::getAxis(std::string_view name) const {
    const NamedState* n = impl_->namedState(name);
    return n ? n->value : 0.0f;
}
float Input::getAxisRaw(std::string_view name) const {
    const NamedState* n = impl_->namedState(name);
    return n ? n->raw : 0.0f;
}
bool Input::getButton(std::string_view name) const {
    const NamedState* n = impl_->namedState(name);
    return n && n->held;
}
bool Input::getButtonDown(std::string_view name) const {
    const NamedState* n = impl_->namedState(name);
    return n && n->down;
}
bool Input::getButtonUp(std::string_view name) const {
    const NamedState* n = impl_->namedState(name);
    return n && n->up;
}
bool Input::hasAxis(std::string_view name) const { return impl_->named.count(name) > 0; }

// Uses find, so asking about a key adds no entry. Unlike with named buttons, an unknown key is not
// reported.
bool Input::getKey(std::string_view key) const {
    auto it = impl_->keys.find(key);
    return it != impl_->keys.end() && it->second.held;
}
bool Input::getKeyDown(std::string_view key) const {
    auto it = impl_->keys.find(key);
    return it != impl_->keys.end() && it->second.down;
}
bool Input::getKeyUp(std::string_view key) const {
    auto it = impl_->keys.find(key);
    return it != impl_->keys.end() && it->second.up;
}
// Keys, controller buttons and mouse buttons count; touches, on-screen controls and scripted named
// buttons do not.
bool Input::anyKey() const {
    auto any = [](const auto& map) {
        return std::any_of(map.begin(), map.end(), [](const auto& kv) { return kv.second.held; });
    };
    return any(impl_->keys) || any(impl_->padButtons) ||
           std::any_of(impl_->mouse.begin(), impl_->mouse.end(), [](const DigitalState& d) { return d.held; });
}
bool Input::anyKeyDown() const {
    auto any = [](const auto& map) {
        return std::any_of(map.begin(), map.end(), [](const auto& kv) { return kv.second.down; });
    };
    return any(impl_->keys) || any(impl_->padButtons) ||
           std::any_of(impl_->mouse.begin(), impl_->mouse.end(), [](const DigitalState& d) { return d.down; });
}

// Drops the states instead of releasing them, so keys and buttons show no up edge. Named states
// change at the next updateNamed, where smoothed axes fall back by their gravity.
void Input::releaseAll() {
    Impl& s = *impl_;
    s.keys.clear();
    s.padButtons.clear();
    s.scriptButtons.clear();
    s.padAxes.clear();
    s.scriptAxes.clear();
    s.mouse = {};
    s.touches.clear();
    s.virtualInput.releaseAll();
}

// Counts entries, not what is held: a key that was let go still counts until releaseAll. Mouse
// buttons and touches are left out.
size_t Input::controlCount() const {
    const Impl& s = *impl_;
    return s.keys.size() + s.padButtons.size() + s.scriptButtons.size() + s.padAxes.size() + s.scriptAxes.size() +
           s.virtualInput.controlCount();
}

Vec2 Input::mousePosition() const { return impl_->pointer; }
// The range test comes first, so a bad button number reads false and never reaches the array.
bool Input::getMouseButton(int b) const { return b >= 0 && b < 3 && impl_->mouse[static_cast<size_t>(b)].held; }
bool Input::getMouseButtonDown(int b) const { return b >= 0 && b < 3 && impl_->mouse[static_cast<size_t>(b)].down; }
bool Input::getMouseButtonUp(int b) const { return b >= 0 && b < 3 && impl_->mouse[static_cast<size_t>(b)].up; }
Vec2 Input::mouseScrollDelta() const { return impl_->wheel; }
// Includes touches that ended in this frame.
int Input::touchCount() const { return static_cast<int>(impl_->touches.size()); }
// The reference points into the touch list, which beginFrame changes, so it must not be kept
// beyond the frame.
const Touch& Input::touch(int index) const {
    if (index < 0 || index >= touchCount()) return kNoTouch;
    return impl_->touches[static_cast<size_t>(index)];
}

} // namespace platform
