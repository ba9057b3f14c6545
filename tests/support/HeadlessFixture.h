#pragma once
// A headless engine with a fixed clock, for tests of frame-driven code.

#include "platform/content/ContentLibrary.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/Scene.h"
#include "platform/input/Input.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <string_view>

namespace testing_support {

class HeadlessFixture : public ::testing::Test {
protected:
    explicit HeadlessFixture(const char* contentDir = TANKS_SOURCE_DIR "/content") : engine(options(contentDir)) {
        platform::log::setConsoleMinimum(platform::LogLevel::Warning);
        engine.newEmptyScene("Test");
    }

    static platform::EngineOptions options(const char* contentDir = TANKS_SOURCE_DIR "/content") {
        platform::EngineOptions o;
        o.headless = true;
        o.contentDir = contentDir;
        return o;
    }

    platform::Scene& scene() { return *engine.scene(); }

    /// Runs frames of `dt` until `seconds` of real time have passed (at least one frame).
    void step(double seconds, double dt = 1.0 / 60.0) {
        int frames = static_cast<int>(seconds / dt + 0.5);
        if (frames < 1) frames = 1;
        for (int i = 0; i < frames; ++i) engine.frame(dt);
    }
    void frames(int n, double dt = 1.0 / 60.0) {
        for (int i = 0; i < n; ++i) engine.frame(dt);
    }

    /// Builds a scene from inline JSON; fails the test with the loader's message when it is refused.
    bool loadSceneText(std::string_view text) {
        platform::ContentError error;
        auto parsed = platform::ContentLibrary::parseText(text, "inline.json", false, error, &engine.content());
        if (!parsed) {
            ADD_FAILURE() << error.message();
            return false;
        }
        engine.newEmptyScene("Inline");
        engine.content().buildScene(scene(), *parsed);
        return true;
    }

    /// Feeds input events whose times count from now: "0 key_down w\n1 key_up w".
    void script(const std::string& relative) {
        const double now = engine.time().unscaledTime;
        std::istringstream in(relative);
        std::ostringstream out;
        double t;
        std::string rest;
        while (in >> t && std::getline(in, rest)) out << now + 0.001 + t << rest << "\n";
        ASSERT_TRUE(engine.service<platform::Input>()->loadScriptText(out.str(), "script.txt"));
    }

    platform::Engine engine;
    platform::LogCapture logs;
};

} // namespace testing_support
