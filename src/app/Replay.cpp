/*
 * Records a run as frame times, input lines and periodic state hashes, and plays such a recording
 * back while comparing the hashes. A Recorder copies the store when it is built, collects input
 * through a listener, and needs afterFrame after each engine frame and save at the end. For
 * playback, replayStore and replayWindowSize rebuild the starting conditions from the recording,
 * then replay feeds input and frame times to the engine and stops at the first hash that differs.
 * Both sides number a frame after it has run, which is what lines the checks up.
 */
#include "app/Replay.h"

#include "app/App.h"
#include "platform/content/ContentLibrary.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/Scene.h"
#include "platform/input/Input.h"
#include "platform/render/WindowService.h"
#include "platform/store/KeyValueStore.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <deque>
#include <thread>

namespace app {

namespace {

std::string seconds(double t) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.3f s", t);
    return buffer;
}

std::string hex(uint64_t v) {
    char buffer[20];
    std::snprintf(buffer, sizeof buffer, "%016llx", static_cast<unsigned long long>(v));
    return buffer;
}

/// The longest a window replay goes without drawing a frame while it catches up. [Units: s]
constexpr double kDrawGap = 0.1;

/// Whether a second of the run ends in the frame that took it from `before` to `after`.
bool secondPassed(double before, double after) { return std::floor(after + 1e-9) > std::floor(before + 1e-9); }

/// The objects whose state differs, in the scene's order, at most a few.
std::string differences(const platform::StateHash& recorded, const platform::StateHash& now) {
    constexpr size_t kNamed = 5;
    std::string out;
    size_t named = 0, more = 0;
    const size_t n = std::max(recorded.roots.size(), now.roots.size());
    // Objects are paired by position, not by name. One that is missing in the middle therefore
    // shifts the rest, and later pairs read as one object standing where the recording had
    // another.
    for (size_t i = 0; i < n; ++i) {
        const auto* r = i < recorded.roots.size() ? &recorded.roots[i] : nullptr;
        const auto* c = i < now.roots.size() ? &now.roots[i] : nullptr;
        if (r && c && r->name == c->name && r->hash == c->hash) continue;
        if (named == kNamed) {
            ++more;
            continue;
        }
        ++named;
        out += out.empty() ? "" : ", ";
        if (r && c && r->name == c->name) out += "'" + r->name + "'";
        else if (r && c) out += "'" + c->name + "' where the recording had '" + r->name + "'";
        else if (r) out += "'" + r->name + "' (missing in the replay)";
        else out += "'" + c->name + "' (not in the recording)";
    }
    if (more) out += " and " + std::to_string(more) + " more";
    // With all pairs equal, the totals must differ through something outside the listed objects.
    return out.empty() ? "no object (the frame count or the clock differs)" : out;
}

} // namespace

// The store is copied here, so the recorder has to be built before the run changes any stored
// value that the replay should start from.
Recorder::Recorder(platform::Engine& engine, std::string file, std::string scene, uint64_t seed, bool autoplay)
    : engine_(engine), file_(std::move(file)) {
    recording_.build = std::string(platform::buildVersion());
    recording_.scene = std::move(scene);
    recording_.seed = seed;
    recording_.autoplay = autoplay;
    recording_.store = engine.store().entries();
    // The listener captures this, so the recorder must stay at its address while it is registered.
    // Lines starting with "w " are held back for the next frame; the others belong to the current
    // one.
    if (auto* input = engine.service<platform::Input>())
        input->setRecordListener([this](std::string line) {
            (line.starts_with("w ") ? nextWidgets_ : frameInput_).push_back(std::move(line));
        });
}

// Unhooks the listener, which would otherwise call into a destroyed recorder.
Recorder::~Recorder() {
    if (auto* input = engine_.service<platform::Input>()) input->setRecordListener(nullptr);
}

// Rounds a measured time to a whole number of kMicro units, between 1 and 3.6e9 of them. A
// measured time of zero still gives one unit, so the run's clock moves on with every frame.
double Recorder::frameTime(double realSeconds) {
    const double us = std::clamp(std::round(realSeconds / platform::Recording::kMicro), 1.0, 3.6e9);
    return us * platform::Recording::kMicro;
}

