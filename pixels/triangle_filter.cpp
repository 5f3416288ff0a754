#include <algorithm>
#include <atomic>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__SSE2__) && defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

#include "pixels/filter_paths.h"
#include "pixels/filter_weights.h"
#include "pixels/path_support.h"
#include "pixels/surface_loading.h"
#include "pixels/triangle_kernels.h"

namespace {

// One destination row of sums and the total weight it has received.
struct RowAccumulator {
    explicit RowAccumulator(UINT width) : Sums(width) {}
    ColorRow Sums;
    float Total = 0.0f;
};

// Accumulators only for destination rows still receiving weight, recycled through a pool.
class AccumulatorRows {
public:
    AccumulatorRows(UINT height, UINT width) : slots_(height, nullptr), width_(width) {}

    RowAccumulator& Ensure(UINT row) {
        if (!slots_[row]) {
            RowAccumulator* accumulator = nullptr;
            if (!free_.empty()) {
                accumulator = free_.back();
                free_.pop_back();
                std::fill(accumulator->Sums.begin(), accumulator->Sums.end(), FloatColor{0, 0, 0, 0});
                accumulator->Total = 0.0f;
            } else {
                owned_.push_back(std::make_unique<RowAccumulator>(width_));
                accumulator = owned_.back().get();
            }
            free_.reserve(owned_.size());  // returning one to the pool never allocates
            slots_[row] = accumulator;
        }
        return *slots_[row];
    }

    RowAccumulator* At(UINT row) const { return slots_[row]; }

    void Release(UINT row) {
        free_.push_back(slots_[row]);
        slots_[row] = nullptr;
    }

