#pragma once
// Seeded randomness. The same seed gives the same sequence on every machine, so a headless run with a
// fixed frame time repeats exactly.

#include <cstdint>

namespace platform {

class Random {
public:
    explicit Random(uint64_t seed = 1) { setSeed(seed); }
    void setSeed(uint64_t seed);
    uint64_t next();
    /// Uniform in [0, 1]; either end may come out.
    float value();
    /// Uniform in [a, b]; either end may come out.
    float range(float a, float b);
    /// Uniform in [a, b); never b (a when b <= a).
    int range(int a, int b);

private:
    uint64_t s_[4]{};
};

} // namespace platform
