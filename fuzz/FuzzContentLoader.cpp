// Feeds arbitrary bytes to the scene and template loader, and builds whatever it accepts. The loader
// reads templates from fuzz/content, so that instances, overrides and resource paths are reached too.

#include "platform/content/ContentLibrary.h"
#include "platform/content/JsonDepth.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/Scene.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

/// A file whose top level holds "template" is read as a template, any other as a scene, so that both
/// grammars are reached from seeds of either kind.
bool looksLikeTemplate(std::string_view text) {
    if (platform::jsonTooDeepAt(text)) return false; // the loader refuses it either way
    const auto root = nlohmann::json::parse(text, nullptr, false);
    return root.is_object() && root.contains("template");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static platform::Engine* engine = [] {
        platform::log::setConsole(false);
        platform::EngineOptions o;
        o.headless = true;
        o.contentDir = TANKS_FUZZ_CONTENT_DIR;
        return new platform::Engine(o);
    }();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const bool isTemplate = looksLikeTemplate(text);
    platform::ContentError error;
    auto parsed = platform::ContentLibrary::parseText(text, "fuzz.json", isTemplate, error, &engine->content());
    if (!parsed) return 0;
    platform::Scene& scene = engine->newEmptyScene("Fuzz");
    if (isTemplate) engine->content().instantiate(scene, *parsed, {0, 0, 0}, platform::identityQuat());
    else engine->content().buildScene(scene, *parsed);
    engine->frame(1.0 / 60.0);
    (void)platform::ContentLibrary::dumpState(scene);
    return 0;
}
