// Little-endian reads and overflow-checked size arithmetic for the image readers: every
// length that comes from a file goes through these before it is used.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zq::bytes {

inline uint16_t ReadLe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

inline uint32_t ReadLe32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// a * b, false on overflow of the result type.
template <typename T>
bool Multiply(T a, T b, T* result) {
    return !__builtin_mul_overflow(a, b, result);
}

template <typename T>
bool Add(T a, T b, T* result) {
    return !__builtin_add_overflow(a, b, result);
}

// a * b * c in 32 bits, false on overflow.
inline bool Multiply3(uint32_t a, uint32_t b, uint32_t c, uint32_t* result) {
    uint32_t ab = 0;
    return Multiply(a, b, &ab) && Multiply(ab, c, result);
}

}  // namespace zq::bytes
