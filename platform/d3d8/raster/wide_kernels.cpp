// Everything between the target pragmas is compiled for AVX2 and runs only in the tiers that
// need AVX2 (kernel_tier.h), which WideKernelsAvailable() allows; the choosers after them are plain code. Headers are
// all included first, so none of their inline code is compiled for AVX2 here.
#include "platform/d3d8/raster/wide_kernels.h"

#include <emmintrin.h>
#include <immintrin.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "platform/d3d8/raster/line_walk.h"
#include "platform/d3d8/raster/pixel_pipeline.h"
#include "platform/d3d8/raster/row_coordinates.h"

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

// Inside the region on purpose: its loops (internal to this file) are compiled here for AVX2.
// Everything it includes is already in, above.
#include "platform/d3d8/raster/lane_kernels.h"

namespace zq::raster {
namespace {

struct Lanes256 {
    using V = __m256i;
    static constexpr int Pixels = 8;
    static V Zero() { return _mm256_setzero_si256(); }
    static V Set16(short v) { return _mm256_set1_epi16(v); }
    static V Set32(std::uint32_t v) { return _mm256_set1_epi32(static_cast<int>(v)); }
    static V Load(const std::uint32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const V*>(p)); }
    static void Store(std::uint32_t* p, V v) { _mm256_storeu_si256(reinterpret_cast<V*>(p), v); }
    static V Add16(V a, V b) { return _mm256_add_epi16(a, b); }
    static V Sub16(V a, V b) { return _mm256_sub_epi16(a, b); }
    static V Mul16(V a, V b) { return _mm256_mullo_epi16(a, b); }
    static V MulHigh16(V a, V b) { return _mm256_mulhi_epu16(a, b); }
    static V AddSaturate16(V a, V b) { return _mm256_adds_epu16(a, b); }
    static V Min16(V a, V b) { return _mm256_min_epi16(a, b); }
    static V Or(V a, V b) { return _mm256_or_si256(a, b); }
    static V And(V a, V b) { return _mm256_and_si256(a, b); }
    static V AndNot(V a, V b) { return _mm256_andnot_si256(a, b); }
    static V Low8(V a) { return _mm256_unpacklo_epi8(a, Zero()); }
    static V High8(V a) { return _mm256_unpackhi_epi8(a, Zero()); }
    static V Pack16(V a, V b) { return _mm256_packus_epi16(a, b); }
    static V BroadcastAlpha(V a) {  // one byte shuffle instead of the two word shuffles
        return _mm256_shuffle_epi8(a, _mm256_setr_epi8(6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15, 6, 7, 6,
                                                       7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15));
    }
    static V AlphaLanes() { return _mm256_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0); }
    static V Add32(V a, V b) { return _mm256_add_epi32(a, b); }
    template <int Bits>
    static V ShiftLeft32(V a) {
        return _mm256_slli_epi32(a, Bits);
    }
    static V PairLow32(V a) { return _mm256_unpacklo_epi32(a, a); }
    static V PairHigh32(V a) { return _mm256_unpackhi_epi32(a, a); }

    using F = __m256;
    static F SetF(float v) { return _mm256_set1_ps(v); }
    static F LoadF(const float* p) { return _mm256_loadu_ps(p); }
    static F AddF(F a, F b) { return _mm256_add_ps(a, b); }
    static F SubF(F a, F b) { return _mm256_sub_ps(a, b); }
    static F MulF(F a, F b) { return _mm256_mul_ps(a, b); }
    static F DivF(F a, F b) { return _mm256_div_ps(a, b); }
    static void StoreF(float* p, F v) { _mm256_storeu_ps(p, v); }
    static V Lanes() { return _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7); }
    static F MaxF(F a, F b) { return _mm256_max_ps(a, b); }
    static F MinF(F a, F b) { return _mm256_min_ps(a, b); }
    static V GreaterMask(F a, F b) { return _mm256_castps_si256(_mm256_cmp_ps(a, b, _CMP_GT_OQ)); }
    static V Truncate(F a) { return _mm256_cvttps_epi32(a); }
    static F ToFloat(V a) { return _mm256_cvtepi32_ps(a); }
    static V Bits(F a) { return _mm256_castps_si256(a); }
    static F FromBits(V a) { return _mm256_castsi256_ps(a); }

    // For the one-colour kernel: the first n lanes of a group, masked loads (slow) only where
    // a group is not whole, and a run's pixels put back one at a time.
    using Mask = V;
    static V Sub32(V a, V b) { return _mm256_sub_epi32(a, b); }
    static V Mul32(V a, V b) { return _mm256_mullo_epi32(a, b); }
    static Mask FirstLanes(int n) {
        return n == Pixels ? _mm256_set1_epi32(-1) : _mm256_cmpgt_epi32(_mm256_set1_epi32(n), Lanes());
    }
    static V LoadLanes(const void* p, Mask mask, int n) {
        return n == Pixels ? _mm256_loadu_si256(static_cast<const V*>(p))
                           : _mm256_maskload_epi32(static_cast<const int*>(p), mask);
    }
    static void StoreLanes(std::uint32_t* p, Mask mask, int n, V v) {
        if (n == Pixels) {
            _mm256_storeu_si256(reinterpret_cast<V*>(p), v);
        } else {
            _mm256_maskstore_epi32(reinterpret_cast<int*>(p), mask, v);
        }
    }
    static V GatherLanes(const std::uint32_t* base, V offsets, Mask mask) {
        return _mm256_mask_i32gather_epi32(Zero(), reinterpret_cast<const int*>(base), offsets, mask, 4);
    }
    static void ScatterLanes(std::uint32_t* base, V offsets, Mask, int n, V v) {
        alignas(32) std::uint32_t out[Pixels];
        alignas(32) int at[Pixels];
        _mm256_store_si256(reinterpret_cast<V*>(out), v);
        _mm256_store_si256(reinterpret_cast<V*>(at), offsets);
#pragma GCC unroll 8
        for (int k = 0; k < n; ++k) {
            base[at[k]] = out[k];
        }
    }
};

constexpr int WeightBits = 6;  // as the portable samplers
constexpr int WeightOne = 1 << WeightBits;

