#include <algorithm>
#include <atomic>
#include <memory>

#include "pixels/filter_paths.h"
#include "pixels/filter_weights.h"
#include "pixels/path_support.h"
#include "pixels/surface_loading.h"
#include "pixels/triangle_kernels.h"
#include "pixels/triangle_spread.h"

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

// One contribution on its own, for the rare lists that name a destination row twice.
void Accumulate(FloatColor& target, double weight, const FloatColor& value) {
    PortableMath::Sum sum = PortableMath::Load(target);
    PortableMath::Add(sum, PortableMath::RowWeight(weight), PortableMath::Widen(value));
    PortableMath::Store(target, sum);
}

constexpr float CompleteTolerance = 0.00001f;

// The gather's arrays, for ColumnGatherView.
struct ColumnGather {
    std::vector<std::uint32_t> begin;  // destination width + 1 offsets
    std::vector<std::uint32_t> source;
    std::vector<double> weight;

    ColumnGatherView View() const { return ColumnGatherView{begin.data(), source.data(), weight.data()}; }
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

#if defined(ZQ_TRIANGLE_WIDE)
std::atomic<bool> WideKernelsWanted{true};

bool UseWide() {
    static const bool available = __builtin_cpu_supports("avx");
    return available && WideKernelsWanted.load(std::memory_order_relaxed);
}
#else
bool UseWide() { return false; }
#endif

void SpreadRow(FloatColor* sums, double wy, const ColumnGatherView& gather, const FloatColor* values, UINT width) {
    if (UseWide()) {
        SpreadRowWide(sums, wy, gather, values, width);
        return;
    }
    SpreadRows<PortableMath, 1>(&sums, &wy, gather, values, width);
}

void SpreadRowPair(FloatColor* firstSums, FloatColor* secondSums, double firstWy, double secondWy,
                   const ColumnGatherView& gather, const FloatColor* values, UINT width) {
    if (UseWide()) {
        SpreadRowPairWide(firstSums, secondSums, firstWy, secondWy, gather, values, width);
        return;
    }
    FloatColor* const sums[2] = {firstSums, secondSums};
    const double wy[2] = {firstWy, secondWy};
    SpreadRows<PortableMath, 2>(sums, wy, gather, values, width);
}

}  // namespace

void UseWideTriangleKernels(bool wanted) {
#if defined(ZQ_TRIANGLE_WIDE)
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
        const ColumnGatherView view = gather.View();
        ColorRow sourceRow(source.Width);
        std::vector<RowAccumulator*> targets;
        for (UINT r = 0; r < source.Height; ++r) {
            const WeightList& rowList = rows[r];
            targets.clear();
            for (const WeightedIndex& dy : rowList) {
                targets.push_back(&accumulators.Ensure(dy.Index));
            }
            source.ReadRow(r, 0, sourceRow.data());
            const FloatColor* values = sourceRow.data();
            if (!HasRepeatedIndex(rowList)) {
                std::size_t p = 0;
                for (; p + 1 < rowList.size(); p += 2) {
                    SpreadRowPair(targets[p]->Sums.data(), targets[p + 1]->Sums.data(), rowList[p].Weight,
                                  rowList[p + 1].Weight, view, values, destination.Width);
                }
                if (p < rowList.size()) {
                    SpreadRow(targets[p]->Sums.data(), rowList[p].Weight, view, values, destination.Width);
                }
            } else {
                // One destination row twice in the list (tiny wrapped images): keep the order
                // of source column, then list entry, for its sums.
                for (UINT c = 0; c < source.Width; ++c) {
                    for (std::size_t p = 0; p < rowList.size(); ++p) {
                        const double wy = rowList[p].Weight;
                        FloatColor* sums = targets[p]->Sums.data();
                        for (const WeightedIndex& dx : columns[c]) {
                            Accumulate(sums[dx.Index], static_cast<double>(dx.Weight) * wy, sourceRow[c]);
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
