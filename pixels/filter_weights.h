// Resampling weights of the linear and triangle filters along one axis.
#pragma once

#include <cstdint>
#include <vector>

// Destination index i samples source indices First and Second with these weights.
struct LinearWeight {
    std::uint32_t first;
    std::uint32_t second;
    float firstWeight;
    float secondWeight;
};

// n destination samples from m source samples (both at least 1). Edges wrap around, or
// clamp when `wrap` is false. Throws std::bad_alloc when out of memory.
std::vector<LinearWeight> BuildLinearWeights(std::uint32_t n, std::uint32_t m, bool wrap);

struct WeightedIndex {
    std::uint32_t index;  // destination index
    float weight;
};

// For one source index, the destination indices its tent reaches, in order.
using WeightList = std::vector<WeightedIndex>;

// One list per source index of m, spreading onto n destination indices (both at least 1).
// Returns false when out of memory.
bool BuildTriangleWeights(std::uint32_t m, std::uint32_t n, bool wrap, std::vector<WeightList>& lists);
