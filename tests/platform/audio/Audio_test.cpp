#include "platform/audio/Audio.h"

#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioListener.h"
#include "platform/audio/AudioSource.h"
#include "support/HeadlessFixture.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace platform {
namespace {

class AudioTest : public testing_support::HeadlessFixture {
protected:
    AudioSource& source(const std::string& clip, bool playOnAwake = false) {
        auto* s = scene().createObject("Speaker").addComponent<AudioSource>();
        s->Clip = clip;
        s->Play_On_Awake = playOnAwake;
        return *s;
    }
    /// Frames of `dt` until the source stops; -1 when it still plays after `limit` frames.
    int framesUntilSilent(AudioSource& s, double dt, int limit = 1000) {
        for (int i = 1; i <= limit; ++i) {
            engine.frame(dt);
            if (!s.isPlaying()) return i;
        }
        return -1;
    }
};

TEST_F(AudioTest, ClipsOfTheGameLoadWithTheirLengths) {
    Audio& audio = *engine.service<Audio>();
    EXPECT_FALSE(audio.hasDevice()); // headless runs open no device
    struct Case {
        const char* path;
        float seconds;
    };
    for (const Case& c : {Case{"sounds/engine_loop.wav", 1.0f}, Case{"sounds/motor_whine.wav", 1.0f},
                          Case{"sounds/cannon_shot.wav", 1.2f}, Case{"sounds/explosion.wav", 2.5f},
                          Case{"sounds/ricochet.wav", 0.6f}, Case{"sounds/impact.wav", 0.4f}}) {
        auto clip = audio.clip(c.path);
        ASSERT_TRUE(clip) << c.path;
        EXPECT_NEAR(clip->length(), c.seconds, 1e-3f) << c.path;
        EXPECT_EQ(clip->sampleRate, 22050);
    }
    EXPECT_EQ(logs.count(LogLevel::Error), 0);
}

TEST_F(AudioTest, SourcePlaysForClipLengthOverPitch) {
    // Cannon shot, 1.2 s: at 0.1 s a frame it stops in the frame whose run time reaches start + 1.2 / pitch.
    struct Case {
        float pitch;
        int frames;
    };
    for (const Case& c : {Case{1.0f, 12}, Case{2.0f, 6}, Case{0.5f, 24}}) {
        SCOPED_TRACE(c.pitch);
        AudioSource& s = source("sounds/cannon_shot.wav");
        frames(1);
        s.setPitch(c.pitch);
        s.play();
        EXPECT_TRUE(s.isPlaying());
        EXPECT_EQ(framesUntilSilent(s, 0.1), c.frames);
    }
}

TEST_F(AudioTest, PitchChangedWhilePlayingChangesTheRestOnly) {
    AudioSource& s = source("sounds/cannon_shot.wav");
    frames(1);
    s.play();
    frames(6, 0.1); // 0.6 s of the clip played
    EXPECT_NEAR(s.playTime(), 0.6f, 1e-5f);
    s.setPitch(2.0f); // the remaining 0.6 s take 0.3 s
    EXPECT_EQ(framesUntilSilent(s, 0.1), 3);
}

TEST_F(AudioTest, DelayedPlayWaitsThenPlaysTheWholeClip) {
    AudioSource& s = source("sounds/impact.wav"); // 0.4 s
    frames(1);
    s.playDelayed(0.5f);
    EXPECT_TRUE(s.isPlaying()); // waiting counts as playing, so effects are not removed before they sound
    frames(4, 0.1);
    EXPECT_TRUE(s.isPlaying());
    EXPECT_EQ(s.playTime(), 0.0f);
    // The delay ends in the 5th frame, then 0.4 s of clip: silent in the 9th.
    EXPECT_EQ(framesUntilSilent(s, 0.1), 5);
}

TEST_F(AudioTest, LoopKeepsPlayingUntilStopped) {
    AudioSource& s = source("sounds/engine_loop.wav");
    s.Loop = true;
    frames(1);
    s.play();
    frames(25, 0.1);
    EXPECT_TRUE(s.isPlaying());
    EXPECT_NEAR(s.playTime(), 0.5f, 1e-4f);
    s.stop();
    EXPECT_FALSE(s.isPlaying());
    s.play();
    scene().remove(s.gameObject());
    frames(2);
    // Removal stops it and leaves the service without the source (the sanitizers see any stale pointer).
    frames(2);
}

TEST_F(AudioTest, PlayOnAwakeStartsAtStartUnlessTurnedOffInAwake) {
    // The effects' pattern: a component on the same object switches the automatic play off at creation.
    struct Mute : Component {
        void awake() override { gameObject().getComponent<AudioSource>()->Play_On_Awake = false; }
    };
    ASSERT_TRUE(loadSceneText(R"({"objects": [
        {"name": "Loud", "components": [{"type": "AudioSource", "Clip": "sounds/ricochet.wav"}]},
        {"name": "Quiet", "components": [{"type": "AudioSource", "Clip": "sounds/ricochet.wav"}]}]})"));
    scene().find("Quiet")->addComponent<Mute>();
    frames(1);
    EXPECT_TRUE(scene().find("Loud")->getComponent<AudioSource>()->isPlaying());
    EXPECT_FALSE(scene().find("Quiet")->getComponent<AudioSource>()->isPlaying());
}

