#pragma once
// Recording a run (--record) and replaying a recording (--replay, --seek), apart from the main loop so
// that the loop only calls in.

#include "platform/replay/Recording.h"

#include <memory>
#include <string>

namespace platform {
class Engine;
class KeyValueStore;
class WindowService;
} // namespace platform

namespace app {

struct AppOptions;

/// Writes what a run needs to be reproduced. Made once the store is open and before the scene loads.
class Recorder {
public:
    Recorder(platform::Engine& engine, std::string file, std::string scene, uint64_t seed, bool autoplay);
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    /// A windowed run's frame time, made a whole number of microseconds so that it is written exactly.
    static double frameTime(double realSeconds);
    /// After each frame: its time, the input that arrived in it, and once a second of the run the state.
    void afterFrame(double dt);
    /// Writes the file; false (logged, naming the file) when it cannot be written.
    bool save();

private:
    platform::Engine& engine_;
    std::string file_;
    platform::Recording recording_;
    std::vector<std::string> frameInput_;  // "e" lines of the running frame
    std::vector<std::string> nextWidgets_; // "w" lines of the running frame, which count from the next
    std::vector<std::string> widgets_;     // "w" lines of the frame before, which count in this one
    double elapsed_ = 0.0;
};

/// The scene a run opens, as a recording names it: `scene` itself, or the first of the build order.
std::string runScene(platform::Engine& engine, const std::string& scene);
/// A store in memory holding the keys the recorded run started from.
std::unique_ptr<platform::KeyValueStore> replayStore(const platform::Recording& recording);
/// The recorded run's first screen size, for the replay's window; unchanged when it has none.
void replayWindowSize(const platform::Recording& recording, int& width, int& height);

/// Reads a recording; nothing, with the error logged, when it is refused.
std::optional<platform::Recording> readRecording(const std::string& file);

/// Replays a recording in a loaded engine: 0 when every state hash matched to the end, 3 at the first
/// mismatch (logged with the frame, the time and the objects that differ).
int replay(const AppOptions& options, const platform::Recording& recording, platform::Engine& engine,
           platform::WindowService* window);

/// The exit code of a replay that went another way than the recording.
inline constexpr int kDiverged = 3;

} // namespace app
