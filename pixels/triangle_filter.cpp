#include <algorithm>
#include <atomic>
#include <cstddef>
#include <limits>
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
    explicit RowAccumulator(UINT width) : sums(width) {}
    ColorRow sums;
    float total = 0.0f;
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
                std::fill(accumulator->sums.begin(), accumulator->sums.end(), FloatColor{0, 0, 0, 0});
                accumulator->total = 0.0f;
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
            ++gather.begin[dx.index + 1];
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
            const std::uint32_t at = next[dx.index]++;
            gather.source[at] = c;
            gather.weight[at] = dx.weight;
        }
    }
    return gather;
}

bool HasRepeatedIndex(const WeightList& list) {
    for (std::size_t i = 0; i < list.size(); ++i) {
        for (std::size_t j = i + 1; j < list.size(); ++j) {
            if (list[i].index == list[j].index) {
                return true;
            }
        }
    }
    return false;
}

#if defined(ZQ_TRIANGLE_WIDE)
std::atomic<bool> WideKernelsWanted{true};

bool UseWide() {
    static const bool Available = __builtin_cpu_supports("avx");
    return Available && WideKernelsWanted.load(std::memory_order_relaxed);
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

std::atomic<std::size_t> StripBytes{std::size_t{64} << 20};

// Destination rows per strip: as many as the budget's accumulators hold, in whole DXT bands of
// four rows, and at least one band.
UINT StripRows(UINT width) {
    const std::size_t rowBytes = std::size_t{width} * sizeof(FloatColor);
    const std::size_t rows = (StripBytes.load(std::memory_order_relaxed) / rowBytes) & ~std::size_t{3};
    if (rows < 4) {
        return 4;
    }
    return rows > std::numeric_limits<UINT>::max() ? std::numeric_limits<UINT>::max() : static_cast<UINT>(rows);
}

// What the strips of one filtering share.
struct TriangleJob {
    PixelCodec& destination;
    PixelCodec& source;
    const std::vector<WeightList>& columns;
    const std::vector<WeightList>& rows;
    ColumnGatherView gather;
};

// Destination rows [top, bottom): every source row that reaches them, in order, is spread into
// accumulators for these rows alone. Each row receives exactly the contributions, in exactly the
// order, that a single pass over the whole destination gives it; a row is written once its
// weight is complete, the rest at the end in increasing order.
void FilterStrip(const TriangleJob& job, UINT top, UINT bottom, ColorRow& sourceRow) {
    const UINT width = job.destination.Width;
    AccumulatorRows accumulators(bottom - top, width);
    WeightList reaching;  // a source row's pairs inside the strip, in its list's order
    std::vector<RowAccumulator*> targets;
    for (UINT r = 0; r < job.source.Height; ++r) {
        reaching.clear();
        for (const WeightedIndex& dy : job.rows[r]) {
            if (dy.index >= top && dy.index < bottom) {
                reaching.push_back(WeightedIndex{dy.index - top, dy.weight});
            }
        }
        if (reaching.empty()) {
            continue;
        }
        targets.clear();
        for (const WeightedIndex& dy : reaching) {
            targets.push_back(&accumulators.Ensure(dy.index));
        }
        job.source.ReadRow(r, 0, sourceRow.data());
        const FloatColor* values = sourceRow.data();
        if (!HasRepeatedIndex(reaching)) {
            std::size_t p = 0;
            for (; p + 1 < reaching.size(); p += 2) {
                SpreadRowPair(targets[p]->sums.data(), targets[p + 1]->sums.data(), reaching[p].weight,
                              reaching[p + 1].weight, job.gather, values, width);
            }
            if (p < reaching.size()) {
                SpreadRow(targets[p]->sums.data(), reaching[p].weight, job.gather, values, width);
            }
        } else {
            // One destination row twice in the list (tiny wrapped images): keep the order
            // of source column, then list entry, for its sums.
            for (UINT c = 0; c < job.source.Width; ++c) {
                for (std::size_t p = 0; p < reaching.size(); ++p) {
                    const double wy = reaching[p].weight;
                    FloatColor* sums = targets[p]->sums.data();
                    for (const WeightedIndex& dx : job.columns[c]) {
                        Accumulate(sums[dx.index], static_cast<double>(dx.weight) * wy, values[c]);
                    }
                }
            }
        }
        for (const WeightedIndex& dy : reaching) {
            RowAccumulator* accumulator = accumulators.At(dy.index);
            if (!accumulator) {
                continue;  // written already: the index occurred twice in this list
            }
            accumulator->total += dy.weight;
            if (accumulator->total + CompleteTolerance >= 1.0f) {
                job.destination.WriteRow(top + dy.index, 0, accumulator->sums.data());
                accumulators.Release(dy.index);
            }
        }
    }
    // Rows short of full weight (edges, rounding) are written as they are.
    for (UINT row = 0; row < accumulators.Height(); ++row) {
        if (RowAccumulator* accumulator = accumulators.At(row)) {
            job.destination.WriteRow(top + row, 0, accumulator->sums.data());
        }
    }
}

}  // namespace

void UseWideTriangleKernels(bool wanted) {
#if defined(ZQ_TRIANGLE_WIDE)
    WideKernelsWanted.store(wanted, std::memory_order_relaxed);
#else
    (void)wanted;
#endif
}

void LimitTriangleStrips(std::size_t accumulatorBytes) {
    StripBytes.store(accumulatorBytes, std::memory_order_relaxed);
}

// Any filter type reaches here as the fallback for unsigned data. The destination is filtered
// in strips of rows, so that a picture enlarged many times over, whose every source row reaches
// many destination rows, holds accumulators for a strip at a time and not for the whole
// destination; a shrunk picture's strips each read little more than their own source rows.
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
        const ColumnGather gather = GatherByDestination(columns, destination.Width);
        const TriangleJob strips{destination, source, columns, rows, gather.View()};
        ColorRow sourceRow(source.Width);
        // A destination that stores its pixels in pairs or blocks (YUV, DXT) caches rows and
        // stores them when it moves on: rows reaching it in another order would be stored and
        // reloaded at other moments, which changes the blocks. It takes the whole destination
        // as one strip.
        const UINT stripRows = destination.IsAddressable ? StripRows(destination.Width) : destination.Height;
        for (UINT top = 0; top < destination.Height; top += std::min(stripRows, destination.Height - top)) {
            FilterStrip(strips, top, top + std::min(stripRows, destination.Height - top), sourceRow);
        }
        return true;
    });
}