void Recorder::afterFrame(double dt) {
    // The widgets of the frame before came first: they were set between the frames.
    std::vector<std::string> input;
    // Swapping with the empty vector takes the held lines and leaves widgets_ empty for the swap
    // below.
    input.swap(widgets_);
    input.insert(input.end(), std::make_move_iterator(frameInput_.begin()), std::make_move_iterator(frameInput_.end()));
    frameInput_.clear();
    // A widget line heard during frame 7 moves from nextWidgets_ to widgets_ here and is stored as
    // the first input of frame 8. As widgets_ was emptied above, nextWidgets_ starts the next
    // frame empty.
    widgets_.swap(nextWidgets_);
    recording_.addFrame(dt, std::move(input));
    const double before = elapsed_;
    elapsed_ += dt;
    // The frame is already added, so frameCount() is its number counted from 1, as in replay. With
    // frames of 0.4 s the clock goes 0.4, 0.8, 1.2, and the first check falls on frame 3. A frame
    // spanning several seconds still gives one check.
    if (secondPassed(before, elapsed_) && engine_.scene())
        recording_.checks.push_back({recording_.frameCount(), platform::hashState(*engine_.scene())});
}

bool Recorder::save() {
    // The last frame is always checked, so that a replay confirms the whole run.
    const int64_t frames = recording_.frameCount();
    // No second check is added for a frame that has one: replay compares at most one check a
    // frame, so a duplicate would never be reached.
    if (frames > 0 && engine_.scene() && (recording_.checks.empty() || recording_.checks.back().frame != frames))
        recording_.checks.push_back({frames, platform::hashState(*engine_.scene())});
    std::string error;
    if (!platform::saveRecording(recording_, file_, error)) {
        platform::log::error(error);
        return false;
    }
    platform::log::info("Recorded " + std::to_string(frames) + " frames (" + seconds(recording_.duration()) +
                        ") to '" + file_ + "'.");
    return true;
}

// An empty name means the first scene of the build order; the result is empty if that order is
// empty too.
std::string runScene(platform::Engine& engine, const std::string& scene) {
    if (!scene.empty()) return scene;
    const auto& order = engine.content().buildOrder();
    return order.empty() ? std::string() : order.front().name;
}

// Fills a fresh in-memory store with the recorded entries, so the replay starts from the recorded
// values and not from those stored on this machine.
std::unique_ptr<platform::KeyValueStore> replayStore(const platform::Recording& recording) {
    auto store = platform::KeyValueStore::openInMemory();
    for (const auto& e : recording.store) {
        using K = platform::KeyValueStore::Entry::Kind;
        if (e.kind == K::Int) store->setInt(e.key, e.value);
        else if (e.kind == K::Float) store->setFloat(e.key, e.real);
        else store->setString(e.key, e.text);
    }
    return store;
}

// The first screen event with both numbers decides, raised to at least 320 by 240: "e screen 200
// 150" gives 320 by 240. Without such an event width and height keep the caller's values.
void replayWindowSize(const platform::Recording& recording, int& width, int& height) {
    for (const auto& run : recording.runs)
        for (const auto& line : run.input) {
            int w = 0, h = 0;
            if (std::sscanf(line.c_str(), "e screen %d %d", &w, &h) == 2) {
                width = std::clamp(w, 320, 16384);
                height = std::clamp(h, 240, 16384);
                return;
            }
        }
}

std::optional<platform::Recording> readRecording(const std::string& file) {
    std::string error;
    auto recording = platform::loadRecording(file, error);
    if (!recording) {
        platform::log::error(error);
        return std::nullopt;
    }
    // Another build is no reason to refuse the file, since replay itself finds out whether the
    // states still agree.
    if (recording->build != platform::buildVersion())
        platform::log::warning("'" + file + "' was recorded by version " + recording->build + ", this is version " +
                               std::string(platform::buildVersion()) + "; the state hashes tell whether it replays the same.");
    return recording;
}

