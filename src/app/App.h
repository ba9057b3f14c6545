#pragma once
// The run of the `tanks` executable, apart from main() so that tests can drive it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace app {

/// The largest `--frames` a run can count.
inline constexpr int64_t kMaxFrames = INT64_MAX;
/// The longest `--seconds` and `--screenshot-at`, about 31 years: well below where the shortest frame
/// time would vanish in the rounding of the run's clock (about 4.5e9 s), so that a run always gets there.
inline constexpr double kMaxSeconds = 1e9;
/// The frame times `--dt` may give.
inline constexpr double kMinDt = 1e-6;
inline constexpr double kMaxDt = 1.0;

struct AppOptions {
    bool headless = false;
    std::string scene;            // build-order name or file; empty: build index 0
    std::optional<int64_t> frames;
    std::optional<double> seconds; // real (unscaled) seconds of the run
    std::optional<double> dt;      // fixed frame time; 1/60 when headless and not given
    uint64_t seed = 1;
    int threads = 0; // 0: as many as suit the machine
    std::string dataDir;
    std::string dumpState;
    std::string logFile;
    std::string contentDir;
    std::string inputScript;      // timed input events, see platform/input/Input.h
    std::string screenshot;       // PNG written in a windowed run at screenshotAt seconds
    double screenshotAt = 1.0;    // real (unscaled) seconds of the run, as for --seconds
    std::string windowSize;       // "WIDTHxHEIGHT" of a windowed run; empty: the default size
    // Recordings (app/Replay.h).
    std::string record;           // write a recording of the run to this file
    std::string replay;           // replay this recording instead of playing
    std::optional<double> seek;   // with replay: fast-forward to this run time, then show it
    std::optional<int> level;     // campaign level stored as the level button would, before the first scene
    bool endless = false;         // endless mode stored as the mode button would
    bool autoplay = false;        // the AI drives the player's tank; with a level or endless: to the battle's end
    bool repeat = false;          // with autoplay of a level or endless: play the battle again once it is decided
};

/// Parses the command line. Returns the exit code to stop with (0 after --help, 1 on a bad command
/// line) or nothing to go on.
std::optional<int> parseCommandLine(int argc, char** argv, AppOptions& out);

/// Runs the game. 0 when it ran and ended normally, 2 when the scene, the state dump or a recording
/// failed, 3 when a replay went another way than its recording.
int run(const AppOptions& options);

} // namespace app