    UINT Height() const { return static_cast<UINT>(slots_.size()); }

private:
    std::vector<RowAccumulator*> slots_;
    std::vector<std::unique_ptr<RowAccumulator>> owned_;
    std::vector<RowAccumulator*> free_;
    UINT width_;
};

// sum += (wx x wy) x value per channel: the weight product exact in double precision, the
// product with the value and the sum in double, the sum stored back in single precision.
// The SSE2 form performs the same IEEE operations on two channels at a time.
#if defined(__SSE2__)
struct WidenedColor {
    __m128d rg, ba;
};

inline WidenedColor Widen(const FloatColor& value) {
    const __m128 v = _mm_loadu_ps(&value.r);
    return WidenedColor{_mm_cvtps_pd(v), _mm_cvtps_pd(_mm_movehl_ps(v, v))};
}

inline void Accumulate(FloatColor& sum, double weight, const WidenedColor& value) {
    const __m128d w = _mm_set1_pd(weight);
    const __m128 s = _mm_loadu_ps(&sum.r);
    const __m128d rg = _mm_add_pd(_mm_cvtps_pd(s), _mm_mul_pd(w, value.rg));
    const __m128d ba = _mm_add_pd(_mm_cvtps_pd(_mm_movehl_ps(s, s)), _mm_mul_pd(w, value.ba));
    _mm_storeu_ps(&sum.r, _mm_movelh_ps(_mm_cvtpd_ps(rg), _mm_cvtpd_ps(ba)));
}
#else
struct WidenedColor {
    double r, g, b, a;
};

inline WidenedColor Widen(const FloatColor& value) {
    return WidenedColor{static_cast<double>(value.r), static_cast<double>(value.g), static_cast<double>(value.b),
                        static_cast<double>(value.a)};
}

inline void Accumulate(FloatColor& sum, double weight, const WidenedColor& value) {
    sum.r = static_cast<float>(static_cast<double>(sum.r) + weight * value.r);
    sum.g = static_cast<float>(static_cast<double>(sum.g) + weight * value.g);
    sum.b = static_cast<float>(static_cast<double>(sum.b) + weight * value.b);
    sum.a = static_cast<float>(static_cast<double>(sum.a) + weight * value.a);
}
#endif

constexpr float CompleteTolerance = 0.00001f;

// For each destination column, the source columns whose tents reach it, in increasing order
// (and, for one source column, in the order of its list), with their weights.
struct ColumnGather {
    std::vector<std::uint32_t> begin;  // destination width + 1 offsets
    std::vector<std::uint32_t> source;
    std::vector<float> weight;
};

ColumnGather GatherByDestination(const std::vector<WeightList>& columns, UINT destinationWidth) {
    ColumnGather gather;
    gather.begin.assign(std::size_t{destinationWidth} + 1, 0);
    for (const WeightList& list : columns) {
        for (const WeightedIndex& dx : list) {
            ++gather.begin[dx.Index + 1];
        }
    }
    for (UINT i = 0; i < destinationWidth; ++i) {
        gather.begin[i + 1] += gather.begin[i];
    }
    gather.source.resize(gather.begin.back());
    gather.weight.resize(gather.begin.back());
    std::vector<std::uint32_t> next(gather.begin.begin(), gather.begin.end() - 1);
    for (std::uint32_t c = 0; c < columns.size(); ++c) {
        for (const WeightedIndex& dx : columns[c]) {
            const std::uint32_t at = next[dx.Index]++;
            gather.source[at] = c;
            gather.weight[at] = dx.Weight;
        }
    }
    return gather;
}

bool HasRepeatedIndex(const WeightList& list) {
    for (std::size_t i = 0; i < list.size(); ++i) {
        for (std::size_t j = i + 1; j < list.size(); ++j) {
            if (list[i].Index == list[j].Index) {
                return true;
            }
        }
    }
    return false;
}

// One source row into accumulator rows, destination pixel by destination pixel, so each
// running sum stays in a register; two rows at a time give the processor two independent
// chains. For a given sum the contributions arrive in the same order as when walking the
// source columns.
void SpreadRow(FloatColor* sums, const ColumnGather& gather, const WidenedColor* values, double wy,
               UINT destinationWidth) {
    for (UINT dx = 0; dx < destinationWidth; ++dx) {
        FloatColor sum = sums[dx];
        for (std::uint32_t k = gather.begin[dx]; k < gather.begin[dx + 1]; ++k) {
            Accumulate(sum, static_cast<double>(gather.weight[k]) * wy, values[gather.source[k]]);
        }
        sums[dx] = sum;
    }
}

void SpreadRowPair(FloatColor* firstSums, FloatColor* secondSums, const ColumnGather& gather,
                   const WidenedColor* values, double firstWy, double secondWy, UINT destinationWidth) {
    for (UINT dx = 0; dx < destinationWidth; ++dx) {
        FloatColor first = firstSums[dx];
        FloatColor second = secondSums[dx];
        for (std::uint32_t k = gather.begin[dx]; k < gather.begin[dx + 1]; ++k) {
            const double wx = static_cast<double>(gather.weight[k]);
            const WidenedColor& value = values[gather.source[k]];
            Accumulate(first, wx * firstWy, value);
            Accumulate(second, wx * secondWy, value);
        }
        firstSums[dx] = first;
        secondSums[dx] = second;
    }
}

#if defined(__SSE2__) && defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define ZQ_TRIANGLE_AVX 1
// The same sums with the four channels of a colour in one 256-bit register: the same IEEE
// double operations, half the instructions. Only for processors that have AVX.
__attribute__((target("avx"))) void SpreadRowPairAvx(FloatColor* firstSums, FloatColor* secondSums,
                                                     const ColumnGather& gather, const WidenedColor* values,
                                                     double firstWy, double secondWy, UINT destinationWidth) {
    for (UINT dx = 0; dx < destinationWidth; ++dx) {
        __m128 first = _mm_loadu_ps(&firstSums[dx].r);
        __m128 second = _mm_loadu_ps(&secondSums[dx].r);
        for (std::uint32_t k = gather.begin[dx]; k < gather.begin[dx + 1]; ++k) {
            const double wx = static_cast<double>(gather.weight[k]);
            const __m256d value = _mm256_loadu_pd(reinterpret_cast<const double*>(&values[gather.source[k]]));
            first = _mm256_cvtpd_ps(
                _mm256_add_pd(_mm256_cvtps_pd(first), _mm256_mul_pd(_mm256_set1_pd(wx * firstWy), value)));
            second = _mm256_cvtpd_ps(
                _mm256_add_pd(_mm256_cvtps_pd(second), _mm256_mul_pd(_mm256_set1_pd(wx * secondWy), value)));
        }
        _mm_storeu_ps(&firstSums[dx].r, first);
        _mm_storeu_ps(&secondSums[dx].r, second);
    }
}

std::atomic<bool> WideKernelsWanted{true};

bool UseAvx() {
    static const bool available = __builtin_cpu_supports("avx");
    return available && WideKernelsWanted.load(std::memory_order_relaxed);
}
#endif

}  // namespace