// (a x (64 - w) + b x w + 32) >> 6 on 16-bit lanes: the portable Lerp, lane by lane.
inline __m256i Lerp16(__m256i a, __m256i b, __m256i w) {
    const __m256i inverse = _mm256_sub_epi16(_mm256_set1_epi16(WeightOne), w);
    const __m256i sum = _mm256_add_epi16(_mm256_mullo_epi16(a, inverse), _mm256_mullo_epi16(b, w));
    return _mm256_srli_epi16(_mm256_add_epi16(sum, _mm256_set1_epi16(WeightOne / 2)), WeightBits);
}

// Spreads a weight held in each 32-bit lane over the four 16-bit channels of its pixel, in the
// order unpacklo/unpackhi_epi8 lay the pixels out.
inline void SpreadWeights(__m256i weights, __m256i& low, __m256i& high) {
    const __m256i pairs = _mm256_or_si256(weights, _mm256_slli_epi32(weights, 16));
    low = _mm256_unpacklo_epi32(pairs, pairs);
    high = _mm256_unpackhi_epi32(pairs, pairs);
}

// One axis of a level. Wrapping keeps the low bits of a power-of-two size; any other size takes
// the remainder by a quotient worked out in floating point. For texel indices below 2^23 (the
// pin keeps them within 4e6) the quotient is never too large and at most one too small, so the
// remainder lies in [0, 2 x size) and one subtraction puts it right. Positions that their source
// keeps within one period (`wrapped`) are taken as they are.
struct LevelAxis {
    LevelAxis(UINT n, bool inPeriod)
        : size(_mm256_set1_epi32(static_cast<int>(n))), last(_mm256_set1_epi32(static_cast<int>(n - 1))),
          inverse(_mm256_set1_ps(1.0f / static_cast<float>(n))), powerOfTwo((n & (n - 1)) == 0), wrapped(inPeriod) {}
    __m256i size, last;
    __m256 inverse;
    bool powerOfTwo;
    bool wrapped;
};

inline __m256i WrapLanes(__m256i i, const LevelAxis& axis) {
    if (axis.wrapped) {
        return i;
    }
    if (axis.powerOfTwo) {
        return _mm256_and_si256(i, axis.last);
    }
    // Most groups lie within one period already (0 <= i <= last, unsigned): no division then.
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_max_epu32(i, axis.last), axis.last)) == -1) {
        return i;
    }
    const __m256 quotient = _mm256_floor_ps(_mm256_mul_ps(_mm256_cvtepi32_ps(i), axis.inverse));
    const __m256i r = _mm256_sub_epi32(i, _mm256_mullo_epi32(_mm256_cvttps_epi32(quotient), axis.size));
    return _mm256_sub_epi32(r, _mm256_andnot_si256(_mm256_cmpgt_epi32(axis.size, r), axis.size));
}

template <D3DTEXTUREADDRESS Mode>
inline __m256i Address(__m256i i, const LevelAxis& axis) {
    if constexpr (Mode == D3DTADDRESS_CLAMP) {
        return _mm256_min_epi32(_mm256_max_epi32(i, _mm256_setzero_si256()), axis.last);
    } else {
        return WrapLanes(i, axis);
    }
}

// Address(i + 1) from first = Address(i), in fewer steps where the axis wraps.
template <D3DTEXTUREADDRESS Mode>
inline __m256i AddressNext(__m256i i, __m256i first, const LevelAxis& axis) {
    const __m256i one = _mm256_set1_epi32(1);
    if constexpr (Mode == D3DTADDRESS_CLAMP) {
        return Address<Mode>(_mm256_add_epi32(i, one), axis);
    } else {
        const __m256i next = _mm256_add_epi32(first, one);
        return _mm256_andnot_si256(_mm256_cmpeq_epi32(next, axis.size), next);
    }
}

// The portable samplers' pin, lane by lane.
inline __m256 PinLanes(__m256 t) {
    return _mm256_min_ps(_mm256_max_ps(t, _mm256_set1_ps(-TexelPin)), _mm256_set1_ps(TexelPin));
}

// Texel coordinates in fixed point with WeightBits fraction bits, as the portable samplers
// compute them: floored for point sampling, rounded (`rounding` 0.5) for bilinear.
inline __m256i FixedCoordinate(__m256 value, float size, float offset, float rounding) {
    const __m256 t = PinLanes(_mm256_sub_ps(_mm256_mul_ps(value, _mm256_set1_ps(size)), _mm256_set1_ps(offset)));
    const __m256 scaled = _mm256_mul_ps(t, _mm256_set1_ps(static_cast<float>(WeightOne)));
    return _mm256_cvttps_epi32(_mm256_floor_ps(_mm256_add_ps(scaled, _mm256_set1_ps(rounding))));
}

inline __m256i FixedCoordinate(const float* p, float size, float offset, float rounding) {
    return FixedCoordinate(_mm256_loadu_ps(p), size, offset, rounding);
}

// Loads the texel pairs at four indices, one 64-bit load each.
inline __m256i LoadPairs(const int* texels, const int* at) {
    const __m128i low = _mm_castpd_si128(
        _mm_loadh_pd(_mm_castsi128_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(texels + at[0]))),
                     reinterpret_cast<const double*>(texels + at[1])));
    const __m128i high = _mm_castpd_si128(
        _mm_loadh_pd(_mm_castsi128_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(texels + at[2]))),
                     reinterpret_cast<const double*>(texels + at[3])));
    return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
}

