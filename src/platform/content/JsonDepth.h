#pragma once
// A nesting limit for JSON text from outside the program. The JSON library copies, compares and
// writes values recursively, so a value nested a hundred thousand levels deep would run out of stack;
// text past the limit is refused before it is parsed.

#include <cstddef>
#include <optional>
#include <string_view>

namespace platform {

/// Far deeper than any content file needs (objects nest at most 64 deep, two JSON levels each).
inline constexpr int kMaxJsonDepth = 256;

/// The byte offset of the first '[' or '{' that opens a level past `maxDepth`, or nothing when the
/// text stays within it. Brackets inside strings do not count.
std::optional<size_t> jsonTooDeepAt(std::string_view text, int maxDepth = kMaxJsonDepth);

} // namespace platform
