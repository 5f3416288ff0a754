// A small deterministic generator for the randomised comparisons (xorshift).
#pragma once

#include <cstdint>

namespace zq::raster {

struct TestRandom {
    explicit TestRandom(std::uint32_t seed = 2463534242u) : state(seed) {}
    std::uint32_t Next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    float Between(float low, float high) { return low + (high - low) * static_cast<float>(Next() >> 8) / 16777216.0f; }
    std::uint32_t state;
};

}  // namespace zq::raster
