/*
 * Feeds timed text scripts and configuration text to the input service and checks what game code
 * then reads from it. A loaded script is a queue of events, each taken in the first frame whose
 * run time reaches it, so a script is loaded before its frames run and the frame length decides
 * where events land. InputProbe samples from inside update() and fixedUpdate(); the other frame
 * tests read the service between frames. The refusal tests check that bad text logs an error
 * naming the place and leaves the earlier script or configuration in force. The last test runs the
 * whole program through the shell.
 */
#include "platform/input/Input.h"

#include "platform/input/VirtualInput.h"
#include "support/HeadlessFixture.h"

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace platform {
namespace {

// What game code saw of the input in each frame: in update() and in the frame's physics steps.
struct Sample {
    // axis is the smoothed value and raw the one before smoothing: in the frame where a key goes
    // down they can be 0.3 and 1.
    float axis = 0, raw = 0;
    bool held = false, down = false, up = false;
    bool downInFixedStep = false;
};

// Records one Sample per update(). Physics steps come before update() in a frame, so what they saw
// of the button is gathered in fixedDown and stored with that frame's sample.
class InputProbe : public Component {
public:
    std::vector<Sample> samples;
    bool fixedDown = false;
    // A frame can hold several physics steps; or-ing keeps a press seen in one of them even if
    // another does not see it.
    void fixedUpdate() override { fixedDown |= in().getButtonDown("Fire1"); }
    void update() override {
        samples.push_back({in().getAxis("Horizontal"), in().getAxisRaw("Horizontal"), in().getButton("Fire1"),
                           in().getButtonDown("Fire1"), in().getButtonUp("Fire1"), fixedDown});
        // Cleared only after it was stored, so the next sample covers just the steps that follow
        // this update.
        fixedDown = false;
    }
    Input& in() const { return *engine().service<Input>(); }
};

class InputTest : public testing_support::HeadlessFixture {
protected:
    Input& input() { return *engine.service<Input>(); }
    // The probe is made at the first call, so a test calls this once before the frames it wants
    // sampled. Later calls return the same component with its samples; it belongs to the scene and
    // must not be used once that scene is replaced.
    InputProbe& probe() {
        if (!probe_) probe_ = scene().createObject("Probe").addComponent<InputProbe>();
        return *probe_;
    }
    InputProbe* probe_ = nullptr;
};

TEST_F(InputTest, ScriptReproducesAxisAndButtonStatesFrameByFrame) {
    // At 0.1 s a frame, run times are 0.1, 0.2, ...; an event counts in the first frame that reaches it.
    ASSERT_TRUE(input().loadScriptText("# drive right, fire, let go\n"
                                       "0.1 key_down right\n"
                                       "0.25 button_down Fire1   # lands in the frame at 0.3\n"
                                       "0.3 button_up Fire1\n"
                                       "0.4 key_up right\n"
                                       "0.5 key_down left\n",
                                       "drive.txt"));
    // With steps of 0.05 s, a frame of 0.1 s has room for two physics steps, so the press at 0.25
    // can be seen by fixedUpdate() in the frame at 0.3.
    engine.setFixedDeltaTime(0.05f);
    probe();
    frames(7, 0.1);
    // Horizontal: sensitivity 3, gravity 3, snap; 0.3 per frame of 0.1 s.
    const std::vector<Sample> expected = {
        {0.3f, 1, false, false, false, false}, // 0.1: right goes down
        {0.6f, 1, false, false, false, false}, // 0.2
        {0.9f, 1, false, true, true, true},    // 0.3: Fire1 pressed and released in one frame
        {0.6f, 0, false, false, false, false}, // 0.4: right released, gravity pulls back
        {-0.3f, -1, false, false, false, false}, // 0.5: left snaps through zero
        {-0.6f, -1, false, false, false, false},
        {-0.9f, -1, false, false, false, false},
    };
    // The size is asserted first because the loop indexes both lists. In the fifth row the axis
    // stands at 0.6 when left goes down: snap drops it to 0 before 0.3 is taken off, giving -0.3,
    // where without snap it would still be at 0.3.
    ASSERT_EQ(probe().samples.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i + 1));
        const Sample& got = probe().samples[i];
        // The axis is a sum of float steps and needs a tolerance; the raw value is exactly -1, 0
        // or 1.
        EXPECT_NEAR(got.axis, expected[i].axis, 1e-5f);
        EXPECT_EQ(got.raw, expected[i].raw);
        // Pressing and releasing within one frame leaves held false but sets both down and up, so
        // a tap shorter than a frame is not lost.
        EXPECT_EQ(got.held, expected[i].held);
        EXPECT_EQ(got.down, expected[i].down);
        EXPECT_EQ(got.up, expected[i].up);
        EXPECT_EQ(got.downInFixedStep, expected[i].downInFixedStep);
    }
    EXPECT_EQ(input().pendingScriptEvents(), 0u);
}