void UseWideTriangleKernels(bool wanted) {
#if defined(ZQ_TRIANGLE_AVX)
    WideKernelsWanted.store(wanted, std::memory_order_relaxed);
#else
    (void)wanted;
#endif
}

// Any filter type reaches here as the fallback for unsigned data.
bool FilterTriangle(const FilterJob& job) {
    PixelCodec& destination = job.destination;
    PixelCodec& source = job.source;
    if (!BothUnsigned(job) || !HasPixels(source) || destination.Depth != 1 || source.Depth != 1) {
        return false;
    }
    return RunPath([&] {
        std::vector<WeightList> columns;
        std::vector<WeightList> rows;
        if (!BuildTriangleWeights(source.Width, destination.Width, (job.filter & ImageFilter::ClampU) == 0, columns) ||
            !BuildTriangleWeights(source.Height, destination.Height, (job.filter & ImageFilter::ClampV) == 0, rows)) {
            return false;
        }
        AccumulatorRows accumulators(destination.Height, destination.Width);
        const ColumnGather gather = GatherByDestination(columns, destination.Width);
        ColorRow sourceRow(source.Width);
        std::vector<WidenedColor> values(source.Width);
        std::vector<RowAccumulator*> targets;
        for (UINT r = 0; r < source.Height; ++r) {
            const WeightList& rowList = rows[r];
            targets.clear();
            for (const WeightedIndex& dy : rowList) {
                targets.push_back(&accumulators.Ensure(dy.Index));
            }
            source.ReadRow(r, 0, sourceRow.data());
            for (UINT c = 0; c < source.Width; ++c) {
                values[c] = Widen(sourceRow[c]);
            }
            if (!HasRepeatedIndex(rowList)) {
                std::size_t p = 0;
                for (; p + 1 < rowList.size(); p += 2) {
#if defined(ZQ_TRIANGLE_AVX)
                    if (UseAvx()) {
                        SpreadRowPairAvx(targets[p]->Sums.data(), targets[p + 1]->Sums.data(), gather, values.data(),
                                         rowList[p].Weight, rowList[p + 1].Weight, destination.Width);
                        continue;
                    }
#endif
                    SpreadRowPair(targets[p]->Sums.data(), targets[p + 1]->Sums.data(), gather, values.data(),
                                  rowList[p].Weight, rowList[p + 1].Weight, destination.Width);
                }
                if (p < rowList.size()) {
                    SpreadRow(targets[p]->Sums.data(), gather, values.data(), rowList[p].Weight, destination.Width);
                }
            } else {
                // One destination row twice in the list (tiny wrapped images): keep the order
                // of source column, then list entry, for its sums.
                for (UINT c = 0; c < source.Width; ++c) {
                    for (std::size_t p = 0; p < rowList.size(); ++p) {
                        const double wy = rowList[p].Weight;
                        FloatColor* sums = targets[p]->Sums.data();
                        for (const WeightedIndex& dx : columns[c]) {
                            Accumulate(sums[dx.Index], static_cast<double>(dx.Weight) * wy, values[c]);
                        }
                    }
                }
            }
            for (const WeightedIndex& dy : rowList) {
                RowAccumulator* accumulator = accumulators.At(dy.Index);
                if (!accumulator) {
                    continue;  // written already: the index occurred twice in this list
                }
                accumulator->Total += dy.Weight;
                if (accumulator->Total + CompleteTolerance >= 1.0f) {
                    destination.WriteRow(dy.Index, 0, accumulator->Sums.data());
                    accumulators.Release(dy.Index);
                }
            }
        }
        // Rows short of full weight (edges, rounding) are written as they are.
        for (UINT row = 0; row < accumulators.Height(); ++row) {
            if (RowAccumulator* accumulator = accumulators.At(row)) {
                destination.WriteRow(row, 0, accumulator->Sums.data());
            }
        }
        return true;
    });
}
