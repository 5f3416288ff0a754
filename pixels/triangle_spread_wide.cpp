// The triangle filter's inner loop in AVX: the four channels of a pixel in one register. This
// file alone is built for AVX and uses nothing but its own functions, those of the anonymous
// namespace in its header and the intrinsics, so that no AVX code can stand in for a shared
// inline function elsewhere.
#include <immintrin.h>

#include <type_traits>

#include "pixels/triangle_spread.h"

namespace {

struct WideMath {
    using Sum = __m256d;
    using Value = __m256d;
    using Weight = __m256d;
    template <int Rows>
    static constexpr int Lanes = Rows == 1 ? 8 : 4;
    // Converting a whole register takes longer than converting half of one: a group of one or
    // two pixels, whose chains the processor waits on, is quicker in 128-bit halves.
    template <int Lanes>
    using For = std::conditional_t<(Lanes > 2), WideMath, PortableMath>;

    static Sum Load(const FloatColor& sum) { return _mm256_cvtps_pd(_mm_loadu_ps(&sum.r)); }
    static Value Widen(const FloatColor& value) { return _mm256_cvtps_pd(_mm_loadu_ps(&value.r)); }
    static void Store(FloatColor& target, Sum sum) { _mm_storeu_ps(&target.r, _mm256_cvtpd_ps(sum)); }
    static Weight RowWeight(double weight) { return _mm256_set1_pd(weight); }
    static Weight ColumnWeight(const double* weight) { return _mm256_broadcast_sd(weight); }
    static Weight Times(Weight a, Weight b) { return _mm256_mul_pd(a, b); }
    static void Add(Sum& sum, Weight weight, Value value) {
        sum = _mm256_cvtps_pd(_mm256_cvtpd_ps(_mm256_add_pd(sum, _mm256_mul_pd(weight, value))));
    }
};

}  // namespace

void SpreadRowWide(FloatColor* sums, double wy, const ColumnGatherView& gather, const FloatColor* values,
                   std::uint32_t width) {
    SpreadRows<WideMath, 1>(&sums, &wy, gather, values, width);
}

void SpreadRowPairWide(FloatColor* firstSums, FloatColor* secondSums, double firstWy, double secondWy,
                       const ColumnGatherView& gather, const FloatColor* values, std::uint32_t width) {
    FloatColor* const sums[2] = {firstSums, secondSums};
    const double wy[2] = {firstWy, secondWy};
    SpreadRows<WideMath, 2>(sums, wy, gather, values, width);
}