TEST_F(InputTest, HeldButtonIsDownOnlyInItsFirstFrame) {
    // Times in quarters of a second are exact in binary, so the events fall on frames 2 and 4
    // without rounding pushing them a frame later.
    ASSERT_TRUE(input().loadScriptText("0.5 button_down Fire1\n1.0 button_up Fire1\n", "hold.txt"));
    probe();
    frames(2, 0.25); // run times 0.25, 0.5
    EXPECT_EQ(input().getAxis("Fire1"), 1.0f); // a named button also drives its axis
    frames(2, 0.25); // 0.75, 1.0
    const auto& s = probe().samples;
    ASSERT_EQ(s.size(), 4u);
    EXPECT_FALSE(s[0].held);
    EXPECT_TRUE(s[1].held && s[1].down && !s[1].up);
    EXPECT_TRUE(s[2].held && !s[2].down);
    EXPECT_TRUE(!s[3].held && s[3].up);
}

TEST_F(InputTest, ScriptedAxisIsHeldUntilChanged) {
    // The last word is the value and the words before it are the name, which lets an axis name
    // such as Mouse ScrollWheel contain a space.
    ASSERT_TRUE(input().loadScriptText("0 axis Horizontal -0.4\n0.5 axis Horizontal 0\n"
                                       "0 axis Mouse ScrollWheel 0.25\n",
                                       "axes.txt"));
    frames(1);
    // A scripted value skips the smoothing: getAxis() gives the full -0.4 in the first frame, the
    // same as getAxisRaw().
    EXPECT_FLOAT_EQ(input().getAxis("Horizontal"), -0.4f);
    EXPECT_FLOAT_EQ(input().getAxisRaw("Horizontal"), -0.4f);
    EXPECT_FLOAT_EQ(input().getAxis("Mouse ScrollWheel"), 0.25f);
    // This step must end before the event at 0.5, and the next one brings the run past it, as 0.4
    // and 0.2 make 0.6.
    step(0.4);
    EXPECT_FLOAT_EQ(input().getAxis("Horizontal"), -0.4f);
    step(0.2);
    EXPECT_EQ(input().getAxis("Horizontal"), 0.0f);
}