// Eight bilinear samples whose horizontal pairs lie side by side in memory: each pair is one
// 64-bit load, and each row is weighed by one multiply-add of (left, right) channel bytes with
// (64 - w, w) weight bytes. The rounding is the portable Lerp's, step for step.
// The pairs arrive as texels (left, right) of pixels (0 | 1 || 2 | 3) and (4 | 5 || 6 | 7), for
// the upper and the lower row.
inline __m256i LinearFromPairs(__m256i top03, __m256i top47, __m256i bottom03, __m256i bottom47, __m256i wx,
                               __m256i wy) {
    // Left and right channel bytes side by side: b0 b1 g0 g1 r0 r1 a0 a1 per pixel; a register
    // holds pixels (0, 1 | 2, 3) or (4, 5 | 6, 7).
    const __m256i interleave = _mm256_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15, 0, 4, 1, 5, 2, 6,
                                                3, 7, 8, 12, 9, 13, 10, 14, 11, 15);
    top03 = _mm256_shuffle_epi8(top03, interleave);
    top47 = _mm256_shuffle_epi8(top47, interleave);
    bottom03 = _mm256_shuffle_epi8(bottom03, interleave);
    bottom47 = _mm256_shuffle_epi8(bottom47, interleave);
    const __m256i one = _mm256_set1_epi32(WeightOne);
    // (64 - wx, wx) as bytes, twice per 32-bit lane; wy as 16 bits, twice per 32-bit lane.
    __m256i xBytes = _mm256_or_si256(_mm256_sub_epi32(one, wx), _mm256_slli_epi32(wx, 8));
    xBytes = _mm256_or_si256(xBytes, _mm256_slli_epi32(xBytes, 16));
    const __m256i yWords = _mm256_or_si256(wy, _mm256_slli_epi32(wy, 16));
    const __m256i first = _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3);
    const __m256i second = _mm256_setr_epi32(4, 4, 5, 5, 6, 6, 7, 7);
    const __m256i half = _mm256_set1_epi16(WeightOne / 2);
    auto across = [&](__m256i pairs, __m256i weights) {
        return _mm256_srli_epi16(_mm256_add_epi16(_mm256_maddubs_epi16(pairs, weights), half), WeightBits);
    };
    auto down = [&](__m256i top, __m256i bottom, __m256i weights) {
        const __m256i inverse = _mm256_sub_epi16(_mm256_set1_epi16(WeightOne), weights);
        const __m256i sum = _mm256_add_epi16(_mm256_mullo_epi16(top, inverse), _mm256_mullo_epi16(bottom, weights));
        return _mm256_srli_epi16(_mm256_add_epi16(sum, half), WeightBits);
    };
    const __m256i x03 = _mm256_permutevar8x32_epi32(xBytes, first);
    const __m256i x47 = _mm256_permutevar8x32_epi32(xBytes, second);
    const __m256i p03 = down(across(top03, x03), across(bottom03, x03), _mm256_permutevar8x32_epi32(yWords, first));
    const __m256i p47 = down(across(top47, x47), across(bottom47, x47), _mm256_permutevar8x32_epi32(yWords, second));
    // Packing gives pixels 0 1 4 5 | 2 3 6 7.
    return _mm256_permutevar8x32_epi32(_mm256_packus_epi16(p03, p47), _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7));
}

inline __m256i LoadEight(const int* texels) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(texels)); }

// A level's constants as the kernels use them. A row starts at row x width, one 16-bit
// multiply-add: hence the kernels' limit on the sides (WideLevelSideLimit).
// `Positions` says which axes' positions it keeps within one period.
struct WideLevel {
    template <class Positions>
    WideLevel(const SampledLevel& level, const Positions& positions)
        : texels(reinterpret_cast<const int*>(level.texels.data())), u(level.width, positions.Wrapped(0)),
          v(level.height, positions.Wrapped(1)), width(_mm256_set1_epi32(static_cast<int>(level.width))) {}
    __m256i RowStart(__m256i row) const { return _mm256_madd_epi16(row, width); }
    const int* texels;
    LevelAxis u, v;
    __m256i width;
};

// Eight bilinear samples of any positions: each horizontal pair one 64-bit load where no pair
// crosses the edge, else four gathers.
template <D3DTEXTUREADDRESS U, D3DTEXTUREADDRESS V>
[[gnu::always_inline]] inline __m256i LinearGroup(const WideLevel& level, __m256i fx, __m256i fy) {
    const __m256i one = _mm256_set1_epi32(1);
    const __m256i fraction = _mm256_set1_epi32(WeightOne - 1);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i ix = _mm256_srai_epi32(fx, WeightBits);
    const __m256i iy = _mm256_srai_epi32(fy, WeightBits);
    const __m256i x0 = Address<U>(ix, level.u);
    const __m256i y0 = Address<V>(iy, level.v);
    const __m256i row0 = level.RowStart(y0);
    const __m256i row1 = level.RowStart(AddressNext<V>(iy, y0, level.v));
    const __m256i wx = _mm256_and_si256(fx, fraction), wy = _mm256_and_si256(fy, fraction);
    const __m256i x1 = AddressNext<U>(ix, x0, level.u);
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(x1, _mm256_add_epi32(x0, one))) == -1) {
        // No pair crosses the edge: the common case.
        alignas(32) int index[16];
        _mm256_store_si256(reinterpret_cast<__m256i*>(index), _mm256_add_epi32(row0, x0));
        _mm256_store_si256(reinterpret_cast<__m256i*>(index + 8), _mm256_add_epi32(row1, x0));
        const int* texels = level.texels;
        return LinearFromPairs(LoadPairs(texels, index), LoadPairs(texels, index + 4), LoadPairs(texels, index + 8),
                               LoadPairs(texels, index + 12), wx, wy);
    }
    const __m256i t00 = _mm256_i32gather_epi32(level.texels, _mm256_add_epi32(row0, x0), 4);
    const __m256i t10 = _mm256_i32gather_epi32(level.texels, _mm256_add_epi32(row0, x1), 4);
    const __m256i t01 = _mm256_i32gather_epi32(level.texels, _mm256_add_epi32(row1, x0), 4);
    const __m256i t11 = _mm256_i32gather_epi32(level.texels, _mm256_add_epi32(row1, x1), 4);
    __m256i wxLow, wxHigh, wyLow, wyHigh;
    SpreadWeights(wx, wxLow, wxHigh);
    SpreadWeights(wy, wyLow, wyHigh);
    const __m256i topLow = Lerp16(_mm256_unpacklo_epi8(t00, zero), _mm256_unpacklo_epi8(t10, zero), wxLow);
    const __m256i topHigh = Lerp16(_mm256_unpackhi_epi8(t00, zero), _mm256_unpackhi_epi8(t10, zero), wxHigh);
    const __m256i bottomLow = Lerp16(_mm256_unpacklo_epi8(t01, zero), _mm256_unpacklo_epi8(t11, zero), wxLow);
    const __m256i bottomHigh = Lerp16(_mm256_unpackhi_epi8(t01, zero), _mm256_unpackhi_epi8(t11, zero), wxHigh);
    return _mm256_packus_epi16(Lerp16(topLow, bottomLow, wyLow), Lerp16(topHigh, bottomHigh, wyHigh));
}

