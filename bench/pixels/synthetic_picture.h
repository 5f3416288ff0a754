// A picture made up for the benchmarks: smooth shapes, a hard-edged disc and a little grain,
// what a photograph offers a block coder; alpha falls from one corner to the other.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

inline std::vector<std::uint32_t> SyntheticPicture(unsigned width, unsigned height) {
    std::vector<std::uint32_t> words(std::size_t{width} * height);
    std::uint32_t noise = 12345;
    for (unsigned y = 0; y < height; ++y) {
        for (unsigned x = 0; x < width; ++x) {
            noise = noise * 1664525u + 1013904223u;
            const float fx = static_cast<float>(x) / static_cast<float>(width);
            const float fy = static_cast<float>(y) / static_cast<float>(height);
            const float grain = static_cast<float>(noise >> 28) - 8.0f;
            const float r = 128.0f + 100.0f * std::sin(6.0f * fx + 2.0f * fy) + grain;
            const float g = 110.0f + 90.0f * std::cos(5.0f * fy - 3.0f * fx) + grain;
            const float b = (fx - 0.5f) * (fx - 0.5f) + (fy - 0.4f) * (fy - 0.4f) < 0.06f ? 220.0f : 40.0f + 60.0f * fy;
            const float a = 255.0f - 200.0f * fx * fy;
            auto byte = [](float v) { return static_cast<std::uint32_t>(v < 0.0f ? 0.0f : v > 255.0f ? 255.0f : v); };
            words[std::size_t{y} * width + x] = byte(a) << 24 | byte(r) << 16 | byte(g) << 8 | byte(b);
        }
    }
    return words;
}
