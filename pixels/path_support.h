// What the filter paths share: rows of FloatColor, and turning a failed allocation into a
// failed path instead of an exception.
#pragma once

#include <new>
#include <vector>

#include "pixels/filter_paths.h"

using ColorRow = std::vector<FloatColor>;

// Runs a path body; running out of memory makes the path fail.
template <class Body>
bool RunPath(Body&& body) {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
}

inline bool SameSize(const PixelCodec& a, const PixelCodec& b) {
    return a.Width == b.Width && a.Height == b.Height && a.Depth == b.Depth;
}

// The resampling paths need something to sample.
inline bool HasPixels(const PixelCodec& codec) { return codec.Width != 0 && codec.Height != 0 && codec.Depth != 0; }

inline bool BothUnsigned(const FilterJob& job) { return !job.destination.IsSigned && !job.source.IsSigned; }
