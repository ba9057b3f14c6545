// Feeds arbitrary bytes to the input configuration reader (content/input.json) and, when it is taken,
// reads every axis it names through a frame with keys, buttons and controller parts held.

#include "FuzzEngine.h"
#include "platform/input/Input.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    platform::Engine* engine = &fuzzEngine();
    auto* input = engine->service<platform::Input>();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (!input->loadConfigText(text, "fuzz.json")) return 0;
    std::string error;
    for (const char* line : {"e key_down w", "e mouse_down 0", "e pad_axis 0.7 leftx", "e pad_down a", "e wheel 2"})
        input->replayLine(line, error);
    input->setReplaying(true);
    engine->frame(1.0 / 60.0);
    input->setReplaying(false);
    const auto root = nlohmann::json::parse(text, nullptr, false);
    if (root.is_object() && root.contains("axes") && root["axes"].is_array())
        for (const auto& axis : root["axes"])
            if (axis.is_object() && axis.contains("name") && axis["name"].is_string()) {
                const std::string name = axis["name"];
                (void)input->getAxis(name);
                (void)input->getAxisRaw(name);
                (void)input->getButtonDown(name);
            }
    return 0;
}
