#include <algorithm>
#include <memory>

#include "pixels/filter_paths.h"
#include "pixels/filter_weights.h"
#include "pixels/path_support.h"
#include "pixels/surface_loading.h"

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
            free_.reserve(owned_.size()); // returning one to the pool never allocates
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

// sum += (wx x wy) x value: the weight product exact, the sum kept in single precision.
inline void Accumulate(FloatColor& sum, double weight, const FloatColor& value) {
    sum.r = static_cast<float>(static_cast<double>(sum.r) + weight * static_cast<double>(value.r));
    sum.g = static_cast<float>(static_cast<double>(sum.g) + weight * static_cast<double>(value.g));
    sum.b = static_cast<float>(static_cast<double>(sum.b) + weight * static_cast<double>(value.b));
    sum.a = static_cast<float>(static_cast<double>(sum.a) + weight * static_cast<double>(value.a));
}

constexpr float CompleteTolerance = 0.00001f;

} // namespace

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
        ColorRow sourceRow(source.Width);
        std::vector<RowAccumulator*> targets;
        for (UINT r = 0; r < source.Height; ++r) {
            const WeightList& rowList = rows[r];
            targets.clear();
            for (const WeightedIndex& dy : rowList) {
                targets.push_back(&accumulators.Ensure(dy.Index));
            }
            source.ReadRow(r, 0, sourceRow.data());
            for (UINT c = 0; c < source.Width; ++c) {
                const FloatColor value = sourceRow[c];
                const WeightList& columnList = columns[c];
                for (std::size_t p = 0; p < rowList.size(); ++p) {
                    const double wy = rowList[p].Weight;
                    FloatColor* sums = targets[p]->Sums.data();
                    for (const WeightedIndex& dx : columnList) {
                        Accumulate(sums[dx.Index], static_cast<double>(dx.Weight) * wy, value);
                    }
                }
            }
            for (const WeightedIndex& dy : rowList) {
                RowAccumulator* accumulator = accumulators.At(dy.Index);
                if (!accumulator) {
                    continue; // written already: the index occurred twice in this list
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
