#pragma once
// A recording of a run: what it started from (build, scene, seed, stored keys, whether autoplay drove
// the player's tank) and, frame by frame,
// the frame's time and the input that arrived in it, with a state hash once a second of the run.
// Replaying it reproduces the run exactly (see the README's Recordings section for the file format).

#include "platform/replay/StateHash.h"
#include "platform/store/KeyValueStore.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

/// The game's version, as a recording names it.
std::string_view buildVersion();

struct Recording {
    /// The format this build writes. It also reads version 1, which had no autoplay line.
    static constexpr int kVersion = 2;
    static constexpr int kOldestVersion = 1;
    /// A frame time that is a whole number of microseconds is written as that number.
    static constexpr double kMicro = 1e-6;

    std::string build;
    std::string scene; // as --scene names it: a build-order name or a scene file
    uint64_t seed = 1;
    std::vector<KeyValueStore::Entry> store;
    /// The AI drove the player's tank (--autoplay): a replay hands it over the same way.
    bool autoplay = false;
    /// The version the file was written in (a recording made in memory is of this build's).
    int version = kVersion;

    /// `count` frames of the same time; the input lines ("e ..." / "w ...", see Input) come before
    /// the first of them.
    struct Run {
        double dt = 0.0;
        int64_t count = 1;
        std::vector<std::string> input;
    };
    std::vector<Run> runs;
    /// The state after frame `frame` (counted from 1).
    struct Check {
        int64_t frame = 0;
        StateHash state;
    };
    std::vector<Check> checks;

    /// Appends one frame; a frame without input of the same time as the last joins its run.
    void addFrame(double dt, std::vector<std::string> input);
    int64_t frameCount() const;
    /// The run's length in seconds, for messages.
    double duration() const;
};

/// The file's text. Saving is false with the reason (naming the file) in `error`.
std::string recordingText(const Recording& recording);
bool saveRecording(const Recording& recording, const std::filesystem::path& file, std::string& error);

/// Reads a recording. Nothing (with the file, the line and what is wrong in `error`) for a file of
/// another version, a damaged one or one cut short. `verifyChecksum` false reads a file whose
/// checksum does not fit (for the fuzzer, which rarely gets one right).
std::optional<Recording> parseRecording(std::string_view text, std::string_view fileName, std::string& error,
                                        bool verifyChecksum = true);
std::optional<Recording> loadRecording(const std::filesystem::path& file, std::string& error);

/// Text made safe to end a line or sit between spaces: control characters, '%' and (with `spaces`)
/// the space as %XX.
std::string escapeText(std::string_view text, bool spaces);
bool unescapeText(std::string_view text, std::string& out);

} // namespace platform
