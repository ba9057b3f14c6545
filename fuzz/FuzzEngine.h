#pragma once
// The headless engine the input and recording fuzzers share: the game's own content (its input
// configuration above all), an empty scene, a quiet log. Made once and kept for the process.

#include "platform/core/Engine.h"
#include "platform/core/Log.h"

inline platform::Engine& fuzzEngine() {
    static platform::Engine* engine = [] {
        platform::log::setConsole(false);
        platform::EngineOptions o;
        o.headless = true;
        o.contentDir = TANKS_CONTENT_DIR;
        auto* e = new platform::Engine(o);
        e->newEmptyScene("Fuzz");
        return e;
    }();
    return *engine;
}