TEST_F(InputTest, KeysPointerWheelAndTouches) {
    // Key names may hold spaces and are matched without regard to case: the script writes Left
    // Shift and the check below asks for left shift.
    ASSERT_TRUE(input().loadScriptText("0.1 key_down Left Shift\n"
                                       "0.1 key_down keypad +\n"
                                       "0.1 pointer 100 200\n"
                                       "0.1 mouse_down 0\n"
                                       "0.1 wheel 2\n"
                                       "0.1 touch_down 10 20\n"
                                       "0.2 touch_down 15 25\n"
                                       "0.2 mouse_up 0\n"
                                       "0.3 touch_up\n",
                                       "devices.txt"));
    frames(1, 0.1);
    EXPECT_TRUE(input().getKey("left shift"));
    EXPECT_TRUE(input().getKeyDown("keypad +"));
    EXPECT_TRUE(input().anyKeyDown());
    EXPECT_EQ(input().mousePosition(), Vec2(100, 200));
    EXPECT_TRUE(input().getMouseButtonDown(0));
    EXPECT_TRUE(input().getButton("Fire1")); // bound to mouse 0
    EXPECT_EQ(input().mouseScrollDelta().y, 2.0f);
    // The wheel axis scales the movement by 0.1, so 2 becomes 0.2, while mouseScrollDelta() gives
    // the plain 2.
    EXPECT_FLOAT_EQ(input().getAxis("Mouse ScrollWheel"), 0.2f);
    ASSERT_EQ(input().touchCount(), 1);
    EXPECT_EQ(input().touch(0).phase, TouchPhase::Began);

    frames(1, 0.1);
    EXPECT_FALSE(input().getKeyDown("keypad +"));
    EXPECT_TRUE(input().getKey("keypad +"));
    EXPECT_EQ(input().mouseScrollDelta().y, 0.0f); // the wheel moves for one frame only
    EXPECT_TRUE(input().getMouseButtonUp(0));
    EXPECT_TRUE(input().getButtonUp("Fire1"));
    ASSERT_EQ(input().touchCount(), 1);
    EXPECT_EQ(input().touch(0).phase, TouchPhase::Moved);
    // A touch_down while the finger is already down moves the same touch: from (10, 20) to (15,
    // 25) is a delta of (5, 5).
    EXPECT_EQ(input().touch(0).deltaPosition, Vec2(5, 5));

    frames(1, 0.1);
    // A lifted touch stays in the list for one frame as Ended, so game code can see the release,
    // and is gone in the next.
    ASSERT_EQ(input().touchCount(), 1);
    EXPECT_EQ(input().touch(0).phase, TouchPhase::Ended);
    frames(1, 0.1);
    EXPECT_EQ(input().touchCount(), 0);
}

TEST_F(InputTest, ScreenEventsDriveTheVirtualLayer) {
    ASSERT_TRUE(input().loadScriptText("0.1 screen_down W\n0.1 screen_axis Horizontal -1\n0.2 screen_up W\n",
                                       "screen.txt"));
    frames(1, 0.1);
    EXPECT_TRUE(VirtualInput::getButton("W"));
    EXPECT_TRUE(VirtualInput::getButtonDown("W"));
    EXPECT_EQ(VirtualInput::getAxis("Horizontal"), -1.0f);
    EXPECT_EQ(input().getAxis("Horizontal"), 0.0f); // the layer is apart from the named axes
    frames(1, 0.1);
    EXPECT_FALSE(VirtualInput::getButton("W"));
    EXPECT_TRUE(VirtualInput::getButtonUp("W"));
    frames(1, 0.1);
    EXPECT_FALSE(VirtualInput::getButtonUp("W"));
    // The axis has had no event since the first frame: unlike the button's edges, its value stays
    // until it is set again.
    EXPECT_EQ(VirtualInput::getAxis("Horizontal"), -1.0f);
}

// A long script naming ever new on-screen controls once kept every name it had seen, so that each
// frame took longer and memory grew; released controls and axes at rest are forgotten now.
TEST_F(InputTest, ReleasedOnScreenControlsLeaveNothingBehind) {
    // Each pass presses and releases a button and moves an axis off zero and back, all at one time
    // and so within one frame. The last pass is at 0.1 + 199 * 0.1 = 20 s, well before the three
    // controls at 100 s that are to remain.
    std::string script;
    for (int i = 0; i < 200; ++i) {
        const std::string t = std::to_string(0.1 + i * 0.1) + " ", n = std::to_string(i);
        script += t + "screen_down B" + n + "\n" + t + "screen_up B" + n + "\n";
        script += t + "screen_axis A" + n + " 0.5\n" + t + "screen_axis A" + n + " 0\n";
    }
    script += "100 screen_down Held\n100 screen_axis Stick 0.25\n100 key_down w\n";
    ASSERT_TRUE(input().loadScriptText(script, "many.txt"));
    frames(1, 0.1);
    EXPECT_TRUE(VirtualInput::getButtonUp("B0")); // the frame's change is still seen
    // This brings the run to about 110 s, past the last events at 100 s.
    frames(1100, 0.1);
    EXPECT_TRUE(VirtualInput::getButton("Held"));
    EXPECT_EQ(VirtualInput::getAxis("Stick"), 0.25f);
    EXPECT_FALSE(VirtualInput::getButton("B3") || VirtualInput::getButtonUp("B3"));
    EXPECT_EQ(input().controlCount(), 3u); // the key w, the held button and the stick

    input().releaseAll();
    // The count drops at once, without a frame in between. The check after the next frame also
    // shows that releasing this way leaves no getKeyUp() behind.
    EXPECT_EQ(input().controlCount(), 0u);
    frames(1, 0.1);
    EXPECT_FALSE(input().getKey("w") || input().getKeyUp("w") || VirtualInput::getButton("Held"));
}

