// The paths that move whole pixels without blending them: same size, none and point.
#include <algorithm>
#include <cstdint>

#include "pixels/filter_paths.h"
#include "pixels/path_support.h"
#include "pixels/surface_loading.h"

bool ConvertSameSize(const FilterJob& job) {
    if (!SameSize(job.destination, job.source)) {
        return false;
    }
    return RunPath([&] {
        ColorRow row(job.destination.Width);
        for (UINT y = 0; y < job.destination.Height; ++y) {
            job.source.ReadRow(y, 0, row.data());
            job.destination.WriteRow(y, 0, row.data());
        }
        return true;
    });
}

// The overlapping top-left part pixel for pixel; the rest of the destination (0, 0, 0, 0).
bool FilterNone(const FilterJob& job) {
    if (FilterType(job.filter) != ImageFilter::None) {
        return false;
    }
    return RunPath([&] {
        const UINT width = job.destination.Width;
        ColorRow copied(std::max(width, job.source.Width), FloatColor{0, 0, 0, 0});
        const ColorRow cleared(width, FloatColor{0, 0, 0, 0});
        const UINT overlap = std::min(job.destination.Height, job.source.Height);
        for (UINT y = 0; y < overlap; ++y) {
            job.source.ReadRow(y, 0, copied.data());
            job.destination.WriteRow(y, 0, copied.data());
        }
        for (UINT y = overlap; y < job.destination.Height; ++y) {
            job.destination.WriteRow(y, 0, cleared.data());
        }
        return true;
    });
}

// Nearest sample in 16.16 fixed point. The steps are computed in 64 bits so that sources of
// 65536 pixels or more do not wrap; for smaller ones this equals the 32-bit arithmetic.
bool FilterPoint(const FilterJob& job) {
    if (FilterType(job.filter) != ImageFilter::Point || !HasPixels(job.source)) {
        return false;
    }
    return RunPath([&] {
        const UINT width = job.destination.Width;
        const UINT height = job.destination.Height;
        const std::uint64_t stepX = (std::uint64_t{job.source.Width} << 16) / width;
        const std::uint64_t stepY = (std::uint64_t{job.source.Height} << 16) / height;
        ColorRow sourceRow(job.source.Width);
        ColorRow destinationRow(width);
        std::uint64_t positionY = 0;
        std::uint64_t loadedRow = UINT64_MAX;
        for (UINT j = 0; j < height; ++j, positionY += stepY) {
            const std::uint64_t sourceY = positionY >> 16;
            if (sourceY != loadedRow) {
                job.source.ReadRow(static_cast<UINT>(sourceY), 0, sourceRow.data());
                loadedRow = sourceY;
                std::uint64_t positionX = 0;
                for (UINT i = 0; i < width; ++i, positionX += stepX) {
                    destinationRow[i] = sourceRow[positionX >> 16];
                }
            }
            job.destination.WriteRow(j, 0, destinationRow.data());
        }
        return true;
    });
}
