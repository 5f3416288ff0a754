/*
 * Halves an image by averaging each 2x2 group of source pixels, or returns false to leave the job
 * to another path. Jobs that need no dithering, format change or color key go to the integer
 * averaging first. The others, and formats it declines, go through FloatBox, which decodes two
 * source rows, averages them and encodes one destination row.
 */
#include "pixels/filter_paths.h"
#include "pixels/path_support.h"
#include "pixels/surface_loading.h"

namespace {

// Each destination side is half the source side (rounded down), or both sides are 1.
bool IsHalving(UINT destination, UINT source) { return destination == source / 2 || (destination == 1 && source == 1); }

FloatColor Average(const FloatColor& p00, const FloatColor& p01, const FloatColor& p10, const FloatColor& p11) {
    return FloatColor{(p00.r + p01.r + p10.r + p11.r) * 0.25f, (p00.g + p01.g + p10.g + p11.g) * 0.25f,
                      (p00.b + p01.b + p10.b + p11.b) * 0.25f, (p00.a + p01.a + p10.a + p11.a) * 0.25f};
}

bool FloatBox(const FilterJob& job) {
    return RunPath([&] {
        PixelCodec& source = job.source;
        const UINT width = job.destination.Width;
        ColorRow upper(source.Width);
        ColorRow lower(source.Width);
        ColorRow averaged(width);
        for (UINT y = 0; y < job.destination.Height; ++y) {
            source.ReadRow(2 * y, 0, upper.data());
            // A source one pixel high has no second row, so the upper row is counted twice; step
            // does the same for a source one pixel wide, and the weights still add up to one.
            if (source.Height > 1) {
                source.ReadRow(2 * y + 1, 0, lower.data());
            }
            const ColorRow& second = source.Height > 1 ? lower : upper;
            const UINT step = source.Width > 1 ? 1 : 0;
            for (UINT x = 0; x < width; ++x) {
                averaged[x] = Average(upper[2 * x], upper[2 * x + step], second[2 * x], second[2 * x + step]);
            }
            job.destination.WriteRow(y, 0, averaged.data());
        }
        return true;
    });
}

}  // namespace

bool FilterBox(const FilterJob& job) {
    const PixelCodec& destination = job.destination;
    const PixelCodec& source = job.source;
    if (FilterType(job.filter) != ImageFilter::Box || !BothUnsigned(job) || !HasPixels(destination) ||
        !IsHalving(destination.Width, source.Width) || !IsHalving(destination.Height, source.Height) ||
        destination.Depth != 1 || source.Depth != 1) {
        return false;
    }
    // The integer path reads a full 2x2 group for each destination pixel without checking, so both
    // source sides must be at least 2.
    const bool integerPath = (job.filter & ImageFilter::Dither) == 0 && destination.Format == source.Format &&
                             !source.HasColorKey && source.Width >= 2 && source.Height >= 2;
    if (integerPath && BoxFastPath(job.destination, job.source)) {
        return true;
    }
    return FloatBox(job);
}
