#pragma once
// A sound clip read from a WAV file of the content folder: 16-bit samples, mono or stereo.

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct AudioClip {
    std::string path;      // resource path inside the content folder
    int sampleRate = 0;    // samples per second per channel
    int channels = 1;
    std::vector<int16_t> samples; // interleaved
    unsigned buffer = 0;   // the sound device's buffer, 0 until uploaded

    /// Seconds of sound at pitch 1.
    float length() const {
        return sampleRate > 0 && channels > 0
                   ? static_cast<float>(samples.size() / static_cast<size_t>(channels)) / static_cast<float>(sampleRate)
                   : 0.0f;
    }
};

} // namespace platform
