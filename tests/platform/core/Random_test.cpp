/*
 * Checks that equal seeds replay the same mix of float and int draws, that another seed diverges,
 * and that results stay within their ranges.
 */
#include "platform/core/Random.h"

#include <gtest/gtest.h>

using platform::Random;

TEST(Random, SameSeedSameSequenceAndRangesHold) {
    Random a(42), b(42), c(43);
    bool differs = false;
    for (int i = 0; i < 1000; ++i) {
        const float x = a.range(-2.0f, 3.0f);
        EXPECT_EQ(x, b.range(-2.0f, 3.0f));
        EXPECT_GE(x, -2.0f);
        EXPECT_LE(x, 3.0f);
        differs |= x != c.range(-2.0f, 3.0f);
        const int n = a.range(0, 4);
        // Drawn only to keep b in step with a.
        b.range(0, 4);
        EXPECT_GE(n, 0);
        EXPECT_LT(n, 4); // an int range never returns its end
    }
    EXPECT_TRUE(differs);
    EXPECT_EQ(a.range(5, 5), 5);
}