// Where the kernels get each group's positions in 1/64 texel: converted from texture
// coordinates (as the portable samplers convert them), or given.
template <bool Linear>
struct FromCoordinates {
    FromCoordinates(const SampledLevel& level, const float* uIn, const float* vIn)
        : u(uIn), v(vIn), fw(static_cast<float>(level.width)), fh(static_cast<float>(level.height)) {}
    __m256i X(int i) const { return FixedCoordinate(u + i, fw, Linear ? 0.5f : 0.0f, Linear ? 0.5f : 0.0f); }
    __m256i Y(int i) const { return FixedCoordinate(v + i, fh, Linear ? 0.5f : 0.0f, Linear ? 0.5f : 0.0f); }
    bool Wrapped(int) const { return false; }
    const float* u;
    const float* v;
    float fw, fh;
};

struct AtPositions {
    AtPositions(const SampledLevel&, const int* x, const int* y) : fx(x), fy(y) {}
    __m256i X(int i) const { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(fx + i)); }
    __m256i Y(int i) const { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(fy + i)); }
    bool Wrapped(int) const { return false; }
    const int* fx;
    const int* fy;
};

// Walks a source's groups in order from the first: every kernel takes its groups so.
template <class Positions>
struct GroupCursor {
    explicit GroupCursor(const Positions& source) : positions(source) {}
    __m256i X() const { return positions.X(i); }
    __m256i Y() const { return positions.Y(i); }
    void Next() { i += 8; }
    const Positions& positions;
    int i = 0;
};

// The whole texel of each position, for point sampling.
template <class Cursor>
inline __m256i TexelX(const Cursor& cursor) {
    return _mm256_srai_epi32(cursor.X(), WeightBits);
}
template <class Cursor>
inline __m256i TexelY(const Cursor& cursor) {
    return _mm256_srai_epi32(cursor.Y(), WeightBits);
}

// From coordinates in fewer steps, with the same result: the pinned coordinate times 64 is
// exact, so flooring it and dropping the 6 fraction bits is flooring the coordinate.
inline __m256i FloorPinned(const float* p, float size) {
    return _mm256_cvttps_epi32(_mm256_floor_ps(PinLanes(_mm256_mul_ps(_mm256_loadu_ps(p), _mm256_set1_ps(size)))));
}
template <>
inline __m256i TexelX(const GroupCursor<FromCoordinates<false>>& cursor) {
    return FloorPinned(cursor.positions.u + cursor.i, cursor.positions.fw);
}
template <>
inline __m256i TexelY(const GroupCursor<FromCoordinates<false>>& cursor) {
    return FloorPinned(cursor.positions.v + cursor.i, cursor.positions.fh);
}

template <D3DTEXTUREADDRESS U, D3DTEXTUREADDRESS V, class Positions>
void WideLinear(const SampledLevel& level, const Positions& positions, int count, std::uint32_t* out) {
    const WideLevel constants(level, positions);
    GroupCursor<Positions> cursor(positions);
    for (int i = 0; i < count; i += 8, cursor.Next()) {
        // The arrays hold whole groups of eight; lanes past `count` compute harmless values.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), LinearGroup<U, V>(constants, cursor.X(), cursor.Y()));
    }
}

// Shuffle control repeating 16-bit words First and First + 1 of each 128-bit lane four times each.
template <int First>
inline __m256i SpreadPairs() {
    constexpr char A = 2 * First, B = 2 * First + 1, C = 2 * First + 2, D = 2 * First + 3;
    return _mm256_setr_epi8(A, B, A, B, A, B, A, B, C, D, C, D, C, D, C, D, A, B, A, B, A, B, A, B, C, D, C, D, C, D, C,
                            D);
}

// What the second pass of the magnifying kernel needs of a group that reads one run of texels.
struct RunPlan {
    __m256i fx, fy;    // the group's positions, for the general way
    __m256i offset;    // each pixel's left texel, from the run's start
    __m256i x0, x1;    // (64 - wx, wx) bytes for the two halves of the group
    __m256i y0, y1;    // (64 - wy, wy) bytes likewise
    const int* upper;  // the run's start in the upper and the lower row
    const int* lower;
};

// Eight bilinear samples from one stretch of eight texels of the upper and of the lower row:
// `upper` and `lower` hold texels start..start+7, `upperNext` and `lowerNext` texels
// start+1..start+8, so pixel j's pair is texel offset[j] of each. Interleaving the two picks
// byte by byte gives each pixel's (left, right) channel bytes side by side, in the order
// pixels 0 1 4 5 and 2 3 6 7, which packing turns back into 0..7. Both directions weigh with
// one byte multiply-add; the rounding is the portable Lerp's, step for step.
inline __m256i LinearFromRun(__m256i upper, __m256i upperNext, __m256i lower, __m256i lowerNext, const RunPlan& plan) {
    const __m256i top0 = _mm256_permutevar8x32_epi32(upper, plan.offset);
    const __m256i top1 = _mm256_permutevar8x32_epi32(upperNext, plan.offset);
    const __m256i bottom0 = _mm256_permutevar8x32_epi32(lower, plan.offset);
    const __m256i bottom1 = _mm256_permutevar8x32_epi32(lowerNext, plan.offset);
    const __m256i half = _mm256_set1_epi16(WeightOne / 2);
    auto weigh = [half](__m256i pairs, __m256i weights) {
        return _mm256_srli_epi16(_mm256_add_epi16(_mm256_maddubs_epi16(pairs, weights), half), WeightBits);
    };
    // Upper result in the low byte of each 16-bit lane, lower in the high byte: one more pair.
    auto down = [&](__m256i top, __m256i bottom, __m256i weights) {
        return weigh(_mm256_or_si256(top, _mm256_slli_epi16(bottom, 8)), weights);
    };
    const __m256i p0 = down(weigh(_mm256_unpacklo_epi8(top0, top1), plan.x0),
                            weigh(_mm256_unpacklo_epi8(bottom0, bottom1), plan.x0), plan.y0);
    const __m256i p1 = down(weigh(_mm256_unpackhi_epi8(top0, top1), plan.x1),
                            weigh(_mm256_unpackhi_epi8(bottom0, bottom1), plan.x1), plan.y1);
    return _mm256_packus_epi16(p0, p1);
}

