#pragma once

#include "platform/core/Math.h"

#include <string>

namespace Morvane::Drokka {

/// One queued scenario message: what it says, in which colour, and how long it holds between its
/// fade-in and fade-out.
struct TextProp {
    std::string textString;
    platform::Color textColor{1, 1, 1, 1};
    float displayTime = 0.0f; // [Units: s]
};

} // namespace Morvane::Drokka
