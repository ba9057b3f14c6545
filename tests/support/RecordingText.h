#pragma once
// Edits of a recording's text for tests: the end line's checksum written again over a body changed
// on purpose, and the same run as a file of the first version (which had no autoplay line).

#include <cstdint>
#include <cstdio>
#include <string>

namespace testing_support {

inline std::string resealed(std::string text) {
    const size_t end = text.rfind("end ");
    const std::string body = text.substr(0, end);
    std::string frames = text.substr(end + 4);
    frames = frames.substr(0, frames.find(' '));
    uint64_t h = 1469598103934665603ull;
    for (char c : body) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    char sum[20];
    std::snprintf(sum, sizeof sum, "%016llx", static_cast<unsigned long long>(h));
    return body + "end " + frames + " " + sum + "\n";
}

inline std::string asVersion1(std::string text) {
    text.replace(0, text.find('\n'), "tanks-recording 1");
    const size_t autoplay = text.find("\nautoplay ");
    if (autoplay != std::string::npos) text.erase(autoplay + 1, text.find('\n', autoplay + 1) - autoplay);
    return resealed(text);
}

} // namespace testing_support