// Magnified, the eight pixels of a group usually read within nine texels of one pair of rows:
// four loads, and each pixel's pair picked from them. The first pass works out every group's
// positions, weights and whether that holds; the second only loads and weighs, so its loads
// never wait on the arithmetic that placed them.
template <D3DTEXTUREADDRESS U, D3DTEXTUREADDRESS V, class Positions>
void WideLinearMagnified(const SampledLevel& level, const Positions& positions, int count, std::uint32_t* out) {
    if (level.width < 16) {
        WideLinear<U, V>(level, positions, count, out);
        return;
    }
    const WideLevel constants(level, positions);
    const __m256i one = _mm256_set1_epi32(1);
    const __m256i fraction = _mm256_set1_epi32(WeightOne - 1);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i seven = _mm256_set1_epi32(7);
    // Loads of texels start..start+8 stay inside the row while start is at most lastStart.
    const __m256i lastStart = _mm256_add_epi32(constants.u.last, _mm256_set1_epi32(-8));
    constexpr int Groups = BatchPixels / 8;
    RunPlan plans[Groups];
    GroupCursor<Positions> cursor(positions);
    for (int chunk = 0; chunk < count; chunk += BatchPixels) {
        const int groups = (std::min(BatchPixels, count - chunk) + 7) / 8;
        unsigned general = 0;  // bit g: group g goes the general way
        for (int g = 0; g < groups; ++g, cursor.Next()) {
            const __m256i fx = cursor.X();
            const __m256i fy = cursor.Y();
            const __m256i ix = _mm256_srai_epi32(fx, WeightBits);
            const __m256i iy = _mm256_srai_epi32(fy, WeightBits);
            const __m256i x0 = Address<U>(ix, constants.u);
            const __m256i y0 = Address<V>(iy, constants.v);
            const __m256i row0 = constants.RowStart(y0);
            const __m256i row1 = constants.RowStart(AddressNext<V>(iy, y0, constants.v));
            // Wrapped, one upper row means one lower row, and a left texel short of the row's
            // end has its right one next to it; clamped, both need checking.
            const __m256i base = _mm256_min_epi32(_mm256_broadcastd_epi32(_mm256_castsi256_si128(x0)), lastStart);
            const __m256i offset = _mm256_sub_epi32(x0, base);
            __m256i same = _mm256_cmpeq_epi32(row0, _mm256_broadcastd_epi32(_mm256_castsi256_si128(row0)));
            if constexpr (V == D3DTADDRESS_CLAMP) {
                same = _mm256_and_si256(
                    same, _mm256_cmpeq_epi32(row1, _mm256_broadcastd_epi32(_mm256_castsi256_si128(row1))));
            }
            if constexpr (U == D3DTADDRESS_CLAMP) {
                const __m256i x1 = AddressNext<U>(ix, x0, constants.u);
                same = _mm256_and_si256(same, _mm256_cmpeq_epi32(x1, _mm256_add_epi32(x0, one)));
            }
            const __m256i near = _mm256_andnot_si256(
                _mm256_or_si256(_mm256_cmpgt_epi32(zero, offset), _mm256_cmpgt_epi32(offset, seven)), same);
            // No branch here: the plan is harmless where it does not hold (its pointers stay
            // inside the level), and where that falls in a row is hard to predict.
            general |= static_cast<unsigned>(_mm256_movemask_epi8(near) != -1) << g;
            RunPlan& plan = plans[g];
            plan.fx = fx;
            plan.fy = fy;
            plan.offset = offset;
            plan.upper = constants.texels + _mm256_cvtsi256_si32(row0) + _mm256_cvtsi256_si32(base);
            plan.lower = constants.texels + _mm256_cvtsi256_si32(row1) + _mm256_cvtsi256_si32(base);
            // (64 - w, w) as bytes for both directions at once: packing leaves each 128-bit lane
            // with wx, then wy, of its four pixels. Each pixel's pair goes four times over, in
            // the order the byte unpacks lay the pixels out: 0 1 4 5, then 2 3 6 7.
            const __m256i w16 = _mm256_packs_epi32(_mm256_and_si256(fx, fraction), _mm256_and_si256(fy, fraction));
            const __m256i pairs = _mm256_or_si256(_mm256_sub_epi16(_mm256_set1_epi16(WeightOne), w16),
                                                  _mm256_slli_epi16(w16, 8));
            plan.x0 = _mm256_shuffle_epi8(pairs, SpreadPairs<0>());
            plan.x1 = _mm256_shuffle_epi8(pairs, SpreadPairs<2>());
            plan.y0 = _mm256_shuffle_epi8(pairs, SpreadPairs<4>());
            plan.y1 = _mm256_shuffle_epi8(pairs, SpreadPairs<6>());
        }
        for (int g = 0; g < groups; ++g) {
            const int i = chunk + 8 * g;
            __m256i result;
            if (general & (1u << g)) {
                result = LinearGroup<U, V>(constants, plans[g].fx, plans[g].fy);
            } else {
                const RunPlan& plan = plans[g];
                result = LinearFromRun(LoadEight(plan.upper), LoadEight(plan.upper + 1), LoadEight(plan.lower),
                                       LoadEight(plan.lower + 1), plan);
            }
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), result);
        }
    }
}

