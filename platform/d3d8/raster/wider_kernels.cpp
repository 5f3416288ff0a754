// Everything between the target pragmas is compiled for AVX-512 and runs only in the avx512 tier
// (kernel_tier.h), which WiderKernelsAvailable() allows; the test for it after them is plain code. Headers are all
// included first, so none of their inline code is compiled for AVX-512 here.
#include "platform/d3d8/raster/wider_kernels.h"

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "platform/d3d8/raster/line_walk.h"
#include "platform/d3d8/raster/pixel_pipeline.h"
#include "platform/d3d8/raster/row_coordinates.h"
#include "platform/d3d8/raster/wide_kernels.h"

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx512f,avx512bw"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw")
// GCC's own AVX-512 intrinsics start some results from a deliberately undefined register, which
// its uninitialised-use check reports wherever they are inlined.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

// Inside the region on purpose: its loops (internal to this file) are compiled here for AVX-512.
#include "platform/d3d8/raster/lane_kernels.h"

namespace zq::raster {
namespace {

// The lane operations the shared pixel arithmetic (lane_kernels.h) is written with. The byte
// unpacks and packs work within 128-bit lanes, as the narrower types' do, so a pixel's channels
// come back where they were.
struct Lanes512 {
    using V = __m512i;
    static constexpr int Pixels = 16;
    static V Zero() { return _mm512_setzero_si512(); }
    static V Set16(short v) { return _mm512_set1_epi16(v); }
    static V Set32(std::uint32_t v) { return _mm512_set1_epi32(static_cast<int>(v)); }
    static V Add16(V a, V b) { return _mm512_add_epi16(a, b); }
    static V Sub16(V a, V b) { return _mm512_sub_epi16(a, b); }
    static V Mul16(V a, V b) { return _mm512_mullo_epi16(a, b); }
    static V MulHigh16(V a, V b) { return _mm512_mulhi_epu16(a, b); }
    static V AddSaturate16(V a, V b) { return _mm512_adds_epu16(a, b); }
    static V Min16(V a, V b) { return _mm512_min_epi16(a, b); }
    static V Or(V a, V b) { return _mm512_or_si512(a, b); }
    static V And(V a, V b) { return _mm512_and_si512(a, b); }
    static V AndNot(V a, V b) { return _mm512_andnot_si512(a, b); }
    static V Low8(V a) { return _mm512_unpacklo_epi8(a, Zero()); }
    static V High8(V a) { return _mm512_unpackhi_epi8(a, Zero()); }
    static V Pack16(V a, V b) { return _mm512_packus_epi16(a, b); }
    static V BroadcastAlpha(V a) {
        const __m128i alpha = _mm_setr_epi8(6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15);
        return _mm512_shuffle_epi8(a, _mm512_broadcast_i32x4(alpha));
    }
    static V AlphaLanes() { return _mm512_set1_epi64(static_cast<long long>(0xFFFF000000000000ull)); }
    static V Add32(V a, V b) { return _mm512_add_epi32(a, b); }
    static void Store(std::uint32_t* p, V v) { _mm512_storeu_si512(p, v); }
    template <int Bits>
    static V ShiftLeft32(V a) {
        return _mm512_slli_epi32(a, Bits);
    }
    static V PairLow32(V a) { return _mm512_unpacklo_epi32(a, a); }
    static V PairHigh32(V a) { return _mm512_unpackhi_epi32(a, a); }