TEST_F(AudioTest, MissingClipIsReportedOnceAndPlaysNothing) {
    AudioSource& a = source("sounds/none.wav");
    AudioSource& b = source("sounds/none.wav");
    frames(1);
    a.play();
    b.playDelayed(1.0f);
    EXPECT_FALSE(a.isPlaying());
    EXPECT_FALSE(b.isPlaying());
    EXPECT_EQ(logs.count(LogLevel::Error, "The sound clip 'sounds/none.wav' cannot be read"), 1);
    EXPECT_EQ(a.clipLength(), 0.0f);
}

// A source switched between clips, a missing one and none plays what it holds now, whichever it held.
TEST_F(AudioTest, SwitchedClipIsTheOneThatPlays) {
    AudioSource& s = source("sounds/cannon_shot.wav");
    frames(1);
    struct Step {
        const char* clip;
        float seconds;
    };
    for (const Step& step : {Step{"sounds/impact.wav", 0.4f}, Step{"sounds/none.wav", 0.0f}, Step{"sounds/none.wav", 0.0f},
                             Step{"sounds/impact.wav", 0.4f}, Step{"", 0.0f}, Step{"sounds/cannon_shot.wav", 1.2f}}) {
        s.setClip(step.clip);
        EXPECT_NEAR(s.clipLength(), step.seconds, 1e-3f) << step.clip;
        s.play();
        EXPECT_EQ(s.isPlaying(), step.seconds > 0) << step.clip;
    }
    EXPECT_EQ(logs.count(LogLevel::Error, "The sound clip 'sounds/none.wav' cannot be read"), 1);
}

TEST_F(AudioTest, ClipPathMayNotLeaveTheContentFolder) {
    EXPECT_FALSE(engine.service<Audio>()->clip("../CMakeLists.txt"));
    EXPECT_TRUE(logs.contains(LogLevel::Error, "leaves the content folder"));
}

// The same timing through OpenAL's null device, as a CI machine without a sound card has it.
TEST(AudioDevice, NullDeviceKeepsTheSameTiming) {
    ::setenv("ALSOFT_DRIVERS", "null", 1);
    LogCapture logs;
    EngineOptions o;
    o.headless = false;
    o.contentDir = TANKS_SOURCE_DIR "/content";
    Engine engine(o);
    Audio& audio = *engine.service<Audio>();
    ASSERT_TRUE(audio.hasDevice()) << "OpenAL's null device did not open";
    engine.newEmptyScene("Device");
    auto& listenerObject = engine.scene()->createObject("Ears");
    listenerObject.addComponent<AudioListener>();
    auto* s = engine.scene()->createObject("Gun").addComponent<AudioSource>();
    s->Clip = "sounds/cannon_shot.wav";
    s->Play_On_Awake = false;
    s->Spatial = true;
    s->transform().setPosition({3, 0, 10});
    engine.frame(0.1);
    s->play();
    int frames = 0;
    while (s->isPlaying() && frames < 100) {
        engine.frame(0.1);
        ++frames;
    }
    EXPECT_EQ(frames, 12);
    EXPECT_EQ(logs.count(LogLevel::Warning) + logs.count(LogLevel::Error), 0);
}

// A machine without a sound card: the game's one warning on the console, the libraries' own lines in
// the log file only. The run opens a window (off screen), as only windowed runs open a device.
TEST(AudioDevice, NoSoundCardShowsOnlyTheGamesWarning) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(testing::TempDir()) / ("tanks-nosound-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::string cmd = "env -u ALSOFT_LOGLEVEL ALSOFT_DRIVERS=alsa ALSA_CARD=tanks_no_such_card "
                      "SDL_VIDEODRIVER=\"${SDL_VIDEODRIVER:-offscreen}\" ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\" ";
    cmd += std::string(TANKS_EXE) + " --scene Sample --frames 2 --data-dir " + dir.string() + " --log-file " +
           (dir / "run.log").string() + " > " + (dir / "console.txt").string() + " 2>&1";
    const int status = std::system(cmd.c_str());
    auto slurp = [](const fs::path& p) {
        std::ifstream in(p);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    const std::string console = slurp(dir / "console.txt");
    const std::string logFile = slurp(dir / "run.log");
    fs::remove_all(dir);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << console;
    if (console.find("No window can be opened") != std::string::npos) GTEST_SKIP() << "no window here: " << console;
    if (console.find("No sound device") == std::string::npos) GTEST_SKIP() << "a sound device opened here";
    std::istringstream lines(console);
    std::string line;
    while (std::getline(lines, line)) EXPECT_EQ(line.rfind("[", 0), 0u) << "a line not of the game's: " << line;
    EXPECT_NE(console.find("[warning] No sound device can be opened; the game goes on without sound."),
              std::string::npos);
    EXPECT_NE(logFile.find("ALSA: "), std::string::npos) << logFile;
}

} // namespace
} // namespace platform
