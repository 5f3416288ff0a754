// The triangle filter's inner loop: one source row spread into one or two accumulator rows.
// It is written once over a small set of arithmetic operations, and built for the portable
// instruction set and, on processors that have them, for the wide one.
#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "pixels/pixel_codec.h"

// For each destination column, the source columns whose tents reach it, in increasing order
// (and, for one source column, in the order of its weight list), with their weights:
// entries Begin[dx] up to Begin[dx + 1].
struct ColumnGatherView {
    const std::uint32_t* begin;
    const std::uint32_t* source;
    const double* weight;  // single-precision weights, widened
};

// sum += (wx x wy) x value per channel: the weight product exact in double precision, the
// product with the value and the sum in double, the sum rounded to single precision after
// every addition. A Math type supplies, for one pixel of four channels: Sum (held in double
// precision), Value (a source pixel widened) and Weight; Load, Widen, Store, RowWeight,
// ColumnWeight, Times and Add; the number of neighbouring pixels, Lanes<Rows>, whose sums
// advance together; and For<Lanes>, the arithmetic for a smaller group.
//
// Each addition waits for the previous one to the same sum, so walking one destination pixel
// after another would leave the processor idle most of the time. Neighbouring pixels' chains
// are independent: they advance side by side, each still receiving its contributions in
// gather order, so the result is the same bit for bit.
template <class Math, int Rows, int Lanes>
inline void SpreadPixels(FloatColor* const* sums, const double* wy, const ColumnGatherView& gather,
                         const FloatColor* values, std::uint32_t first) {
    typename Math::Sum sum[Rows][Lanes];
    typename Math::Weight rowWeight[Rows];
    std::uint32_t begin[Lanes];
    std::uint32_t count[Lanes];
    std::uint32_t common = ~std::uint32_t{0};
#pragma GCC unroll 2
    for (int r = 0; r < Rows; ++r) {
        rowWeight[r] = Math::RowWeight(wy[r]);
    }
#pragma GCC unroll 8
    for (int l = 0; l < Lanes; ++l) {
        begin[l] = gather.begin[first + l];
        count[l] = gather.begin[first + l + 1] - begin[l];
        common = count[l] < common ? count[l] : common;
#pragma GCC unroll 2
        for (int r = 0; r < Rows; ++r) {
            sum[r][l] = Math::Load(sums[r][first + l]);
        }
    }
    auto add = [&](int l, std::uint32_t k) {
        const typename Math::Weight wx = Math::ColumnWeight(&gather.weight[k]);
        const typename Math::Value value = Math::Widen(values[gather.source[k]]);
#pragma GCC unroll 2
        for (int r = 0; r < Rows; ++r) {
            Math::Add(sum[r][l], Math::Times(wx, rowWeight[r]), value);
        }
    };
    for (std::uint32_t j = 0; j < common; ++j) {
#pragma GCC unroll 8
        for (int l = 0; l < Lanes; ++l) {
            add(l, begin[l] + j);
        }
    }
#pragma GCC unroll 8
    for (int l = 0; l < Lanes; ++l) {
        for (std::uint32_t j = common; j < count[l]; ++j) {
            add(l, begin[l] + j);
        }
    }
#pragma GCC unroll 8
    for (int l = 0; l < Lanes; ++l) {
#pragma GCC unroll 2
        for (int r = 0; r < Rows; ++r) {
            Math::Store(sums[r][first + l], sum[r][l]);
        }
    }
}

// Destination columns [first, width) of Rows accumulator rows, with row weights wy, Lanes
// pixels at a time and the rest in smaller groups: a narrow destination has few pixels and
// long chains.
template <class Math, int Rows, int Lanes = Math::template Lanes<Rows>>
inline void SpreadRows(FloatColor* const* sums, const double* wy, const ColumnGatherView& gather,
                       const FloatColor* values, std::uint32_t width, std::uint32_t first = 0) {
    using GroupMath = typename Math::template For<Lanes>;
    for (; width - first >= static_cast<std::uint32_t>(Lanes); first += Lanes) {
        SpreadPixels<GroupMath, Rows, Lanes>(sums, wy, gather, values, first);
    }
    if constexpr (Lanes > 1) {
        SpreadRows<Math, Rows, Lanes / 2>(sums, wy, gather, values, width, first);
    }
}

