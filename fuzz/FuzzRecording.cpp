// Feeds arbitrary bytes to the recording reader (--replay). The checksum is not asked for, or the
// fuzzer would never get past it. What the reader takes must write back to a file it takes again,
// checksum and all, and its input lines must replay into an engine.

#include "FuzzEngine.h"
#include "platform/input/Input.h"
#include "platform/replay/Recording.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    platform::Engine* engine = &fuzzEngine();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    const auto recording = platform::parseRecording(text, "fuzz.rec", error, false);
    if (!recording) return 0;
    const std::string again = platform::recordingText(*recording);
    const auto reread = platform::parseRecording(again, "again.rec", error, true);
    if (!reread || platform::recordingText(*reread) != again) std::abort(); // the writer and reader disagree
    auto* input = engine->service<platform::Input>();
    input->setReplaying(true);
    size_t frames = 0;
    for (const auto& run : recording->runs) {
        if (++frames > 8) break;
        for (const auto& line : run.input)
            if (!input->replayLine(line, error)) std::abort(); // the reader took a line the input refuses
        engine->frame(run.dt);
    }
    input->setReplaying(false);
    input->releaseAll(); // what one input holds must not pile up under the next ones
    return 0;
}