template <D3DTEXTUREADDRESS U, D3DTEXTUREADDRESS V, class Positions>
void WidePoint(const SampledLevel& level, const Positions& positions, int count, std::uint32_t* out) {
    const WideLevel constants(level, positions);
    GroupCursor<Positions> cursor(positions);
    for (int i = 0; i < count; i += 8, cursor.Next()) {
        const __m256i ix = TexelX(cursor);
        const __m256i iy = TexelY(cursor);
        const __m256i index = _mm256_add_epi32(constants.RowStart(Address<V>(iy, constants.v)),
                                               Address<U>(ix, constants.u));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_i32gather_epi32(constants.texels, index, 4));
    }
}

// Positions along a row in its fixed-point form, group by group, in 32-bit lanes. An axis with
// a period keeps its values within [0, period): its texel indices are wrapped already.
struct SteppedPositions {
    __m256i first[2];            // the first group's values, texels x 65536, offset for the filter
    std::uint32_t groupStep[2];  // from one group to the next, in wrapping arithmetic
    int period[2];               // the size x 65536 of an axis kept in one period, else 0
    bool stays[2];               // a wrapped axis whose values never leave their period
    bool Wrapped(int axis) const { return period[axis] != 0; }
    static __m256i Position(__m256i values) { return _mm256_srai_epi32(values, RowFractionBits - 6); }
};

// Stepped positions taken in order: one add a group, and on an axis kept in one period one
// compare-and-subtract.
template <>
struct GroupCursor<SteppedPositions> {
    explicit GroupCursor(const SteppedPositions& source)
        : u(source.first[0]), v(source.first[1]), stepU(_mm256_set1_epi32(static_cast<int>(source.groupStep[0]))),
          stepV(_mm256_set1_epi32(static_cast<int>(source.groupStep[1]))), periodU(_mm256_set1_epi32(source.period[0])),
          periodV(_mm256_set1_epi32(source.period[1])), wrapU(source.Wrapped(0) && !source.stays[0]),
          wrapV(source.Wrapped(1) && !source.stays[1]) {}
    __m256i X() const { return SteppedPositions::Position(u); }
    __m256i Y() const { return SteppedPositions::Position(v); }
    void Next() {  // wrapping, as the values stay in 32 bits
        u = _mm256_add_epi32(u, stepU);
        v = _mm256_add_epi32(v, stepV);
        if (wrapU) {
            u = _mm256_sub_epi32(u, _mm256_andnot_si256(_mm256_cmpgt_epi32(periodU, u), periodU));
        }
        if (wrapV) {
            v = _mm256_sub_epi32(v, _mm256_andnot_si256(_mm256_cmpgt_epi32(periodV, v), periodV));
        }
    }
    __m256i u, v, stepU, stepV, periodU, periodV;
    bool wrapU, wrapV;
};

// The row's values for `filled` pixels from column x in 32-bit lanes, the samplers' offset
// for the filter taken off. Linear in the column, so the ends bound every value: false where
// the pin would apply inside or the values do not fit 32 bits, even after a wrapped axis drops
// whole periods (which changes no texel and no weight). A wrapped axis that moves less than a
// period in a group is kept within one period all along.
bool StepRow(const RowTexels& row, int x, int filled, bool linear, const UINT size[2], const bool wrap[2],
             SteppedPositions& out) {
    const std::int64_t offset = linear ? RowOne / 2 - RowOne / 128 : 0;
    const int shift = RowFractionBits - 6;
    constexpr std::int64_t LargestStep = std::int64_t{1} << 23;  // so a span stays within 2^30
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    for (int axis = 0; axis < 2; ++axis) {
        const std::int64_t step = row.step[axis];
        std::int64_t a = row.start[axis] + step * x - offset;
        const std::int64_t span = step * (filled - 1);
        const std::int64_t low = span < 0 ? a + span : a, high = span < 0 ? a : a + span;
        bool fits = step > -LargestStep && step < LargestStep && (low >> shift) >= -SamplerPin &&
                    (high >> shift) <= SamplerPin;
        const std::int64_t period = static_cast<std::int64_t>(size[axis]) << RowFractionBits;
        if (fits && wrap[axis]) {
            if ((period & (period - 1)) == 0) {
                a &= period - 1;
            } else if (a < 0 || a >= period) {
                // Mostly a repeat away at most: spare the division there.
                if (a < 0 && a >= -period) {
                    a += period;
                } else if (a >= period && a < 2 * period) {
                    a -= period;
                } else {
                    a %= period;
                    if (a < 0) {
                        a += period;
                    }
                }
            }
            fits = fits && period <= (std::int64_t{1} << 30);
        } else {
            fits = fits && low >= INT32_MIN && high <= INT32_MAX;
        }
        if (!fits) {
            return false;
        }
        const __m256i values = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(a)),
                                                _mm256_mullo_epi32(_mm256_set1_epi32(static_cast<int>(step)), lanes));
        const std::int64_t groupStep = 8 * step;
        out.stays[axis] = false;
        if (wrap[axis] && a + span >= 0 && a + span < period) {
            // Every value of the row lies in the period a is in: nothing to put back.
            out.first[axis] = values;
            out.groupStep[axis] = static_cast<std::uint32_t>(step) * 8u;
            out.period[axis] = static_cast<int>(period);
            out.stays[axis] = true;
        } else if (wrap[axis] && groupStep < period && groupStep > -period) {
            // a is in [0, period) and the lanes within 7 steps of it: one period either way.
            const __m256i p = _mm256_set1_epi32(static_cast<int>(period));
            const __m256i below = _mm256_and_si256(_mm256_cmpgt_epi32(_mm256_setzero_si256(), values), p);
            const __m256i raised = _mm256_add_epi32(values, below);
            out.first[axis] = _mm256_sub_epi32(raised, _mm256_andnot_si256(_mm256_cmpgt_epi32(p, raised), p));
            out.groupStep[axis] = static_cast<std::uint32_t>(groupStep < 0 ? groupStep + period : groupStep);
            out.period[axis] = static_cast<int>(period);
        } else {
            out.first[axis] = values;
            out.groupStep[axis] = static_cast<std::uint32_t>(step) * 8u;
            out.period[axis] = 0;
        }
    }
    return true;
}

// The kernels with the three signatures the pipeline calls.
enum class WideKind { Point, Linear, LinearMagnified };