    using F = __m512;
    static F SetF(float v) { return _mm512_set1_ps(v); }
    static F AddF(F a, F b) { return _mm512_add_ps(a, b); }
    static F SubF(F a, F b) { return _mm512_sub_ps(a, b); }
    static F MulF(F a, F b) { return _mm512_mul_ps(a, b); }
    static F DivF(F a, F b) { return _mm512_div_ps(a, b); }
    static void StoreF(float* p, F v) { _mm512_storeu_ps(p, v); }
    static F MaxF(F a, F b) { return _mm512_max_ps(a, b); }
    static F MinF(F a, F b) { return _mm512_min_ps(a, b); }
    static V GreaterMask(F a, F b) {
        return _mm512_maskz_mov_epi32(_mm512_cmp_ps_mask(a, b, _CMP_GT_OQ), _mm512_set1_epi32(-1));
    }
    static V Truncate(F a) { return _mm512_cvttps_epi32(a); }
    static F ToFloat(V a) { return _mm512_cvtepi32_ps(a); }
    static V Bits(F a) { return _mm512_castps_si512(a); }
    static F FromBits(V a) { return _mm512_castsi512_ps(a); }

    // For the one-colour kernel: masks are cheap here, and a run's pixels are scattered (a run
    // never holds one pixel twice).
    using Mask = __mmask16;
    static V Lanes() { return _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15); }
    static V Sub32(V a, V b) { return _mm512_sub_epi32(a, b); }
    static V Mul32(V a, V b) { return _mm512_mullo_epi32(a, b); }
    static Mask FirstLanes(int n) { return static_cast<Mask>((1u << n) - 1u); }
    static V LoadLanes(const void* p, Mask mask, int) { return _mm512_maskz_loadu_epi32(mask, p); }
    static void StoreLanes(std::uint32_t* p, Mask mask, int, V v) { _mm512_mask_storeu_epi32(p, mask, v); }
    static V GatherLanes(const std::uint32_t* base, V offsets, Mask mask) {
        return _mm512_mask_i32gather_epi32(Zero(), mask, offsets, base, 4);
    }
    static void ScatterLanes(std::uint32_t* base, V offsets, Mask mask, int, V v) {
        _mm512_mask_i32scatter_epi32(base, mask, offsets, v, 4);
    }
};

// One axis of a level, addressed as the 256-bit kernels address it: wrapping keeps the low bits
// of a power-of-two size; any other size takes the remainder by a quotient worked out in floating
// point, which for the pinned indices is never too large and at most one too small.
struct Axis512 {
    explicit Axis512(UINT n)
        : size(_mm512_set1_epi32(static_cast<int>(n))), last(_mm512_set1_epi32(static_cast<int>(n - 1))),
          inverse(_mm512_set1_ps(1.0f / static_cast<float>(n))), powerOfTwo((n & (n - 1)) == 0) {}
    __m512i size, last;
    __m512 inverse;
    bool powerOfTwo;
};

template <D3DTEXTUREADDRESS Mode>
inline __m512i Address512(__m512i i, const Axis512& axis) {
    if constexpr (Mode == D3DTADDRESS_CLAMP) {
        return _mm512_min_epi32(_mm512_max_epi32(i, _mm512_setzero_si512()), axis.last);
    } else {
        if (axis.powerOfTwo) {
            return _mm512_and_si512(i, axis.last);
        }
        // Most groups lie within one period already: no division then.
        if (_mm512_cmple_epu32_mask(i, axis.last) == 0xFFFF) {
            return i;
        }
        const __m512 quotient = _mm512_roundscale_ps(_mm512_mul_ps(_mm512_cvtepi32_ps(i), axis.inverse),
                                                     _MM_FROUND_TO_NEG_INF);
        const __m512i r = _mm512_sub_epi32(i, _mm512_mullo_epi32(_mm512_cvttps_epi32(quotient), axis.size));
        return _mm512_mask_sub_epi32(r, _mm512_cmpge_epi32_mask(r, axis.size), r, axis.size);
    }
}

// The whole texel of sixteen coordinates: the pinned coordinate floored, which is the portable
// position (the pinned coordinate times 64 is exact) without its 6 fraction bits.
inline __m512i TexelOf(__m512 coordinate, float size) {
    const __m512 t = _mm512_mul_ps(coordinate, _mm512_set1_ps(size));
    const __m512 pinned = _mm512_min_ps(_mm512_max_ps(t, _mm512_set1_ps(-TexelPin)), _mm512_set1_ps(TexelPin));
    return _mm512_cvttps_epi32(_mm512_roundscale_ps(pinned, _MM_FROUND_TO_NEG_INF));
}

// Sixteen point samples a gather; the last group masked, so nothing past `count` is read or written.
template <D3DTEXTUREADDRESS U, D3DTEXTUREADDRESS V>
void PointFromCoordinates(const SampledLevel& level, const float* u, const float* v, int count, D3DCOLOR,
                          std::uint32_t* out) {
    const Axis512 across(level.width), down(level.height);
    const __m512i width = _mm512_set1_epi32(static_cast<int>(level.width));
    const float fw = static_cast<float>(level.width), fh = static_cast<float>(level.height);
    const int* texels = reinterpret_cast<const int*>(level.texels.data());
    for (int i = 0; i < count; i += 16) {
        const auto mask = static_cast<__mmask16>(count - i >= 16 ? 0xFFFFu : (1u << (count - i)) - 1u);
        const __m512i x = Address512<U>(TexelOf(_mm512_maskz_loadu_ps(mask, u + i), fw), across);
        const __m512i y = Address512<V>(TexelOf(_mm512_maskz_loadu_ps(mask, v + i), fh), down);
        const __m512i index = _mm512_add_epi32(_mm512_mullo_epi32(y, width), x);
        const __m512i texel = _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), mask, index, texels, 4);
        _mm512_mask_storeu_epi32(out + i, mask, texel);
    }
}

