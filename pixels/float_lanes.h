// Four single-precision lanes with the same IEEE operations per lane whether SSE2 is there or
// not, so that code written once gives the same bits on every build.
#pragma once

#include <bit>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>

struct FloatLanes {
    __m128 v;
};

inline FloatLanes LoadLanes(const float* p) { return FloatLanes{_mm_load_ps(p)}; }
inline void StoreLanes(float* p, FloatLanes a) { _mm_store_ps(p, a.v); }
inline FloatLanes BroadcastLanes(float x) { return FloatLanes{_mm_set1_ps(x)}; }
inline FloatLanes operator+(FloatLanes a, FloatLanes b) { return FloatLanes{_mm_add_ps(a.v, b.v)}; }
inline FloatLanes operator-(FloatLanes a, FloatLanes b) { return FloatLanes{_mm_sub_ps(a.v, b.v)}; }
inline FloatLanes operator*(FloatLanes a, FloatLanes b) { return FloatLanes{_mm_mul_ps(a.v, b.v)}; }
inline FloatLanes operator/(FloatLanes a, FloatLanes b) { return FloatLanes{_mm_div_ps(a.v, b.v)}; }
// a < b ? a : b and a > b ? a : b, lane by lane.
inline FloatLanes MinLanes(FloatLanes a, FloatLanes b) { return FloatLanes{_mm_min_ps(a.v, b.v)}; }
inline FloatLanes MaxLanes(FloatLanes a, FloatLanes b) { return FloatLanes{_mm_max_ps(a.v, b.v)}; }
// Lanes of `mask` are all ones or all zeros.
inline FloatLanes SelectLanes(FloatLanes mask, FloatLanes a, FloatLanes b) {
    return FloatLanes{_mm_or_ps(_mm_and_ps(mask.v, a.v), _mm_andnot_ps(mask.v, b.v))};
}
// All ones where a < b, zeros elsewhere.
inline FloatLanes LessLanes(FloatLanes a, FloatLanes b) { return FloatLanes{_mm_cmplt_ps(a.v, b.v)}; }
// a where `mask` is all ones, +0 where it is all zeros.
inline FloatLanes MaskLanes(FloatLanes mask, FloatLanes a) { return FloatLanes{_mm_and_ps(mask.v, a.v)}; }
inline void TruncateLanes(FloatLanes a, std::int32_t* out) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_cvttps_epi32(a.v));
}
// Rows become columns: lane j of a, b, c, d becomes lane 0, 1, 2, 3 of the j-th. Bits move
// unchanged, so masks survive.
inline void TransposeLanes(FloatLanes& a, FloatLanes& b, FloatLanes& c, FloatLanes& d) {
    _MM_TRANSPOSE4_PS(a.v, b.v, c.v, d.v);
}
#else
struct FloatLanes {
    float v[4];
};

inline FloatLanes LoadLanes(const float* p) { return FloatLanes{{p[0], p[1], p[2], p[3]}}; }
inline void StoreLanes(float* p, FloatLanes a) {
    for (int i = 0; i < 4; ++i) {
        p[i] = a.v[i];
    }
}
inline FloatLanes BroadcastLanes(float x) { return FloatLanes{{x, x, x, x}}; }
#define ZQ_LANEWISE(op)           \
    FloatLanes r;                 \
    for (int i = 0; i < 4; ++i) { \
        r.v[i] = op;              \
    }                             \
    return r
inline FloatLanes operator+(FloatLanes a, FloatLanes b) { ZQ_LANEWISE(a.v[i] + b.v[i]); }
inline FloatLanes operator-(FloatLanes a, FloatLanes b) { ZQ_LANEWISE(a.v[i] - b.v[i]); }
inline FloatLanes operator*(FloatLanes a, FloatLanes b) { ZQ_LANEWISE(a.v[i] * b.v[i]); }
inline FloatLanes operator/(FloatLanes a, FloatLanes b) { ZQ_LANEWISE(a.v[i] / b.v[i]); }
inline FloatLanes MinLanes(FloatLanes a, FloatLanes b) { ZQ_LANEWISE(a.v[i] < b.v[i] ? a.v[i] : b.v[i]); }
inline FloatLanes MaxLanes(FloatLanes a, FloatLanes b) { ZQ_LANEWISE(a.v[i] > b.v[i] ? a.v[i] : b.v[i]); }
inline FloatLanes SelectLanes(FloatLanes mask, FloatLanes a, FloatLanes b) {
    ZQ_LANEWISE(std::bit_cast<std::uint32_t>(mask.v[i]) ? a.v[i] : b.v[i]);
}
inline FloatLanes LessLanes(FloatLanes a, FloatLanes b) {
    ZQ_LANEWISE(std::bit_cast<float>(a.v[i] < b.v[i] ? 0xFFFFFFFFu : 0u));
}
inline FloatLanes MaskLanes(FloatLanes mask, FloatLanes a) {
    ZQ_LANEWISE(std::bit_cast<std::uint32_t>(mask.v[i]) ? a.v[i] : 0.0f);
}
#undef ZQ_LANEWISE
inline void TruncateLanes(FloatLanes a, std::int32_t* out) {
    for (int i = 0; i < 4; ++i) {
        const float x = a.v[i];
        out[i] = x >= -2147483648.0f && x < 2147483648.0f ? static_cast<std::int32_t>(x) : INT32_MIN;
    }
}
inline void TransposeLanes(FloatLanes& a, FloatLanes& b, FloatLanes& c, FloatLanes& d) {
    FloatLanes* rows[4] = {&a, &b, &c, &d};
    std::uint32_t bits[4][4];
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            bits[j][i] = std::bit_cast<std::uint32_t>(rows[i]->v[j]);
        }
    }
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            rows[i]->v[j] = std::bit_cast<float>(bits[i][j]);
        }
    }
}
#endif

// The lanes added in a fixed order: (0 + 1) + (2 + 3).
inline float SumLanes(FloatLanes a) {
    alignas(16) float lanes[4];
    StoreLanes(lanes, a);
    return (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
}

inline float MinOfLanes(FloatLanes a) {
    alignas(16) float lanes[4];
    StoreLanes(lanes, a);
    const float low = lanes[0] < lanes[1] ? lanes[0] : lanes[1];
    const float high = lanes[2] < lanes[3] ? lanes[2] : lanes[3];
    return low < high ? low : high;
}

inline float MaxOfLanes(FloatLanes a) {
    alignas(16) float lanes[4];
    StoreLanes(lanes, a);
    const float low = lanes[0] > lanes[1] ? lanes[0] : lanes[1];
    const float high = lanes[2] > lanes[3] ? lanes[2] : lanes[3];
    return low > high ? low : high;
}