template <WideKind Kind, D3DTEXTUREADDRESS U, D3DTEXTUREADDRESS V, class Positions>
void RunWideKernel(const SampledLevel& level, const Positions& positions, int count, std::uint32_t* out) {
    if constexpr (Kind == WideKind::Point) {
        WidePoint<U, V>(level, positions, count, out);
    } else if constexpr (Kind == WideKind::Linear) {
        WideLinear<U, V>(level, positions, count, out);
    } else {
        WideLinearMagnified<U, V>(level, positions, count, out);
    }
}

template <WideKind Kind, D3DTEXTUREADDRESS U, D3DTEXTUREADDRESS V>
void WideFromCoordinates(const SampledLevel& level, const float* u, const float* v, int count, D3DCOLOR,
                         std::uint32_t* out) {
    RunWideKernel<Kind, U, V>(level, FromCoordinates<Kind != WideKind::Point>(level, u, v), count, out);
}

template <WideKind Kind, D3DTEXTUREADDRESS U, D3DTEXTUREADDRESS V>
void WideAtPositions(const SampledLevel& level, const int* fx, const int* fy, int count, D3DCOLOR, std::uint32_t* out) {
    RunWideKernel<Kind, U, V>(level, AtPositions(level, fx, fy), count, out);
}

template <WideKind Kind, D3DTEXTUREADDRESS U, D3DTEXTUREADDRESS V>
bool WideAlongRow(const SampledLevel& level, const RowTexels& row, int x, int count, D3DCOLOR, std::uint32_t* out) {
    const UINT size[2] = {level.width, level.height};
    const bool wrap[2] = {U == D3DTADDRESS_WRAP, V == D3DTADDRESS_WRAP};
    SteppedPositions positions;
    if (count > BatchPixels ||
        !StepRow(row, x, std::min((count + 7) & ~7, BatchPixels), Kind != WideKind::Point, size, wrap, positions)) {
        return false;
    }
    RunWideKernel<Kind, U, V>(level, positions, count, out);
    return true;
}

}  // namespace

void WideInterpolateRow(const TriangleSetup& t, int y, int x, int count, float* u, float* v, float* w) {
    const float rowOffset = static_cast<float>(y) - t.originY;
    const __m256 qRow = _mm256_set1_ps(t.q.base + t.q.dy * rowOffset);
    const __m256 uRow = _mm256_set1_ps(t.uq.base + t.uq.dy * rowOffset);
    const __m256 vRow = _mm256_set1_ps(t.vq.base + t.vq.dy * rowOffset);
    const __m256 qdx = _mm256_set1_ps(t.q.dx), udx = _mm256_set1_ps(t.uq.dx), vdx = _mm256_set1_ps(t.vq.dx);
    const __m256 origin = _mm256_set1_ps(t.originX);
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    if (t.q.dx == 0.0f) {
        // q is the same along the row (no perspective across it): qRow + 0 x dx is qRow in every
        // lane, so one division serves the whole row with the same bits.
        const __m256 wi = _mm256_div_ps(_mm256_set1_ps(1.0f), qRow);
        for (int i = 0; i < count; i += 8) {
            const __m256 px = _mm256_cvtepi32_ps(_mm256_add_epi32(_mm256_set1_epi32(x + i), lanes));
            const __m256 dx = _mm256_sub_ps(px, origin);
            _mm256_storeu_ps(u + i, _mm256_mul_ps(_mm256_add_ps(uRow, _mm256_mul_ps(udx, dx)), wi));
            _mm256_storeu_ps(v + i, _mm256_mul_ps(_mm256_add_ps(vRow, _mm256_mul_ps(vdx, dx)), wi));
            _mm256_storeu_ps(w + i, wi);
        }
        return;
    }
    for (int i = 0; i < count; i += 8) {
        const __m256 px = _mm256_cvtepi32_ps(_mm256_add_epi32(_mm256_set1_epi32(x + i), lanes));
        const __m256 dx = _mm256_sub_ps(px, origin);
        // Multiply then add, never fused, so every lane matches the scalar formula.
        const __m256 wi = _mm256_div_ps(_mm256_set1_ps(1.0f), _mm256_add_ps(qRow, _mm256_mul_ps(qdx, dx)));
        _mm256_storeu_ps(u + i, _mm256_mul_ps(_mm256_add_ps(uRow, _mm256_mul_ps(udx, dx)), wi));
        _mm256_storeu_ps(v + i, _mm256_mul_ps(_mm256_add_ps(vRow, _mm256_mul_ps(vdx, dx)), wi));
        _mm256_storeu_ps(w + i, wi);
    }
}

void WideRowPositions(const RowTexels& row, int x, int count, bool linear, const UINT size[2], const bool wrap[2],
                      int* fx, int* fy) {
    const int filled = std::min((count + 7) & ~7, BatchPixels);
    SteppedPositions positions;
    if (!StepRow(row, x, filled, linear, size, wrap, positions)) {
        RowPositions(row, x, filled, linear, fx, fy);
        return;
    }
    GroupCursor<SteppedPositions> cursor(positions);
    for (int i = 0; i < filled; i += 8, cursor.Next()) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(fx + i), cursor.X());
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(fy + i), cursor.Y());
    }
}

void WideLineRun(const LineWalk& walk, int first, int count, bool coordinates, float* t, int* minor, float* u, float* v,
                 float* w) {
    LineRunGroups<Lanes256>(walk, first, count, coordinates, t, minor, u, v, w);
}

void WideModulate(const std::uint32_t* a, const std::uint32_t* b, std::uint32_t* out, int count) {
    const __m256i zero = _mm256_setzero_si256();
    for (int i = 0; i < count; i += 8) {
        const __m256i va = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i));
        const __m256i vb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i));
        const __m256i lo = MulDiv255<Lanes256>(_mm256_unpacklo_epi8(va, zero), _mm256_unpacklo_epi8(vb, zero));
        const __m256i hi = MulDiv255<Lanes256>(_mm256_unpackhi_epi8(va, zero), _mm256_unpackhi_epi8(vb, zero));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_packus_epi16(lo, hi));
    }
}

