#pragma once
// The player's input for one run: keys, pointer, touches, game controllers, the named axes and
// buttons of the input configuration (content/input.json), and the virtual input layer of on-screen
// controls. Devices change state only at the start of a frame (beginFrame), so every component sees
// the same state for the whole frame, in update() and in the frame's fixedUpdate() calls alike.
//
// Headless runs have no devices; a scripted input file (loadScript) feeds the same state. Windowed
// runs get SDL events through platform::dispatchWindowEvent; they must be dispatched before the
// frame's beginFrame (poll the window before Engine::frame) to count in that frame.

#include "platform/core/Math.h"
#include "platform/core/SceneSystem.h"

#include <filesystem>
#include <functional>
#include <vector>
#include <optional>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

class VirtualInput;

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    int id = 0;
    Vec2 position{0, 0};      // pixels, origin bottom-left
    Vec2 deltaPosition{0, 0}; // movement since the last frame, pixels
    TouchPhase phase = TouchPhase::Began;
};

class Input final : public EngineService {
public:
    explicit Input(Engine& engine);
    ~Input() override;
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;

    /// The Input of the most recently made engine that still exists, or null.
    static Input* current();

    // Named axes and buttons. A name that the configuration does not know reads 0 / false, with one
    // error in the log per name.
    /// Smoothed value: keys move it at the axis's sensitivity and let it fall back at its gravity.
    float getAxis(std::string_view name) const;
    /// Unsmoothed value: -1, 0 or 1 for keys; the dead-zoned value of analog sources.
    float getAxisRaw(std::string_view name) const;
    bool getButton(std::string_view name) const;
    /// True during the one frame in which a bound key or button went down (or up).
    bool getButtonDown(std::string_view name) const;
    bool getButtonUp(std::string_view name) const;
    bool hasAxis(std::string_view name) const;

    // Keys, by SDL key name in lower case: "w", "return", "space", "left shift", "keypad +".
    bool getKey(std::string_view key) const;
    bool getKeyDown(std::string_view key) const;
    bool getKeyUp(std::string_view key) const;
    /// Any key, mouse button or controller button held / gone down this frame.
    bool anyKey() const;
    bool anyKeyDown() const;

    // Pointer and touches. Pixels, origin bottom-left.
    Vec2 mousePosition() const;
    /// 0 left, 1 right, 2 middle.
    bool getMouseButton(int button) const;
    bool getMouseButtonDown(int button) const;
    bool getMouseButtonUp(int button) const;
    /// Wheel movement of this frame; y is the usual vertical wheel.
    Vec2 mouseScrollDelta() const;
    int touchCount() const;
    /// The i-th touch, 0 <= i < touchCount(). Ended touches stay listed for the frame they ended in.
    const Touch& touch(int index) const;

    VirtualInput& virtualInput();
    const VirtualInput& virtualInput() const;
    /// The device states kept: keys and buttons held or changed this frame, axes away from zero, the
    /// on-screen layer's controls. Released and resting ones are forgotten, so this stays small.
    size_t controlCount() const;
    /// Lets go of every key, button, axis and touch at once, without a frame of ups: a fuzzer starts each
    /// input from rest with it.
    void releaseAll();

    /// Replaces the configuration. False (with file and field in the log) when it is refused; the
    /// previous configuration then stays.
    bool loadConfig(const std::filesystem::path& file);
    bool loadConfigText(std::string_view text, std::string_view fileName);
    /// Reads a scripted input file of lines `TIME EVENT ARGS`. False (with the line number in the log)
    /// when a line cannot be read; nothing of the file is used then.
    bool loadScript(const std::filesystem::path& file);
    bool loadScriptText(std::string_view text, std::string_view fileName);
    /// Scripted events not yet applied.
    size_t pendingScriptEvents() const;

    // Recording and replaying a run (see platform/replay/Recording.h). A recorded line is "e ..." for a
    // device change applied at a frame's start (keys, pointer, buttons, axes, touches, controllers,
    // scripted events, the screen size) or "w ..." for an on-screen control's change between frames.
    /// Hands every line to `listener` as it happens; null stops.
    using RecordListener = std::function<void(std::string line)>;
    void setRecordListener(RecordListener listener);
    /// While replaying, the window's devices and widgets no longer feed the game (their keys go to
    /// takeViewerKeys()); only replayLine() does.
    void setReplaying(bool on);
    bool replaying() const;
    /// Uses one recorded line: "w" at once, "e" at the next frame's start. False, with the reason in
    /// `error`, when the line is not one a recording holds.
    bool replayLine(std::string_view line, std::string& error);
    /// Whether a line is one a recording holds, without using it.
    static bool checkRecordedLine(std::string_view line, std::string& error);
    /// Key names that went down in the window while replaying, since the last call, and the key_down
    /// events of a scripted input file that came due meanwhile (a replay's script speaks to its viewer).
    std::vector<std::string> takeViewerKeys();
    /// The screen point at the centre of the visible widget at an object path, or nothing; the widget
    /// layer gives it, so that a script's `click PATH` presses there as a player would.
    using WidgetLocator = std::function<std::optional<Vec2>(std::string_view path)>;
    void setWidgetLocator(WidgetLocator locator);

    void beginFrame(Engine& engine) override;
    /// Takes one SDL event from the window; it counts from the next beginFrame.
    void queueWindowEvent(const void* sdlEvent);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace platform
