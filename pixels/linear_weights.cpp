#include <cmath>

#include "pixels/filter_weights.h"

// Destination pixel i samples position i x scale - 0.5 with source pixel k centred at k.
std::vector<LinearWeight> BuildLinearWeights(std::uint32_t n, std::uint32_t m, bool wrap) {
    std::vector<LinearWeight> weights(n);
    const float scale = static_cast<float>(m) / static_cast<float>(n);
    const std::int64_t last = std::int64_t{m} - 1;
    for (std::uint32_t i = 0; i < n; ++i) {
        const float x = static_cast<float>(i) * scale - 0.5f;
        const float f = std::floor(x);
        std::int64_t first = static_cast<std::int64_t>(f);
        std::int64_t second = first + 1;
        if (first < 0) {
            first = wrap ? last : 0;
        }
        if (second > last) {
            second = wrap ? 0 : last;
        }
        // Rounding of i x scale can never carry a sample beyond the source; guard it anyway.
        first = first > last ? last : first;
        const float firstWeight = 1.0f - (x - f);
        weights[i] = LinearWeight{static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(second), firstWeight,
                                  1.0f - firstWeight};
    }
    return weights;
}