namespace {

// The product of two rows blended into the target in one pass, for every whole group of eight;
// the product's 16-bit channels go straight into the blend, never to memory. The rest goes
// through the two separate loops, which compute the same.
template <D3DBLEND SourceFactor, D3DBLEND DestFactor>
void ModulateBlendRow(const std::uint32_t* a, const std::uint32_t* b, std::uint32_t* product, std::uint32_t* dest,
                      int count) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i opaque = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i va = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i));
        const __m256i vb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i));
        const __m256i d = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(dest + i)), opaque);
        const __m256i sLow = MulDiv255<Lanes256>(_mm256_unpacklo_epi8(va, zero), _mm256_unpacklo_epi8(vb, zero));
        const __m256i sHigh = MulDiv255<Lanes256>(_mm256_unpackhi_epi8(va, zero), _mm256_unpackhi_epi8(vb, zero));
        const __m256i low = BlendLanes<Lanes256, SourceFactor, DestFactor>(sLow, _mm256_unpacklo_epi8(d, zero));
        const __m256i high = BlendLanes<Lanes256, SourceFactor, DestFactor>(sHigh, _mm256_unpackhi_epi8(d, zero));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dest + i),
                            _mm256_or_si256(_mm256_packus_epi16(low, high), opaque));
    }
    if (i < count) {
        WideModulate(a + i, b + i, product + i, count - i);
        BlendRow<Lanes256, SourceFactor, DestFactor>(product + i, dest + i, count - i);
    }
}

}  // namespace

BlendFunction WideBlender(D3DBLEND source, D3DBLEND dest) { return BlendFor<Lanes256>(source, dest); }

template <D3DBLEND S, D3DBLEND D>
struct RowKernel {
    static void Run(const std::uint32_t* a, const std::uint32_t* b, std::uint32_t* product, std::uint32_t* dest,
                    int count) {
        ModulateBlendRow<S, D>(a, b, product, dest, count);
    }
};

ModulateBlendFunction WideModulateBlender(D3DBLEND source, D3DBLEND dest) {
    return FusedBlendKernel<ModulateBlendFunction, RowKernel>(source, dest);
}

OneColorShadeFunction WideOneColorShader(D3DFOGMODE fog, D3DBLEND source, D3DBLEND dest) {
    return OneColorShaderFor<Lanes256>(fog, source, dest);
}

void WideFog(const ShadeState& shade, PixelBatch& batch) { FogFor<Lanes256>(shade, batch); }

}  // namespace zq::raster

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

namespace zq::raster {

bool WideKernelsAvailable() {
    static const bool Available = __builtin_cpu_supports("avx2") != 0;
    return Available;
}

// The kernel for a filter, a pair of address modes, magnifying or not, for one signature. Point
// sampling has one kernel for both: picking from one load lost more on lines than it won on
// magnified rows.
enum class WideEntry { FromCoordinates, AtPositions, AlongRow };

template <WideEntry Entry, WideKind Kind, D3DTEXTUREADDRESS U, D3DTEXTUREADDRESS V>
constexpr auto WideKernelPointer() {
    if constexpr (Entry == WideEntry::AlongRow) {
        return &WideAlongRow<Kind, U, V>;
    } else if constexpr (Entry == WideEntry::AtPositions) {
        return &WideAtPositions<Kind, U, V>;
    } else {
        return &WideFromCoordinates<Kind, U, V>;
    }
}

template <class Function, WideEntry Entry, WideKind Kind, D3DTEXTUREADDRESS U, D3DTEXTUREADDRESS V>
constexpr Function ChosenWideKernel = WideKernelPointer<Entry, Kind, U, V>();

template <class Function, WideEntry Entry, WideKind Kind>
Function WideKernelFor(bool wrapU, bool wrapV) {
    constexpr D3DTEXTUREADDRESS Wrap = D3DTADDRESS_WRAP, Clamp = D3DTADDRESS_CLAMP;
    if (wrapU) {
        return wrapV ? ChosenWideKernel<Function, Entry, Kind, Wrap, Wrap>
                     : ChosenWideKernel<Function, Entry, Kind, Wrap, Clamp>;
    }
    return wrapV ? ChosenWideKernel<Function, Entry, Kind, Clamp, Wrap>
                 : ChosenWideKernel<Function, Entry, Kind, Clamp, Clamp>;
}

template <class Function, WideEntry Entry>
Function WideKernel(D3DTEXTUREFILTERTYPE filter, D3DTEXTUREADDRESS u, D3DTEXTUREADDRESS v, bool magnifying) {
    const bool wrapU = u == D3DTADDRESS_WRAP, wrapV = v == D3DTADDRESS_WRAP;
    const bool clampU = u == D3DTADDRESS_CLAMP, clampV = v == D3DTADDRESS_CLAMP;
    if (!(wrapU || clampU) || !(wrapV || clampV)) {
        return nullptr;
    }
    if (!IsLinearFilter(filter)) {
        return WideKernelFor<Function, Entry, WideKind::Point>(wrapU, wrapV);
    }
    return magnifying ? WideKernelFor<Function, Entry, WideKind::LinearMagnified>(wrapU, wrapV)
                      : WideKernelFor<Function, Entry, WideKind::Linear>(wrapU, wrapV);
}

SampleFunction WideSampler(D3DTEXTUREFILTERTYPE filter, D3DTEXTUREADDRESS u, D3DTEXTUREADDRESS v, bool magnifying) {
    return WideKernel<SampleFunction, WideEntry::FromCoordinates>(filter, u, v, magnifying);
}

PositionSampleFunction WidePositionSampler(D3DTEXTUREFILTERTYPE filter, D3DTEXTUREADDRESS u, D3DTEXTUREADDRESS v,
                                           bool magnifying) {
    return WideKernel<PositionSampleFunction, WideEntry::AtPositions>(filter, u, v, magnifying);
}

RowSampleFunction WideRowSampler(D3DTEXTUREFILTERTYPE filter, D3DTEXTUREADDRESS u, D3DTEXTUREADDRESS v,
                                 bool magnifying) {
    return WideKernel<RowSampleFunction, WideEntry::AlongRow>(filter, u, v, magnifying);
}

}  // namespace zq::raster
