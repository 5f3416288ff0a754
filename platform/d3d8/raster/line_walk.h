// A line segment's pixels along its major axis: the pixel centre of each major column, the
// parameter t there (0 at the start, 1 at the end), the minor coordinate rounded to the nearest,
// and the perspective-correct texture coordinates and w. One pixel at a time and the lane
// kernels compute every value with the same steps, so they agree bit for bit.
#pragma once

#include <emmintrin.h>

#include <algorithm>

namespace zq::raster {

struct LineWalk {
    float major0, inverseSpan;     // t = (column - major0) x inverseSpan
    float minor0, minorRun;        // minor = minor0 + minorRun x t, rounded
    float q0, dq, u0, du, v0, dv;  // q, u x q and v x q from the start, and their runs
};

// The minor coordinate at one column.
inline int MinorAt(const LineWalk& walk, int column) {
    const __m128 t = _mm_mul_ss(_mm_sub_ss(_mm_cvtsi32_ss(_mm_setzero_ps(), column), _mm_set_ss(walk.major0)),
                                _mm_set_ss(walk.inverseSpan));
    const __m128 rounded = _mm_add_ss(_mm_add_ss(_mm_set_ss(walk.minor0), _mm_mul_ss(_mm_set_ss(walk.minorRun), t)),
                                      _mm_set_ss(0.5f));
    const int truncated = _mm_cvttss_si32(rounded);
    return truncated - (_mm_comigt_ss(_mm_cvtsi32_ss(_mm_setzero_ps(), truncated), rounded) ? 1 : 0);
}

// True when every column between the segment's ends (t from 0 to 1) has its minor coordinate
// in [low, high): both ends lie a pixel inside, far more than rounding moves a value.
inline bool MinorStaysWithin(const LineWalk& walk, int low, int high) {
    const float end = walk.minor0 + walk.minorRun;
    return std::min(walk.minor0, end) >= static_cast<float>(low) + 1.0f &&
           std::max(walk.minor0, end) <= static_cast<float>(high) - 1.0f;
}

// For `count` columns from `first`: t and the minor coordinate, and with `coordinates` u, v and
// w. Writes whole groups of four.
void LineRun(const LineWalk& walk, int first, int count, bool coordinates, float* t, int* minor, float* u, float* v,
             float* w);

}  // namespace zq::raster