// The fixed-point values of `count` pixels of a row from column x, on each axis all within the
// level (0 <= value < size x 65536): there every address mode keeps the texel, and the point
// samplers' texel is the value's whole part. The first pixel's values and the steps, or false.
inline bool RowInsideLevel(const RowTexels& row, int x, int count, const SampledLevel& level, std::int32_t first[2],
                           std::int32_t step[2]) {
    const UINT size[2] = {level.width, level.height};
    for (int axis = 0; axis < 2; ++axis) {
        const std::int64_t perPixel = count > 1 ? row.step[axis] : 0;
        const std::int64_t a = row.start[axis] + row.step[axis] * x;
        const std::int64_t b = a + perPixel * (count - 1);
        if (std::min(a, b) < 0 || std::max(a, b) >= (static_cast<std::int64_t>(size[axis]) << RowFractionBits)) {
            return false;
        }
        first[axis] = static_cast<std::int32_t>(a);
        step[axis] = static_cast<std::int32_t>(perPixel);  // |step| x (count - 1) fits the level
    }
    return true;
}

// Magnified, the sixteen pixels of a group mostly read within a window of 4 rows of 8 texels:
// four row loads and one two-register permute pick them, where a gather would cost several times
// as much. The window is placed from the group's lowest and highest values on each axis (the
// values are linear in the column) and kept inside the level; a group that reaches further is
// gathered.
struct TexelWindow {
    static constexpr int Rows = 4, Columns = 8;
    explicit TexelWindow(const SampledLevel& level)
        : texels(reinterpret_cast<const int*>(level.texels.data())), width(static_cast<int>(level.width)),
          usable(level.width >= Columns && level.height >= Rows), lastLeft(width - Columns),
          lastTop(static_cast<int>(level.height) - Rows), widthLanes(_mm512_set1_epi32(width)) {}

