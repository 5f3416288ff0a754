/*
 * Resamples a source rectangle to the destination's size, blending two columns of two source rows
 * for each destination pixel. Weights for both axes are computed once, then destination rows are
 * written in ascending order while a two-slot cache supplies the source rows. Unsigned formats
 * only; a failed allocation comes back as false through RunPath.
 */
#include "pixels/filter_paths.h"
#include "pixels/filter_weights.h"
#include "pixels/path_support.h"
#include "pixels/surface_loading.h"

namespace {

// Two source rows, each read at most once while the destination rows advance.
class TwoRowCache {
public:
    TwoRowCache(PixelCodec& source) : source_(source), rows_{ColorRow(source.Width), ColorRow(source.Width)} {}

    // Makes both rows resident and returns them in the order asked.
    void Fetch(std::uint32_t first, std::uint32_t second, const ColorRow*& firstRow, const ColorRow*& secondRow) {
        // Each load names the other row as the one to keep, so neither evicts the other. With rows
        // 0 and 1 held, asking for 1 and 2 finds row 1 and overwrites row 0. Equal indices share a
        // slot. The pointers are good until the next Fetch.
        const int a = Load(first, second);
        const int b = Load(second, first);
        firstRow = &rows_[a];
        secondRow = &rows_[b];
    }

private:
    // The slot holding `wanted`, loading it into a slot that does not hold `keep`.
    int Load(std::uint32_t wanted, std::uint32_t keep) {
        for (int slot = 0; slot < 2; ++slot) {
            if (held_[slot] == wanted) {
                return slot;
            }
        }
        const int slot = held_[0] == keep ? 1 : 0;
        source_.ReadRow(wanted, 0, rows_[slot].data());
        held_[slot] = wanted;
        return slot;
    }

    PixelCodec& source_;
    ColorRow rows_[2];
    // Wider than a row index and signed, so -1 can match no row and marks an empty slot.
    std::int64_t held_[2] = {-1, -1};
};

// Blends along each row, then between rows. With a = 0, 1, b = 1, 1, x weights 0.5, 0.5 and y
// weights 0.25, 0.75: 0.5 x 0.25 + 1 x 0.75 = 0.875.
float Blend(float a0, float a1, float b0, float b1, const LinearWeight& x, const LinearWeight& y) {
    return (x.firstWeight * a0 + x.secondWeight * a1) * y.firstWeight +
           (x.firstWeight * b0 + x.secondWeight * b1) * y.secondWeight;
}

}  // namespace

bool FilterLinear(const FilterJob& job) {
    if (FilterType(job.filter) != ImageFilter::Linear || !BothUnsigned(job) || !HasPixels(job.source)) {
        return false;
    }
    return RunPath([&] {
        PixelCodec& destination = job.destination;
        // A clear clamp bit means wrapping. From 2 columns to 4, destination column 0 samples
        // position -0.5: columns 1 and 0 equally when wrapping, column 0 twice when clamped.
        const std::vector<LinearWeight> columns = BuildLinearWeights(destination.Width, job.source.Width,
                                                                     (job.filter & ImageFilter::ClampU) == 0);
        const std::vector<LinearWeight> rows = BuildLinearWeights(destination.Height, job.source.Height,
                                                                  (job.filter & ImageFilter::ClampV) == 0);
        TwoRowCache cache(job.source);
        ColorRow out(destination.Width);
        for (UINT j = 0; j < destination.Height; ++j) {
            const LinearWeight& y = rows[j];
            const ColorRow* r0 = nullptr;
            const ColorRow* r1 = nullptr;
            cache.Fetch(y.first, y.second, r0, r1);
            for (UINT i = 0; i < destination.Width; ++i) {
                const LinearWeight& x = columns[i];
                const FloatColor& a0 = (*r0)[x.first];
                const FloatColor& a1 = (*r0)[x.second];
                const FloatColor& b0 = (*r1)[x.first];
                const FloatColor& b1 = (*r1)[x.second];
                out[i] = FloatColor{Blend(a0.r, a1.r, b0.r, b1.r, x, y), Blend(a0.g, a1.g, b0.g, b1.g, x, y),
                                    Blend(a0.b, a1.b, b0.b, b1.b, x, y), Blend(a0.a, a1.a, b0.a, b1.a, x, y)};
            }
            destination.WriteRow(j, 0, out.data());
        }
        return true;
    });
}
