#pragma once
// The battle's screen layer is laid out for a window 720 pixels high; its pieces grow and shrink with
// the window's height so that they are neither cramped at 1080 lines nor cut at 600.

#include "platform/core/WindowHooks.h"

#include <algorithm>

namespace Morvane::Drokka {

/// Window pixels per layout pixel now.
inline float hudScale() { return std::clamp(platform::screen().height / 720.0f, 0.75f, 2.0f); }

} // namespace Morvane::Drokka
