#include "platform/d3d8/raster/line_walk.h"

namespace zq::raster {

void LineRun(const LineWalk& walk, int first, int count, bool coordinates, float* t, int* minor, float* u, float* v,
             float* w) {
    const __m128 start = _mm_set1_ps(walk.major0);
    const __m128 scale = _mm_set1_ps(walk.inverseSpan);
    const __m128 minorStart = _mm_set1_ps(walk.minor0);
    const __m128 minorRun = _mm_set1_ps(walk.minorRun);
    const __m128 q0 = _mm_set1_ps(walk.q0), dq = _mm_set1_ps(walk.dq);
    const __m128 u0 = _mm_set1_ps(walk.u0), du = _mm_set1_ps(walk.du);
    const __m128 v0 = _mm_set1_ps(walk.v0), dv = _mm_set1_ps(walk.dv);
    for (int k = 0; k < count; k += 4) {
        const __m128i column = _mm_add_epi32(_mm_set1_epi32(first + k), _mm_setr_epi32(0, 1, 2, 3));
        const __m128 tk = _mm_mul_ps(_mm_sub_ps(_mm_cvtepi32_ps(column), start), scale);
        const __m128 rounded = _mm_add_ps(_mm_add_ps(minorStart, _mm_mul_ps(minorRun, tk)), _mm_set1_ps(0.5f));
        const __m128i truncated = _mm_cvttps_epi32(rounded);
        const __m128i m = _mm_add_epi32(truncated, _mm_castps_si128(_mm_cmpgt_ps(_mm_cvtepi32_ps(truncated), rounded)));
        _mm_storeu_ps(t + k, tk);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(minor + k), m);
        if (coordinates) {
            const __m128 wk = _mm_div_ps(_mm_set1_ps(1.0f), _mm_add_ps(q0, _mm_mul_ps(dq, tk)));
            _mm_storeu_ps(u + k, _mm_mul_ps(_mm_add_ps(u0, _mm_mul_ps(du, tk)), wk));
            _mm_storeu_ps(v + k, _mm_mul_ps(_mm_add_ps(v0, _mm_mul_ps(dv, tk)), wk));
            _mm_storeu_ps(w + k, wk);
        }
    }
}

}  // namespace zq::raster
