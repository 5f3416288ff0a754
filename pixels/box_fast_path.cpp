// The box filter's integer path: each field of a destination pixel is (s0 + s1 + s2 + s3 + 2) >> 2
// of the same field of its four source pixels, read and written in memory. The fields of a
// pixel are spread into 16-bit lanes of one 64-bit word, so all of them are summed at once
// without carrying into each other; 32-bit formats with 8-bit fields use SSE2 when available.
#include <array>
#include <cstdint>

#include "pixels/filter_paths.h"
#include "pixels/pixel_arithmetic.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

struct Field {
    unsigned shift;
    unsigned bits;
};

template <unsigned Bytes, std::size_t FieldCount>
struct PackedLayout {
    std::array<Field, FieldCount> fields;  // X fields are left out: they are written as 0
};

// Field i of the pixel in lane i (bits 16i to 16i + 15) of the result.
template <unsigned Bytes, std::size_t N, const PackedLayout<Bytes, N>& Layout>
std::uint64_t Spread(std::uint32_t word) {
    std::uint64_t lanes = 0;
    for (std::size_t i = 0; i < N; ++i) {
        const Field f = Layout.fields[i];
        lanes |= std::uint64_t{(word >> f.shift) & ((1u << f.bits) - 1u)} << (16 * i);
    }
    return lanes;
}

template <unsigned Bytes, std::size_t N, const PackedLayout<Bytes, N>& Layout>
std::uint32_t Pack(std::uint64_t lanes) {
    std::uint32_t word = 0;
    for (std::size_t i = 0; i < N; ++i) {
        const Field f = Layout.fields[i];
        word |= static_cast<std::uint32_t>((lanes >> (16 * i)) & ((1u << f.bits) - 1u)) << f.shift;
    }
    return word;
}

constexpr std::uint64_t RoundingLanes = 0x0002000200020002ull;

template <unsigned Bytes, std::size_t N, const PackedLayout<Bytes, N>& Layout>
void AverageRow(BYTE* to, const BYTE* upper, const BYTE* lower, UINT firstPixel, UINT width) {
    for (UINT x = firstPixel; x < width; ++x) {
        const BYTE* u = upper + 2 * x * Bytes;
        const BYTE* l = lower + 2 * x * Bytes;
        const std::uint64_t sum = Spread<Bytes, N, Layout>(LoadPixelWord<Bytes>(u)) +
                                  Spread<Bytes, N, Layout>(LoadPixelWord<Bytes>(u + Bytes)) +
                                  Spread<Bytes, N, Layout>(LoadPixelWord<Bytes>(l)) +
                                  Spread<Bytes, N, Layout>(LoadPixelWord<Bytes>(l + Bytes)) + RoundingLanes;
        StorePixelWord<Bytes>(to + x * Bytes, Pack<Bytes, N, Layout>(sum >> 2));
    }
}

#if defined(__SSE2__)
// Four destination pixels of a 32-bit format with four 8-bit fields from eight source pixels
// of each row; `keepMask` clears X fields.
UINT AverageRowSse2(BYTE* to, const BYTE* upper, const BYTE* lower, UINT width, std::uint32_t keepMask) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i two = _mm_set1_epi16(2);
    const __m128i keep = _mm_set1_epi32(static_cast<int>(keepMask));
    UINT x = 0;
    for (; x + 4 <= width; x += 4) {
        const __m128i u0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(upper + 8 * x));
        const __m128i u1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(upper + 8 * x + 16));
        const __m128i l0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lower + 8 * x));
        const __m128i l1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lower + 8 * x + 16));
        // Vertical sums of source pixels 0-1, 2-3, 4-5, 6-7 in 16-bit lanes.
        const __m128i s01 = _mm_add_epi16(_mm_unpacklo_epi8(u0, zero), _mm_unpacklo_epi8(l0, zero));
        const __m128i s23 = _mm_add_epi16(_mm_unpackhi_epi8(u0, zero), _mm_unpackhi_epi8(l0, zero));
        const __m128i s45 = _mm_add_epi16(_mm_unpacklo_epi8(u1, zero), _mm_unpacklo_epi8(l1, zero));
        const __m128i s67 = _mm_add_epi16(_mm_unpackhi_epi8(u1, zero), _mm_unpackhi_epi8(l1, zero));
        // Horizontal pairs: destination pixels 0 and 1, then 2 and 3.
        const __m128i d01 = _mm_add_epi16(_mm_unpacklo_epi64(s01, s23), _mm_unpackhi_epi64(s01, s23));
        const __m128i d23 = _mm_add_epi16(_mm_unpacklo_epi64(s45, s67), _mm_unpackhi_epi64(s45, s67));
        const __m128i r01 = _mm_srli_epi16(_mm_add_epi16(d01, two), 2);
        const __m128i r23 = _mm_srli_epi16(_mm_add_epi16(d23, two), 2);
        const __m128i packed = _mm_and_si128(_mm_packus_epi16(r01, r23), keep);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 4 * x), packed);
    }
    return x;
}
#endif