// The portable arithmetic: with SSE2 two channels of a pixel per 128-bit register, else one
// channel at a time. In an anonymous namespace although in a header: the wide build compiles
// it with other instructions, and neither copy may stand in for the other.
namespace {

struct PortableGrouping {
    template <int Rows>
    static constexpr int Lanes = Rows == 1 ? 4 : 2;
};

#if defined(__SSE2__)
struct PortableMath : PortableGrouping {
    struct Sum {
        __m128d rg, ba;
    };
    using Value = Sum;
    using Weight = __m128d;
    template <int>
    using For = PortableMath;

    static Sum Load(const FloatColor& sum) {
        const __m128 s = _mm_loadu_ps(&sum.r);
        return Sum{_mm_cvtps_pd(s), _mm_cvtps_pd(_mm_movehl_ps(s, s))};
    }
    static Value Widen(const FloatColor& value) { return Load(value); }
    static void Store(FloatColor& target, const Sum& sum) {
        _mm_storeu_ps(&target.r, _mm_movelh_ps(_mm_cvtpd_ps(sum.rg), _mm_cvtpd_ps(sum.ba)));
    }
    static Weight RowWeight(double weight) { return _mm_set1_pd(weight); }
    static Weight ColumnWeight(const double* weight) { return _mm_load1_pd(weight); }
    static Weight Times(Weight a, Weight b) { return _mm_mul_pd(a, b); }
    static void Add(Sum& sum, Weight weight, const Value& value) {
        sum.rg = _mm_cvtps_pd(_mm_cvtpd_ps(_mm_add_pd(sum.rg, _mm_mul_pd(weight, value.rg))));
        sum.ba = _mm_cvtps_pd(_mm_cvtpd_ps(_mm_add_pd(sum.ba, _mm_mul_pd(weight, value.ba))));
    }
};
#else
struct PortableMath : PortableGrouping {
    struct Sum {
        double r, g, b, a;
    };
    using Value = Sum;
    using Weight = double;
    template <int>
    using For = PortableMath;

    static Sum Load(const FloatColor& sum) {
        return Sum{static_cast<double>(sum.r), static_cast<double>(sum.g), static_cast<double>(sum.b),
                   static_cast<double>(sum.a)};
    }
    static Value Widen(const FloatColor& value) { return Load(value); }
    static void Store(FloatColor& target, const Sum& sum) {
        target = FloatColor{static_cast<float>(sum.r), static_cast<float>(sum.g), static_cast<float>(sum.b),
                            static_cast<float>(sum.a)};
    }
    static Weight RowWeight(double weight) { return weight; }
    static Weight ColumnWeight(const double* weight) { return *weight; }
    static Weight Times(Weight a, Weight b) { return a * b; }
    static void Add(Sum& sum, Weight weight, const Value& value) {
        sum.r = static_cast<double>(static_cast<float>(sum.r + weight * value.r));
        sum.g = static_cast<double>(static_cast<float>(sum.g + weight * value.g));
        sum.b = static_cast<double>(static_cast<float>(sum.b + weight * value.b));
        sum.a = static_cast<double>(static_cast<float>(sum.a + weight * value.a));
    }
};
#endif

}  // namespace

// The wide build (AVX), to be called only where the processor has it.
void SpreadRowWide(FloatColor* sums, double wy, const ColumnGatherView& gather, const FloatColor* values,
                   std::uint32_t width);
void SpreadRowPairWide(FloatColor* firstSums, FloatColor* secondSums, double firstWy, double secondWy,
                       const ColumnGatherView& gather, const FloatColor* values, std::uint32_t width);