    // The texels at whole parts x, y; [lowU, highU] and [lowV, highV] bound the group's values.
    __m512i Sample(__m512i x, __m512i y, std::int32_t lowU, std::int32_t highU, std::int32_t lowV, std::int32_t highV,
                   __mmask16 mask) const {
        const int left = lowU >> RowFractionBits, top = lowV >> RowFractionBits;
        if (!usable || (highU >> RowFractionBits) - left >= Columns || (highV >> RowFractionBits) - top >= Rows) {
            // A texel row starts at row x width, one 16-bit multiply-add: both are below 2^15.
            const __m512i index = _mm512_add_epi32(_mm512_madd_epi16(y, widthLanes), x);
            return _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), mask, index, texels, 4);
        }
        const int column0 = std::min(left, lastLeft), row0 = std::min(top, lastTop);
        const int* start = texels + static_cast<std::ptrdiff_t>(row0) * width + column0;
        const std::ptrdiff_t pitch = width;
        auto rowOf = [start, pitch](int r) {
            return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(start + r * pitch));
        };
        const __m512i upper = _mm512_inserti64x4(_mm512_castsi256_si512(rowOf(0)), rowOf(1), 1);
        const __m512i lower = _mm512_inserti64x4(_mm512_castsi256_si512(rowOf(2)), rowOf(3), 1);
        const __m512i at = _mm512_sub_epi32(_mm512_add_epi32(_mm512_slli_epi32(y, 3), x),
                                            _mm512_set1_epi32(row0 * Columns + column0));
        return _mm512_permutex2var_epi32(upper, at, lower);
    }

    const int* texels;
    int width;
    bool usable;
    int lastLeft, lastTop;
    __m512i widthLanes;
};

// Point samples along a row x one colour, blended into `dest`, sixteen pixels at a time: the row
// sampler and the one-colour kernel in one pass, for rows inside the level. The last group is
// masked, so nothing past `count` is read or written.
template <D3DBLEND SourceFactor, D3DBLEND DestFactor>
bool ShadeRowPoints(const SampledLevel& level, const RowTexels& row, int x, int count, std::uint32_t color,
                    std::uint32_t* dest) {
    std::int32_t first[2], step[2];
    if (count <= 0 || count > BatchPixels || level.width >= WideLevelSideLimit || level.height >= WideLevelSideLimit ||
        !RowInsideLevel(row, x, count, level, first, step)) {
        return false;
    }
    using L = Lanes512;
    const __m512i lanes = L::Lanes();
    // Wrapping arithmetic: the lanes that are drawn stay inside the level, so they are exact.
    __m512i u = _mm512_add_epi32(_mm512_set1_epi32(first[0]), _mm512_mullo_epi32(_mm512_set1_epi32(step[0]), lanes));
    __m512i v = _mm512_add_epi32(_mm512_set1_epi32(first[1]), _mm512_mullo_epi32(_mm512_set1_epi32(step[1]), lanes));
    const __m512i stepU = _mm512_set1_epi32(static_cast<int>(static_cast<std::uint32_t>(step[0]) * 16u));
    const __m512i stepV = _mm512_set1_epi32(static_cast<int>(static_cast<std::uint32_t>(step[1]) * 16u));
    const TexelWindow window(level);
    const __m512i opaque = L::Set32(0xFF000000u);
    const __m512i channels = L::Low8(L::Set32(color));
    // Copied out: the stores to the target may alias anything whose address was taken.
    const std::int32_t firstU = first[0], firstV = first[1], perU = step[0], perV = step[1];
    // The texels of the group of `pixels` from pixel i, whose values lie between the first's
    // and the last's.
    auto sample = [firstU, firstV, perU, perV, &window](__m512i us, __m512i vs, int i, int pixels, __mmask16 mask) {
        const std::int32_t au = firstU + perU * i, bu = au + perU * (pixels - 1);
        const std::int32_t av = firstV + perV * i, bv = av + perV * (pixels - 1);
        return window.Sample(_mm512_srli_epi32(us, RowFractionBits), _mm512_srli_epi32(vs, RowFractionBits),
                             std::min(au, bu), std::max(au, bu), std::min(av, bv), std::max(av, bv), mask);
    };
    // The target's X byte is not read: the pair does not weigh by the target's alpha, and the
    // result's alpha is made opaque.
    constexpr auto WeighsByTargetAlpha = [](D3DBLEND f) {
        return f == D3DBLEND_DESTALPHA || f == D3DBLEND_INVDESTALPHA || f == D3DBLEND_SRCALPHASAT;
    };
    static_assert(!WeighsByTargetAlpha(SourceFactor) && !WeighsByTargetAlpha(DestFactor));
    auto shade = [&](__m512i texel, __m512i d) {
        const __m512i low = BlendLanes<L, SourceFactor, DestFactor>(MulDiv255<L>(L::Low8(texel), channels), L::Low8(d));
        const __m512i high = BlendLanes<L, SourceFactor, DestFactor>(MulDiv255<L>(L::High8(texel), channels),
                                                                     L::High8(d));
        return L::Or(L::Pack16(low, high), opaque);
    };
    int i = 0;
    for (; i + 16 <= count; i += 16) {
        _mm512_storeu_si512(dest + i, shade(sample(u, v, i, 16, 0xFFFF), _mm512_loadu_si512(dest + i)));
        u = _mm512_add_epi32(u, stepU);
        v = _mm512_add_epi32(v, stepV);
    }
    if (i < count) {
        const auto mask = static_cast<__mmask16>((1u << (count - i)) - 1u);
        _mm512_mask_storeu_epi32(dest + i, mask,
                                 shade(sample(u, v, i, count - i, mask), _mm512_maskz_loadu_epi32(mask, dest + i)));
    }
    return true;
}

