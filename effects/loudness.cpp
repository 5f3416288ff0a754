/*
 * Reduces a frame of bytes to one level; null data counts as silence.
 */
#include "effects/loudness.h"

#include <cmath>
#include <cstdint>

INT LoudnessLevel(const BYTE* data, INT length) {
    std::uint64_t sum = 0;
    if (data != nullptr) {
        for (INT i = 0; i < length; ++i) {
            sum += static_cast<std::uint64_t>(data[i]) * data[i];
        }
    }
    // Bytes 30 and 40 sum to 2500, root 50, giving 4 + 10 = 14.
    return SilentLevel + static_cast<INT>(0.2 * std::sqrt(static_cast<double>(sum)));
}
