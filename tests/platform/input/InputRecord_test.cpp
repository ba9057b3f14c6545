// Recording the input of a run and feeding it back: a replayed engine sees, frame by frame, what the
// recorded one saw, and the viewer of a replay cannot steer it.

#include "platform/core/WindowHooks.h"
#include "platform/input/Input.h"
#include "platform/input/VirtualInput.h"
#include "support/HeadlessFixture.h"

#include <gtest/gtest.h>

namespace {

using platform::Input;

// The defaulted comparison is exact, floats included, so a replay that is off by one rounding step
// fails.
struct Seen {
    bool w, fireDown, screenFire, touch;
    float horizontal, pointerX, stick;
    bool operator==(const Seen&) const = default;
};

// The values fill Seen in the order its members are declared; swapping two of the same type would
// still compile.
Seen seen(const Input& in) {
    return {in.getKey("left shift"), in.getButtonDown("Fire1"), in.virtualInput().button("FIRE"), in.touchCount() > 0,
            in.getAxis("Horizontal"), in.mousePosition().x, in.virtualInput().axis("Horizontal")};
}

class InputRecordTest : public testing_support::HeadlessFixture {};

TEST_F(InputRecordTest, ReplayedLinesGiveEveryFrameTheRecordedInput) {
    Input& in = *engine.service<Input>();
    // One list of lines per frame. The first exists before the listener is set, because the
    // listener appends to back(), which needs a list to be there.
    std::vector<std::vector<std::string>> frames(1);
    in.setRecordListener([&](std::string line) { frames.back().push_back(std::move(line)); });
    script("0 key_down left shift\n0.05 key_down d\n0.1 mouse_down 0\n0.1 pointer 320.25 100\n0.15 touch_down 5 6\n"
           "0.2 key_up left shift\n0.2 touch_up\n0.25 screen_down FIRE\n0.3 screen_up FIRE\n0.3 key_up d\n");
    std::vector<Seen> recorded;
    for (int i = 0; i < 24; ++i) {
        engine.frame(1.0 / 60.0);
        recorded.push_back(seen(in));
        // Opening the next list here, before the stick is moved below, puts the move's line into
        // the list of the coming frame: set after frame 8, it is found in frames[9].
        frames.emplace_back();
        // An on-screen stick moved between frames: it counts from the next one.
        if (i == 8) in.virtualInput().setAxis("Horizontal", 0.5f, platform::VirtualInput::Feed::Widget);
        if (i == 12) in.virtualInput().setAxis("Horizontal", 0.0f, platform::VirtualInput::Feed::Widget);
    }
    // The listener holds a reference to the local lists, and the fixture's engine outlives this
    // function.
    in.setRecordListener(nullptr);
    EXPECT_EQ(frames[0].front(), "e screen 1280 720");
    EXPECT_NE(std::find(frames[9].begin(), frames[9].end(), "w axis 0.5 Horizontal"), frames[9].end());

    platform::Engine replayed(options());
    replayed.newEmptyScene("Replay");
    Input& out = *replayed.service<Input>();
    out.setReplaying(true);
    for (int i = 0; i < 24; ++i) {
        // Each list holds what was recorded up to the end of its frame, so it goes in before that
        // frame runs. The frame length must match the recording too, as axis smoothing depends on
        // it.
        for (const auto& line : frames[static_cast<size_t>(i)]) {
            std::string error;
            ASSERT_TRUE(out.replayLine(line, error)) << line << ": " << error;
        }
        replayed.frame(1.0 / 60.0);
        EXPECT_EQ(seen(out), recorded[static_cast<size_t>(i)]) << "frame " << i;
    }
}

TEST_F(InputRecordTest, TheViewerOfAReplaySteersNeitherKeysNorWidgets) {
    Input& in = *engine.service<Input>();
    in.setReplaying(true);
    in.virtualInput().setButton("FIRE", true, platform::VirtualInput::Feed::Widget);
    engine.frame(1.0 / 60.0);
    // While replaying, a widget's press is dropped; the same press given as a recorded line gets
    // through below.
    EXPECT_FALSE(in.virtualInput().button("FIRE"));
    std::string error;
    ASSERT_TRUE(in.replayLine("w down FIRE", error)) << error;
    EXPECT_TRUE(in.virtualInput().button("FIRE"));
    ASSERT_TRUE(in.replayLine("e screen 800 600", error)) << error;
    engine.frame(1.0 / 60.0);
    EXPECT_EQ(platform::screen().width, 800.0f);
    // The screen info is not part of the engine object, so the default is put back for tests that
    // follow.
    platform::screen() = platform::ScreenInfo{};
    EXPECT_TRUE(in.takeViewerKeys().empty());
}

TEST_F(InputRecordTest, LinesARecordingCannotHoldAreRefused) {
    for (const char* line : {"e", "e key_down", "e pointer 1", "e pointer 1 nan", "e mouse_down 3", "e touch_down 1 2",
                             "e axis Horizontal", "e screen 10", "w", "w axis x FIRE", "w down", "x key_down w",
                             "e key_down bad%zzname", "e screen_down"}) {
        std::string error;
        EXPECT_FALSE(Input::checkRecordedLine(line, error)) << line;
        EXPECT_FALSE(error.empty()) << line;
    }
    std::string error;
    // Unlike %zz above, %25 has two hex digits after the percent sign, so the line is accepted.
    EXPECT_TRUE(Input::checkRecordedLine("e key_down left%25shift", error)) << error;
}

} // namespace
