// The nesting limit that keeps deep JSON away from the recursive parts of the JSON library.

#include "platform/content/JsonDepth.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace platform {
namespace {

TEST(JsonDepth, FindsTheFirstBracketPastTheLimit) {
    struct Case {
        std::string text;
        int limit;
        std::optional<size_t> at;
    };
    const Case cases[] = {
        {"{}", 1, std::nullopt},
        {"{\"a\": [1]}", 1, 6},
        {"[[]] [[]]", 2, std::nullopt},        // closers bring the count back down
        {"{\"a\": \"[[[[\"}", 1, std::nullopt}, // brackets in strings do not count
        {"[\"\\\"[[\", [[]]]", 2, 10},        // nor do they after an escaped quote
        {"]]]]][[", 1, 6},                     // stray closers never lower it below zero
        {std::string(100000, '[') + std::string(100000, ']'), 256, 256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        EXPECT_EQ(jsonTooDeepAt(c.text, c.limit), c.at);
    }
}

} // namespace
} // namespace platform