// Returns 0 at the end or when the viewer quits, 2 without an input service and kDiverged at the
// first differing hash. Without a window there are no viewer keys and no pacing, so frames run as
// fast as they can.
int replay(const AppOptions& o, const platform::Recording& rec, platform::Engine& engine,
           platform::WindowService* window) {
    auto* input = engine.service<platform::Input>();
    if (!input) return 2;
    input->setReplaying(true);
    if (!window && !o.inputScript.empty())
        platform::log::warning("A replay's input script speaks to the window's viewer; without a window it does nothing.");
    using clock = std::chrono::steady_clock;
    const double seek = o.seek.value_or(0.0);
    const auto started = clock::now();
    // Without a window nothing is paced or drawn anyway, so a seek changes nothing there.
    bool seeking = window && seek > 0.0;
    if (seeking) window->setDrawing(false);
    bool paused = false, step = false;
    int speed = 1;
    double elapsed = 0.0;
    int64_t frame = 0;
    // Index of the next check to compare. It only moves forward, so checks must be in frame order.
    size_t check = 0;
    // Counts as taken when there is none to take, which spares the loop further tests.
    bool screenshotTaken = o.screenshot.empty() || !window;
    auto shown = clock::now();   // when the pacing started (the seek's end, the last pause)
    double ahead = 0.0;          // recorded time (over the speed) replayed since then
    auto drawn = clock::now();   // when the last frame was drawn
    double titled = -1.0;        // the whole second of the run the title last showed
    auto title = [&] {
        if (!window) return;
        titled = std::floor(elapsed);
        window->setTitle("tanks: replay of " + o.replay + " at " + seconds(elapsed) +
                         (seeking  ? ", fast-forwarding to " + seconds(seek)
                          : paused ? ", paused (Space plays, . steps)"
                                   : ", " + std::to_string(speed) + "x"));
    };
    // The viewer's keys: Space pauses, 1, 2 and 4 set the speed, '.' or Right steps a frame, Escape ends.
    // One key a turn (a frame, or a look at the window while paused), so that keys that arrive together,
    // as a script's do, act in their order: pause, step, step, play.
    std::deque<std::string> keys;
    auto viewerKeys = [&] {
        for (auto& key : input->takeViewerKeys()) keys.push_back(std::move(key));
        // Unknown keys are dropped without using up the turn; the first key that acts ends it and
        // the rest wait in the queue.
        while (!keys.empty()) {
            const std::string key = std::move(keys.front());
            keys.pop_front();
            std::string change;
            if (key == "space") {
                paused = !paused;
                change = paused ? "paused" : "playing at " + std::to_string(speed) + "x";
            } else if (key == "1" || key == "2" || key == "4") {
                speed = key[0] - '0';
                change = std::to_string(speed) + "x" + (paused ? ", paused" : "");
            } else if (key == "." || key == "right") {
                // Setting both flags lets the pause loop fall through for one frame. The flag step
                // is cleared after that loop, so the next frame waits again, and stepping while
                // playing also pauses.
                paused = step = true;
                change = "one frame on";
            } else if (key == "escape") {
                engine.quit();
                change = "ended by the viewer";
            } else {
                continue;
            }
            title();
            platform::log::info("Replay at " + seconds(elapsed) + " (frame " + std::to_string(frame) + "): " + change);
            return;
        }
    };
    title();

    for (const auto& run : rec.runs) {
        for (int64_t i = 0; i < run.count; ++i) {
            // Tested before the frame runs, so the frame that starts at the seek time is already
            // shown. The small tolerance absorbs rounding in the summed frame times.
            if (seeking && elapsed >= seek - 1e-9) {
                seeking = false;
                window->setDrawing(true);
                platform::log::info("Replay: at " + seconds(elapsed) + " after fast-forwarding for " +
                                    seconds(std::chrono::duration<double>(clock::now() - started).count()) + ".");
                // Pacing starts afresh, or the time spent fast-forwarding would count as lateness.
                shown = clock::now();
                title();
            }
            const bool live = window && !seeking;
            // Keys are taken while seeking too, so Escape works then; a pause pressed during the
            // seek takes hold once it ends.
            if (window) viewerKeys();
            if (live) {
                // Quitting must also leave this loop, or Escape during a pause would hang the
                // replay.
                while (paused && !step && !engine.quitRequested()) {
                    window->setDrawing(true);
                    window->present(engine);
                    viewerKeys();
                    std::this_thread::sleep_for(std::chrono::milliseconds(15));
                    // Time spent paused must not count as lateness once playing resumes.
                    shown = clock::now();
                    ahead = 0.0;
                }
                step = false;
                // The window shows the run at its own pace, sped up by the viewer's choice.
                // A frame that is late is replayed without drawing (a drawn one at least every kDrawGap),
                // so that 2x and 4x keep their pace where drawing is slower than the frames come.
                ahead += run.dt / speed;
                const auto now = clock::now();
                const double real = std::chrono::duration<double>(now - shown).count();
                // With ahead at 0.50 s and real at 0.53 s the frame is late: it goes undrawn if
                // the last drawing was 0.05 s ago, but is drawn if that was 0.12 s ago.
                const bool late = ahead < real && std::chrono::duration<double>(now - drawn).count() < kDrawGap;
                const bool shot = !screenshotTaken && elapsed >= o.screenshotAt - 1e-9;
                window->setDrawing(!late || shot);
                if (!late || shot) drawn = now;
                if (ahead > real) std::this_thread::sleep_for(std::chrono::duration<double>(ahead - real));
                // A lag of more than a second is written off: with ahead at 3.0 s and real at 4.2
                // s, ahead becomes 4.2 s, and the replay does not race to make up the difference.
                if (ahead < real - 1.0) ahead = real; // where even the simulation is slower, slow motion
            }
            if (window && std::floor(elapsed) != titled) title(); // the time (or the fast-forward's progress)
            // Leaves before the next input and frame, with the remaining checks uncompared, so 0
            // here does not confirm the whole recording.
            if (engine.quitRequested()) return 0;
            // The same time test as for shot above, which made sure that this frame is drawn. A
            // time that falls inside the seek gives the first frame shown after it.
            if (!screenshotTaken && elapsed >= o.screenshotAt - 1e-9 && live) {
                window->requestScreenshot(o.screenshot);
                screenshotTaken = true;
            }
            // A run is a stretch of frames with one frame time, and its input belongs to its first
            // frame. It has to be handed over before engine.frame, which is to act on it.
            if (i == 0)
                for (const auto& line : run.input) {
                    std::string error;
                    input->replayLine(line, error); // every line was checked when the file was read
                }
            engine.frame(run.dt);
            elapsed += run.dt;
            ++frame;
            // The frame number was raised just above, so it matches the number the recorder stored
            // after the same frame.
            if (check < rec.checks.size() && rec.checks[check].frame == frame) {
                const auto& recorded = rec.checks[check++].state;
                // Without a scene an empty state stands in and is compared like any other.
                const auto now = engine.scene() ? platform::hashState(*engine.scene()) : platform::StateHash{};
                if (now.total != recorded.total) {
                    platform::log::error("The replay of '" + o.replay + "' differs from the recording at frame " +
                                         std::to_string(frame) + " (" + seconds(elapsed) + "): state " + hex(now.total) +
                                         ", recorded " + hex(recorded.total) + "; first objects that differ: " +
                                         differences(recorded, now) + ".");
                    return kDiverged;
                }
            }
        }
    }
    // The recording may end while still seeking, even with a seek exactly to its end, because the
    // seek is tested at the start of a frame. Drawing is therefore turned on again here.
    if (window) window->setDrawing(true);
    if (seek > elapsed + 1e-9)
        platform::log::warning("The recording ends at " + seconds(elapsed) + ", before the seek to " + seconds(seek) + ".");
    platform::log::info("Replayed " + std::to_string(frame) + " frames (" + seconds(elapsed) + ") of '" + o.replay +
                        "'; all " + std::to_string(rec.checks.size()) + " state hashes match.");
    return 0;
}

} // namespace app
