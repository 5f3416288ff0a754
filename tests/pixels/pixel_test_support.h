// Small helpers shared by the pixel tests: regions over plain memory and colour comparison.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <vector>

#include "pixels/pixel_codec.h"

inline bool operator==(const FloatColor& a, const FloatColor& b) {
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

inline std::ostream& operator<<(std::ostream& out, const FloatColor& c) {
    return out << "(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
}

// k / n the way codecs read an n-step field: the field times the nearest float to 1/n.
inline float Unit(unsigned k, unsigned n) { return static_cast<float>(k) * (1.0f / static_cast<float>(n)); }

inline SurfaceRegion RegionOver(void* pixels, D3DFORMAT format, UINT pitch, PixelBox box, bool dither = false,
                                D3DCOLOR key = 0, const PaletteEntry* palette = nullptr) {
    SurfaceRegion region;
    region.Pixels = pixels;
    region.Format = format;
    region.RowPitch = pitch;
    region.SlicePitch = 0;
    region.Bounds = box;
    region.Region = box;
    region.UseDither = dither;
    region.ColorKey = key;
    region.Palette = palette;
    return region;
}

inline PixelBox WholeBox(UINT width, UINT height) { return PixelBox{0, 0, width, height, 0, 1}; }

// Little-endian bytes of the low `count` bytes of `value`.
inline std::vector<BYTE> BytesOf(std::uint64_t value, unsigned count) {
    std::vector<BYTE> bytes(count);
    for (unsigned i = 0; i < count; ++i) {
        bytes[i] = static_cast<BYTE>(value >> (8 * i));
    }
    return bytes;
}

// Deterministic pseudo-random bytes (xorshift), so every run sees the same inputs.
class TestRandom {
public:
    explicit TestRandom(std::uint32_t seed) : state_(seed ? seed : 1u) {}
    std::uint32_t Next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }
    void Fill(std::vector<BYTE>& bytes) {
        for (BYTE& b : bytes) {
            b = static_cast<BYTE>(Next() >> 24);
        }
    }

private:
    std::uint32_t state_;
};
