// Feeds arbitrary bytes to the input script reader (--input-script) and runs what it accepts for a few
// frames, against the game's own input configuration so that named buttons and axes are reached.

#include "FuzzEngine.h"
#include "platform/input/Input.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    platform::Engine* engine = &fuzzEngine();
    auto* input = engine->service<platform::Input>();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (!input->loadScriptText(text, "fuzz.txt")) return 0;
    // Every event of the script, however late, is applied: the clock is not what is under test.
    for (int i = 0; i < 3 && input->pendingScriptEvents() > 0; ++i) engine->frame(i == 0 ? 1.0 / 60.0 : 1e9);
    (void)input->getAxis("Horizontal");
    (void)input->getButtonDown("Fire1");
    (void)input->touch(0);
    input->loadScriptText("", "empty.txt");
    input->releaseAll(); // what one input holds must not pile up under the next ones

    return 0;
}
