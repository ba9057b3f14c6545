#include "platform/content/JsonDepth.h"

namespace platform {

std::optional<size_t> jsonTooDeepAt(std::string_view text, int maxDepth) {
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') ++i; // the escaped character cannot end the string
            else if (c == '"') inString = false;
            continue;
        }
        switch (c) {
        case '"': inString = true; break;
        case '[':
        case '{':
            if (++depth > maxDepth) return i;
            break;
        case ']':
        case '}':
            // Unbalanced closers are the parser's to refuse; they never lower the count below zero.
            if (depth > 0) --depth;
            break;
        default: break;
        }
    }
    return std::nullopt;
}

} // namespace platform