template <D3DBLEND S, D3DBLEND D>
struct RowPointsKernel {
    static bool Run(const SampledLevel& level, const RowTexels& row, int x, int count, std::uint32_t color,
                    std::uint32_t* dest) {
        return ShadeRowPoints<S, D>(level, row, x, count, color, dest);
    }
};

}  // namespace

RowShadeFunction WiderRowShader(D3DTEXTUREFILTERTYPE filter, D3DTEXTUREADDRESS, D3DTEXTUREADDRESS, bool,
                                D3DBLEND source, D3DBLEND dest) {
    if (IsLinearFilter(filter)) {
        return nullptr;
    }
    return FusedBlendKernel<RowShadeFunction, RowPointsKernel>(source, dest);
}

void WiderLineRun(const LineWalk& walk, int first, int count, bool coordinates, float* t, int* minor, float* u,
                  float* v, float* w) {
    LineRunGroups<Lanes512>(walk, first, count, coordinates, t, minor, u, v, w);
}

SampleFunction WiderSampler(D3DTEXTUREFILTERTYPE filter, D3DTEXTUREADDRESS u, D3DTEXTUREADDRESS v) {
    const bool wrapU = u == D3DTADDRESS_WRAP, wrapV = v == D3DTADDRESS_WRAP;
    if (IsLinearFilter(filter) || !(wrapU || u == D3DTADDRESS_CLAMP) || !(wrapV || v == D3DTADDRESS_CLAMP)) {
        return nullptr;
    }
    constexpr D3DTEXTUREADDRESS Wrap = D3DTADDRESS_WRAP, Clamp = D3DTADDRESS_CLAMP;
    if (wrapU) {
        return wrapV ? &PointFromCoordinates<Wrap, Wrap> : &PointFromCoordinates<Wrap, Clamp>;
    }
    return wrapV ? &PointFromCoordinates<Clamp, Wrap> : &PointFromCoordinates<Clamp, Clamp>;
}

OneColorShadeFunction WiderOneColorShader(D3DFOGMODE fog, D3DBLEND source, D3DBLEND dest) {
    return OneColorShaderFor<Lanes512>(fog, source, dest);
}

}  // namespace zq::raster

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC diagnostic pop
#pragma GCC pop_options
#endif

namespace zq::raster {

bool WiderKernelsAvailable() {
    static const bool Available = __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512bw") != 0;
    return Available;
}

}  // namespace zq::raster