TEST_F(InputTest, UnreadableScriptLineIsRefusedWithItsNumber) {
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"0 key_down w\n0.5 jump\n", "line 2: 'jump' is not an input event"},
        {"soon key_down w\n", "line 1: 'soon' is not a time"},
        {"-1 key_down w\n", "line 1: '-1' is not a time"},
        {"\n# c\n1 axis Horizontal\n", "line 3: axis needs a name and a value"},
        {"1 button_down Fire9\n", "line 1: the input configuration has no button 'Fire9'"},
        {"1 axis Sideways 1\n", "line 1: the input configuration has no axis 'Sideways'"},
        {"1 mouse_down 5\n", "line 1: mouse_down needs a mouse button 0, 1 or 2"},
        {"1 pointer 10\n", "line 1: pointer needs X and Y"},
        {"1 key_down\n", "line 1: key_down needs a key name"},
        {"1\n", "line 1: a time must be followed by an event"},
        {"0 key_down w\n1 key_down Lefft Shift\n", "line 2: 'Lefft Shift' is not a key name"},
        {"1 key_up mouse 0\n", "line 1: 'mouse 0' is not a key name"},
    };
    // Loaded first to show that a refused script replaces nothing. No frame runs here, so its
    // event stays pending.
    ASSERT_TRUE(input().loadScriptText("5 key_down w\n", "good.txt"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Cleared for each case so that a message left by an earlier one cannot satisfy the check.
        logs.clear();
        EXPECT_FALSE(input().loadScriptText(c.text, "bad.txt"));
        std::string expected = "bad.txt, ";
        expected += c.message;
        EXPECT_TRUE(logs.contains(LogLevel::Error, expected)) << (logs.lines().empty() ? "" : logs.lines().back().text);
    }
    // Exactly one event also means that readable lines before a bad one were not kept, such as the
    // key_down w of the first case: a script is taken whole or not at all.
    EXPECT_EQ(input().pendingScriptEvents(), 1u); // the good script stays
}

TEST_F(InputTest, EveryKeyNameOfTheGameIsTaken) {
    // The names include spaces, plus and minus signs and a letter outside ASCII, each of which the
    // line reader has to take as part of the name.
    const std::string keys[] = {"w", "x", "1", "return", "keypad +", "keypad -", "keypad enter", "left shift",
                                "backspace", "tab", "space", "escape", "f1", "f11", "up", "left", "ä"};
    std::string text;
    // Both events are written for each key, so the name is checked for pressing and for releasing.
    for (const std::string& k : keys) text += "1 key_down " + k + "\n2 key_up " + k + "\n";
    EXPECT_TRUE(input().loadScriptText(text, "keys.txt")) << (logs.lines().empty() ? "" : logs.lines().back().text);
}

TEST_F(InputTest, AnOverlongScriptLineIsRefusedWithoutQuotingIt) {
    // One word of a million characters: the message names the line and stays short.
    for (const std::string& line : {"1 key_down " + std::string(1000000, 'q'), std::string(1000000, '7') + " wheel 1"}) {
        logs.clear();
        // The good line in front makes the reported number 2, and the two long lines put the
        // overlong word once in the key name and once in the time.
        EXPECT_FALSE(input().loadScriptText("0 key_down w\n" + line + "\n", "long.txt"));
        ASSERT_EQ(logs.lines().size(), 1u);
        // The whole text is compared, not a part of it, so a message that quoted even some of the
        // line would fail.
        EXPECT_EQ(logs.lines()[0].text, "long.txt, line 2: the line is longer than 1000 characters");
    }
}