template <unsigned Bytes, std::size_t N, const PackedLayout<Bytes, N>& Layout>
void AverageImage(PixelCodec& destination, PixelCodec& source) {
    for (UINT y = 0; y < destination.Height; ++y) {
        BYTE* to = destination.RowAddress(y, 0);
        const BYTE* upper = source.RowAddress(2 * y, 0);
        const BYTE* lower = source.RowAddress(2 * y + 1, 0);
        UINT done = 0;
#if defined(__SSE2__)
        if constexpr (Bytes == 4) {
            std::uint32_t keep = 0;
            for (const Field& f : Layout.fields) {
                keep |= 0xFFu << f.shift;
            }
            done = AverageRowSse2(to, upper, lower, destination.Width, keep);
        }
#endif
        AverageRow<Bytes, N, Layout>(to, upper, lower, done, destination.Width);
    }
}

constexpr PackedLayout<4, 4> A8R8G8B8{{{{0, 8}, {8, 8}, {16, 8}, {24, 8}}}};
constexpr PackedLayout<4, 3> X8R8G8B8{{{{0, 8}, {8, 8}, {16, 8}}}};
constexpr PackedLayout<2, 3> R5G6B5{{{{0, 5}, {5, 6}, {11, 5}}}};
constexpr PackedLayout<2, 3> X1R5G5B5{{{{0, 5}, {5, 5}, {10, 5}}}};
constexpr PackedLayout<2, 4> A1R5G5B5{{{{0, 5}, {5, 5}, {10, 5}, {15, 1}}}};
constexpr PackedLayout<2, 4> A4R4G4B4{{{{0, 4}, {4, 4}, {8, 4}, {12, 4}}}};
constexpr PackedLayout<1, 3> R3G3B2{{{{0, 2}, {2, 3}, {5, 3}}}};
constexpr PackedLayout<1, 1> A8{{{{0, 8}}}};
constexpr PackedLayout<2, 4> A8R3G3B2{{{{0, 2}, {2, 3}, {5, 3}, {8, 8}}}};
constexpr PackedLayout<2, 3> X4R4G4B4{{{{0, 4}, {4, 4}, {8, 4}}}};
constexpr PackedLayout<1, 1> L8{{{{0, 8}}}};
constexpr PackedLayout<2, 2> A8L8{{{{0, 8}, {8, 8}}}};
constexpr PackedLayout<1, 2> A4L4{{{{0, 4}, {4, 4}}}};

}  // namespace

bool BoxFastPath(PixelCodec& destination, PixelCodec& source) {
    switch (static_cast<std::uint32_t>(source.Format)) {
    case D3DFMT_A8R8G8B8: AverageImage<4, 4, A8R8G8B8>(destination, source); return true;
    case D3DFMT_X8R8G8B8: AverageImage<4, 3, X8R8G8B8>(destination, source); return true;
    case D3DFMT_R5G6B5: AverageImage<2, 3, R5G6B5>(destination, source); return true;
    case D3DFMT_X1R5G5B5: AverageImage<2, 3, X1R5G5B5>(destination, source); return true;
    case D3DFMT_A1R5G5B5: AverageImage<2, 4, A1R5G5B5>(destination, source); return true;
    case D3DFMT_A4R4G4B4: AverageImage<2, 4, A4R4G4B4>(destination, source); return true;
    case D3DFMT_R3G3B2: AverageImage<1, 3, R3G3B2>(destination, source); return true;
    case D3DFMT_A8: AverageImage<1, 1, A8>(destination, source); return true;
    case D3DFMT_A8R3G3B2: AverageImage<2, 4, A8R3G3B2>(destination, source); return true;
    case D3DFMT_X4R4G4B4: AverageImage<2, 3, X4R4G4B4>(destination, source); return true;
    case D3DFMT_L8: AverageImage<1, 1, L8>(destination, source); return true;
    case D3DFMT_A8L8: AverageImage<2, 2, A8L8>(destination, source); return true;
    case D3DFMT_A4L4: AverageImage<1, 2, A4L4>(destination, source); return true;
    default: return false;
    }
}
