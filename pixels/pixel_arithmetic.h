// The arithmetic every codec shares: unpacking fields to floats and packing floats to fields,
// in single precision, truncating toward zero whatever the thread's rounding mode.
#pragma once

#include <cstdint>

#include "pixels/byte_order.h"
#include "pixels/pixel_codec.h"

// Nearest single-precision values to 1/n: IEEE division is correctly rounded.
inline constexpr float Reciprocal255 = 1.0f / 255.0f;
inline constexpr float Reciprocal63 = 1.0f / 63.0f;
inline constexpr float Reciprocal31 = 1.0f / 31.0f;
inline constexpr float Reciprocal15 = 1.0f / 15.0f;
inline constexpr float Reciprocal7 = 1.0f / 7.0f;
inline constexpr float Reciprocal3 = 1.0f / 3.0f;

// Toward zero; a C++ float-to-int conversion never consults the rounding mode. Values beyond
// the 32-bit range and NaN give INT32_MIN, as the processor's truncating conversion does, so
// vector code converting four at a time gives the same bits.
inline std::int32_t TruncateToInt(float value) {
    if (value >= -2147483648.0f && value < 2147483648.0f) {
        return static_cast<std::int32_t>(value);
    }
    return INT32_MIN;
}

// trunc(offset + value x scale), each step rounded to single precision.
inline std::int32_t Quantize(float value, float scale, float offset) {
    const float scaled = value * scale;
    const float biased = offset + scaled;
    return TruncateToInt(biased);
}

// An unsigned field that is not masked: out-of-range values spill into the neighbours.
inline std::uint32_t QuantizeUnsigned(float value, float scale, float offset) {
    return static_cast<std::uint32_t>(Quantize(value, scale, offset));
}

// A two's complement field of `bits` bits: wraps around, no clamping.
inline std::uint32_t QuantizeSigned(float value, float scale, float offset, unsigned bits) {
    return static_cast<std::uint32_t>(Quantize(value, scale, offset)) & ((1u << bits) - 1u);
}

// The n-bit two's complement field at `shift` of `word`, sign-extended.
inline std::int32_t SignedField(std::uint32_t word, unsigned shift, unsigned bits) {
    const std::uint32_t field = (word >> shift) & ((1u << bits) - 1u);
    const std::uint32_t sign = 1u << (bits - 1);
    return static_cast<std::int32_t>(field ^ sign) - static_cast<std::int32_t>(sign);
}

// A D3DCOLOR (A in 31-24, R, G, B) as four floats of k/255.
inline FloatColor UnpackColor(std::uint32_t word) {
    return FloatColor{static_cast<float>((word >> 16) & 255u) * Reciprocal255,
                      static_cast<float>((word >> 8) & 255u) * Reciprocal255,
                      static_cast<float>(word & 255u) * Reciprocal255, static_cast<float>(word >> 24) * Reciprocal255};
}

inline FloatColor UnpackPaletteEntry(const PaletteEntry& entry) {
    return FloatColor{static_cast<float>(entry.Red) * Reciprocal255, static_cast<float>(entry.Green) * Reciprocal255,
                      static_cast<float>(entry.Blue) * Reciprocal255, static_cast<float>(entry.Alpha) * Reciprocal255};
}

// A pixel of 1, 2 or 4 bytes as a little-endian word.
template <unsigned Bytes>
std::uint32_t LoadPixelWord(const BYTE* p) {
    if constexpr (Bytes == 1) {
        return p[0];
    } else if constexpr (Bytes == 2) {
        return Load16(p);
    } else {
        return Load32(p);
    }
}

template <unsigned Bytes>
void StorePixelWord(BYTE* p, std::uint32_t word) {
    if constexpr (Bytes == 1) {
        p[0] = static_cast<BYTE>(word);
    } else if constexpr (Bytes == 2) {
        Store16(p, word);
    } else {
        Store32(p, word);
    }
}