TEST_F(InputTest, AScriptThatIsNoPlainFileIsRefused) {
    const std::string folder = testing::TempDir();
    // Reading /dev/zero never reaches an end, so the kind of file has to be checked before its
    // content is read.
    for (const std::string& path : {folder, std::string("/dev/zero")}) {
        SCOPED_TRACE(path);
        logs.clear();
        EXPECT_FALSE(input().loadScript(path));
        EXPECT_TRUE(logs.contains(LogLevel::Error, path + ": the input script is not a plain file."));
    }
}

TEST_F(InputTest, BadConfigurationIsRefusedNamingTheField) {
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"{", "cfg.json: the file: it is not valid JSON"},
        {R"({"axes": [{"name": "X", "speed": 1}]})", "cfg.json: /axes/0/speed: 'speed' is not a field"},
        {R"({"axes": [{"name": "X", "analog": "pad"}]})", "cfg.json: /axes/0/analog: 'pad' is not"},
        {R"({"axes": [{"name": "X", "gravity": -1}]})", "cfg.json: /axes/0/gravity: a number of 0 or more"},
        {R"({"axes": [{"positive": ["a"]}]})", "cfg.json: /axes/0: the entry has no \"name\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        logs.clear();
        EXPECT_FALSE(input().loadConfigText(c.text, "cfg.json"));
        EXPECT_TRUE(logs.contains(LogLevel::Error, c.message)) << (logs.lines().empty() ? "" : logs.lines().back().text);
    }
    // The refused texts define only an axis X or nothing, so Fire1 can come only from the
    // configuration loaded before them.
    EXPECT_TRUE(input().hasAxis("Fire1")); // the content's configuration stays
}

TEST_F(InputTest, ContentConfigurationHasEveryNamedAxisAndButton) {
    for (const char* name : {"Horizontal", "Vertical", "Horizontal2", "Vertical2", "L_Trigger", "R_Trigger",
                             "Mouse ScrollWheel", "Fire1", "Fire2", "Fire3", "Jump", "L_Button", "R_Button"})
        EXPECT_TRUE(input().hasAxis(name)) << name;
    // Asking for an unknown name logs an error, so a zero count covers both the loading of the
    // configuration and the questions above.
    EXPECT_EQ(logs.count(LogLevel::Warning) + logs.count(LogLevel::Error), 0);
}

TEST_F(InputTest, UnknownNameReadsZeroWithOneError) {
    frames(2);
    EXPECT_EQ(input().getAxis("Throttle"), 0.0f);
    EXPECT_FALSE(input().getButton("Throttle"));
    // The name was read twice, as an axis and as a button, yet is reported once; game code that
    // asks in every frame would otherwise flood the log.
    EXPECT_EQ(logs.count(LogLevel::Error, "no axis or button named 'Throttle'"), 1);
}

TEST(InputCommandLine, BadScriptStopsTheRunWithTheLineNumber) {
    const std::string file = testing::TempDir() + "bad_input_script.txt";
    // The temporary stream closes at the end of this statement, so the script is completely on
    // disk before the program opens it.
    std::ofstream(file) << "0 key_down w\n0.5 key_dwn w\n";
    const std::string out = testing::TempDir() + "bad_input_script.log";
    std::string cmd = TANKS_EXE;
    cmd += " --headless --frames 3 --data-dir " + testing::TempDir();
    // Both output streams go to one file, so the message is found whichever of them it was written
    // to.
    cmd += " --input-script " + file + " > " + out + " 2>&1";
    const int status = std::system(cmd.c_str());
    // std::system() returns a wait status, not the exit code. WEXITSTATUS has a meaning only if
    // the process ended by itself, so that is asserted first.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    std::ifstream in(out);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("line 2: 'key_dwn' is not an input event"), std::string::npos) << text;
}

} // namespace
} // namespace platform
