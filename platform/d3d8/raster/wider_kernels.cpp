// Everything between the target pragmas is compiled for AVX-512 and runs only after
// WiderKernelsAvailable() said yes; the test for it after them is plain code. Headers are all
// included first, so none of their inline code is compiled for AVX-512 here.
#include "platform/d3d8/raster/wider_kernels.h"

#include <immintrin.h>

#include <array>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "platform/d3d8/raster/line_walk.h"
#include "platform/d3d8/raster/pixel_pipeline.h"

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
    static constexpr int kPixels = 16;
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

}  // namespace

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
    static const bool available = __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512bw") != 0;
    return available;
}

}  // namespace zq::raster
