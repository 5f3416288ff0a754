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

// An image of packed pixels in plain memory, bytes-per-pixel given by the test.
struct TestImage {
    TestImage(D3DFORMAT imageFormat, UINT imageWidth, UINT imageHeight, UINT bytesPerPixel, UINT extraPitch = 0,
              BYTE fill = 0)
        : format(imageFormat), width(imageWidth), height(imageHeight), bpp(bytesPerPixel),
          pitch(imageWidth * bytesPerPixel + extraPitch), bytes(std::size_t{pitch} * imageHeight, fill) {}

    SurfaceRegion Region(D3DCOLOR key = 0, const PaletteEntry* palette = nullptr) {
        return RegionOver(bytes.data(), format, pitch, WholeBox(width, height), false, key, palette);
    }
    SurfaceRegion Region(PixelBox box) {
        SurfaceRegion region = RegionOver(bytes.data(), format, pitch, box);
        region.Bounds = WholeBox(width, height);
        return region;
    }
    std::uint32_t Pixel(UINT x, UINT y) const {
        std::uint32_t v = 0;
        for (UINT b = 0; b < bpp; ++b) {
            v |= std::uint32_t{bytes[std::size_t{y} * pitch + x * bpp + b]} << (8 * b);
        }
        return v;
    }
    void SetPixel(UINT x, UINT y, std::uint32_t v) {
        for (UINT b = 0; b < bpp; ++b) {
            bytes[std::size_t{y} * pitch + x * bpp + b] = static_cast<BYTE>(v >> (8 * b));
        }
    }
    void FillRandom(std::uint32_t seed) {
        TestRandom random(seed);
        random.Fill(bytes);
    }

    D3DFORMAT format;
    UINT width, height, bpp, pitch;
    std::vector<BYTE> bytes;
};
