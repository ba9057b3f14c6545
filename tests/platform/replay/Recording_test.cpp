// The recording file: what a run writes reads back the same, and a file of another version, a damaged
// one or one cut short is refused with the file and the line.

#include "platform/replay/Recording.h"
#include "support/RecordingText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

namespace {

using platform::Recording;

// Sets up the run that several tests below share. DamagedFilesAreRefusedWithTheFileAndTheLine
// searches the written text for pieces of these values, such as "seed 42" or "o 0 00000007 Sun",
// so a value changed here has to be changed in those patterns too.
Recording sample() {
    Recording r;
    r.build = "0.1.0";
    r.scene = "Test Field";
    r.seed = 42;
    r.autoplay = true;
    using K = platform::KeyValueStore::Entry::Kind;
    // The entries strain the escaping and the number format: a key with spaces and a percent sign,
    // a NaN, a text with a newline in it and an empty text.
    r.store = {{"coins", K::Int, 120, 0.0f, ""},
               {"key with spaces%", K::Float, 0, 0.25f, ""},
               {"not a number", K::Float, 0, std::nanf(""), ""},
               {"name", K::Text, 0, 0.0f, "two\nlines and 100%"},
               {"empty", K::Text, 0, 0.0f, ""}};
    for (int i = 0; i < 130; ++i) {
        std::vector<std::string> input;
        if (i == 0) input = {"e screen 1280 720"};
        if (i == 3) input = {"w down FIRE", "e key_down left shift", "e pointer 12.5 700"};
        // 1/60 s has no exact value in whole microseconds, while 0.016667 s is meant as 16667 of
        // them. Using both, with the change at frame 100, makes the bit-exact comparison of frame
        // times cover either kind.
        r.addFrame(i < 100 ? 1.0 / 60.0 : 0.016667, std::move(input));
        if (i == 59 || i == 119) {
            platform::StateHash h;
            // The total needs more than 32 bits, so a reader or writer that narrowed it would fail
            // the comparison in the round trip.
            h.total = 0x0123456789abcdefull + static_cast<uint64_t>(i);
            // Between the two checks "Sun" keeps hash 7, "Tank 1" goes from 59 to 119 and
            // "Bullet_AP" is new: an unchanged, a changed and an added object.
            h.roots = {{"Sun", 7}, {"Tank 1", static_cast<uint32_t>(i)}};
            if (i == 119) h.roots.push_back({"Bullet_AP", 9});
            // A check names the count of frames run so far, not an index: after the frame with i
            // == 59 it says 60, which is the "h 60" that a damaged case below turns into 61.
            r.checks.push_back({i + 1, h});
        }
    }
    return r;
}

// Fixes the file name that the tests expect in error messages. Passing false for checksum lets a
// hand-written text get as far as the checks of its single lines.
std::optional<Recording> parse(const std::string& text, std::string& error, bool checksum = true) {
    return platform::parseRecording(text, "run.rec", error, checksum);
}

using testing_support::resealed;

TEST(Recording, WhatIsWrittenReadsBackTheSame) {
    const Recording r = sample();
    const std::string text = platform::recordingText(r);
    std::string error;
    const auto back = parse(text, error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(back->build, "0.1.0");
    EXPECT_EQ(back->scene, "Test Field");
    EXPECT_EQ(back->seed, 42u);
    EXPECT_TRUE(back->autoplay);
    EXPECT_EQ(back->version, Recording::kVersion);
    ASSERT_EQ(back->store.size(), r.store.size());
    EXPECT_EQ(back->store[0].value, 120);
    EXPECT_EQ(back->store[1].key, "key with spaces%");
    EXPECT_EQ(back->store[1].real, 0.25f);
    EXPECT_TRUE(std::isnan(back->store[2].real));
    EXPECT_EQ(back->store[3].text, "two\nlines and 100%");
    EXPECT_EQ(back->store[4].text, "");
    EXPECT_EQ(back->frameCount(), 130);
    // Spreads the runs out to one time per frame, so the comparison does not depend on how equal
    // frames were grouped.
    auto frameTimes = [](const Recording& rec) {
        std::vector<double> dts;
        for (const auto& run : rec.runs) dts.insert(dts.end(), static_cast<size_t>(run.count), run.dt);
        return dts;
    };
    EXPECT_EQ(frameTimes(*back), frameTimes(r)); // to the bit
    ASSERT_EQ(back->checks.size(), 2u);
    EXPECT_EQ(back->checks[1].frame, 120);
    EXPECT_EQ(back->checks[1].state.total, r.checks[1].state.total);
    ASSERT_EQ(back->checks[1].state.roots.size(), 3u);
    EXPECT_EQ(back->checks[1].state.roots[0].name, "Sun"); // unchanged, so written once but kept
    EXPECT_EQ(back->checks[1].state.roots[1].hash, 119u);
    // The input comes back in its frame, in order.
    int64_t frame = 0;
    // Here frame is the index at which the current run starts. A frame with input has to start a
    // run of its own, so the run at 3 carries the three strings; frame 0 is let through because it
    // holds the screen event.
    for (const auto& run : back->runs) {
        if (frame == 3) {
            EXPECT_EQ(run.input, (std::vector<std::string>{"w down FIRE", "e key_down left shift", "e pointer 12.5 700"}));
        } else {
            EXPECT_TRUE(frame == 0 || run.input.empty()) << frame;
        }
        frame += run.count;
    }
    // Equal frames without input share a line; the file is the same when written again.
    EXPECT_LT(std::count(text.begin(), text.end(), '\n'), 40);
    EXPECT_EQ(platform::recordingText(*back), text);
}

TEST(Recording, AVersion1FileIsReadAsARunWithoutAutoplayAndHasNoAutoplayLine) {
    Recording r = sample();
    // Autoplay has to be off here: a version 1 file reads back with it off, and the last
    // comparison with recordingText(r) would differ if r still had it on.
    r.autoplay = false;
    std::string text = testing_support::asVersion1(platform::recordingText(r));
    std::string error;
    const auto old = parse(text, error);
    ASSERT_TRUE(old) << error;
    EXPECT_EQ(old->version, 1);
    EXPECT_FALSE(old->autoplay);
    EXPECT_EQ(old->frameCount(), r.frameCount());
    // Written again, it is a file of this build's version that says so.
    EXPECT_EQ(platform::recordingText(*old), platform::recordingText(r));

    text.insert(text.find("seed 42\n") + 8, "autoplay 1\n");
    EXPECT_FALSE(parse(resealed(text), error));
    EXPECT_NE(error.find("line 5: 'autoplay' is not a line of a recording"), std::string::npos) << error;
}

TEST(Recording, ATenMinuteWindowedBattleIsWellUnderAMegabyte) {
    // 60 frames a second of jittering frame times, a few input events a second and a check a second
    // over 40 objects of which half move.
    Recording r;
    r.build = "0.1.0";
    r.scene = "Test Field";
    platform::StateHash h;
    for (int i = 0; i < 40; ++i) h.roots.push_back({"Object_" + std::to_string(i), 0});
    for (int i = 0; i < 600 * 60; ++i) {
        std::vector<std::string> input;
        if (i % 20 == 0) input = {"e pointer 640.5 360.25", "e key_down w"};
        // The times run from 16600 to 16739 microseconds: frame 0 gets 16600, frame 1 gets 16679
        // and frame 2 gets 16618. As 7919 and 140 share no factor, neighbouring frames always
        // differ, so no two of them can share a line and the file gets no help from grouping.
        r.addFrame((16600 + (i * 7919) % 140) * Recording::kMicro, std::move(input));
        if (i % 60 == 59) {
            // Only the first 20 hashes change from one check to the next; the other 20 stay 0, so
            // the size also depends on unchanged objects being left out.
            for (size_t k = 0; k < 20; ++k) h.roots[k].hash = static_cast<uint32_t>(i * 31 + k);
            h.total = static_cast<uint64_t>(i);
            r.checks.push_back({r.frameCount(), h});
        }
    }
    const size_t bytes = platform::recordingText(r).size();
    // The limit is 716,800 bytes for 36,000 frames, or just under 20 bytes a frame with input and
    // checks included.
    EXPECT_LT(bytes, 700u * 1024u) << bytes;
}

TEST(Recording, DamagedFilesAreRefusedWithTheFileAndTheLine) {
    const std::string good = platform::recordingText(sample());
    // Changes the first match only and reseals the text, so that the error comes from the altered
    // line and not from the checksum. A pattern that is no longer in the text is reported by name,
    // and the replace call then throws for the position npos.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string t = good;
        const size_t at = t.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return resealed(t.replace(at, from.size(), to));
    };
    // Each case pairs a text with a part of the message it must give. Texts built without
    // replaced() keep their old checksum: the wrong versions must therefore be refused before the
    // checksum is compared, while "seed 42" turned into "seed 72" must be caught by the checksum
    // itself.
    struct Case {
        std::string text;
        std::string says;
    } cases[] = {
        {"", "empty"},
        {"hello\n", "line 1: this is not a recording"},
        {"tanks-recording 3\n" + good.substr(good.find('\n') + 1), "of version 3; this build reads versions 1 to 2"},
        {"tanks-recording 0\n" + good.substr(good.find('\n') + 1), "of version 0"},
        {good.substr(0, good.size() / 2), "cut short"},
        {good.substr(0, good.rfind("end ")), "no end line"},
        {good + "f 16667\n", "more after the end line"},
        {[&] { std::string t = good; t[t.find("seed 42") + 5] = '7'; return t; }(), "checksum does not match"},
        {replaced("seed 42", "seed forty-two"), "seed is not a whole number"},
        {replaced("e key_down left shift", "e key_down"), "key_down has missing or unreadable values"},
        {replaced("e key_down left shift", "e jump high"), "'jump' is not an input event"},
        {replaced("w down FIRE", "w press FIRE"), "not an on-screen control change"},
        {replaced("e screen 1280 720", "e screen 0 720"), "screen needs a width and a height"},
        {replaced("h 60 ", "h 61 "), "not of the frame before it"},
        {replaced(" 2\no 0 00000007 Sun", " 999999999\no 0 00000007 Sun"), "beyond what the file holds"},
        {replaced("o 0 00000007 Sun\n", ""), "has no hash"},
        {replaced("o 1 ", "o 5 "), "beyond the count of objects"},
        {replaced("store i coins 120", "store q coins 120"), "type i, f or s"},
        {replaced("build 0.1.0\n", "build 0.1.0\nbuild 0.2\n"), "a second build line"},
        {replaced("autoplay 1", "autoplay yes"), "autoplay is 0 or 1"},
        {replaced("autoplay 1\n", "autoplay 1\nautoplay 0\n"), "a second autoplay line"},
        {replaced("e screen 1280 720\n", "e screen 1280 720\nautoplay 1\n"), "belongs before the first frame"},
        {replaced("e screen 1280 720\n", "e screen 1280 720\nstore i late 1\n"), "belongs before the first frame"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(parse(c.text, error)) << c.says;
        EXPECT_NE(error.find("run.rec"), std::string::npos) << error;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
    // Frame times and counts beyond what a run can have.
    for (const char* line : {"f 0", "f -5", "f 3600000001", "f nan", "f 16667*0", "f 16667*x", "f 0x1p+20"}) {
        std::string error;
        const std::string text = "tanks-recording 2\nbuild b\nscene s\nseed 1\n" + std::string(line) + "\nend 1 0\n";
        EXPECT_FALSE(parse(text, error, false)) << line;
        EXPECT_NE(error.find("line 5"), std::string::npos) << error;
    }
}

TEST(Recording, LoadingNamesTheFileThatIsMissingOrRefused) {
    // The process id keeps test processes that run at the same time out of each other's folder.
    const auto dir = std::filesystem::temp_directory_path() / ("tanks-recording-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::string error;
    EXPECT_FALSE(platform::loadRecording(dir / "absent.rec", error));
    EXPECT_NE(error.find("absent.rec"), std::string::npos) << error;
    // On Linux a folder can often be opened for reading and fails only at the first read, so a
    // successful open is not enough to go by.
    EXPECT_FALSE(platform::loadRecording(dir, error)); // a folder
    // The unnamed stream is closed at the end of this statement, so the bytes are in the file
    // before it is loaded.
    std::ofstream(dir / "junk.rec") << "PK\x03\x04 not a recording\n";
    EXPECT_FALSE(platform::loadRecording(dir / "junk.rec", error));
    EXPECT_NE(error.find("junk.rec, line 1"), std::string::npos) << error;
    ASSERT_TRUE(platform::saveRecording(sample(), dir / "good.rec", error)) << error;
    EXPECT_TRUE(platform::loadRecording(dir / "good.rec", error)) << error;
    // The parent folder is missing, and saving must report that instead of creating it.
    EXPECT_FALSE(platform::saveRecording(sample(), dir / "no such folder" / "x.rec", error));
    EXPECT_NE(error.find("x.rec"), std::string::npos) << error;
    std::filesystem::remove_all(dir);
}

} // namespace
