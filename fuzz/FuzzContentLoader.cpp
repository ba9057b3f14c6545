// Feeds arbitrary bytes to the scene and template loader, and builds whatever it accepts.

#include "platform/content/ContentLibrary.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/Scene.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static platform::Engine* engine = [] {
        platform::log::setConsole(false);
        return new platform::Engine();
    }();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // The first byte picks scene or template, so both grammars are reached.
    const bool isTemplate = size > 0 && (data[0] & 1) != 0;
    platform::ContentError error;
    auto parsed = platform::ContentLibrary::parseText(text, "fuzz.json", isTemplate, error);
    if (!parsed) return 0;
    platform::Scene& scene = engine->newEmptyScene("Fuzz");
    if (isTemplate) engine->content().instantiate(scene, *parsed, {0, 0, 0}, platform::identityQuat());
    else engine->content().buildScene(scene, *parsed);
    engine->frame(1.0 / 60.0);
    (void)platform::ContentLibrary::dumpState(scene);
    return 0;
}
