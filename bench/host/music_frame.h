// Data blocks that change from frame to frame as music would, for the benchmarks that feed the
// effects.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/win32.h"

// A travelling hill over a slope whose loudness swells and falls.
inline void FillMusicFrame(std::vector<BYTE>& data, std::uint32_t frame) {
    const std::uint32_t swell = 64 + (frame * 5) % 192;
    for (std::size_t i = 0; i < data.size(); ++i) {
        const auto hill = static_cast<std::uint32_t>((i * 7 + frame * 11) % 256);
        const std::uint32_t value = hill > 127 ? 255 - hill : hill;
        data[i] = static_cast<BYTE>(value * swell / 128 > 255 ? 255 : value * swell / 128);
    }
}
