// The ways ConvertAndFilter can move pixels from a source codec to a destination codec, tried
// in a fixed order. Each returns false at once when its conditions do not hold, and false when
// it runs out of memory; true when it has written the whole destination.
#pragma once

#include "pixels/pixel_codec.h"
#include "pixels/surface_loading.h"
#include "platform/d3d8.h"

struct FilterJob {
    PixelCodec& destination;
    PixelCodec& source;
    DWORD filter;
};

bool CopyRawPixels(const FilterJob& job);
bool ConvertSameSize(const FilterJob& job);
bool FilterNone(const FilterJob& job);
bool FilterPoint(const FilterJob& job);
bool FilterBox(const FilterJob& job);
bool FilterLinear(const FilterJob& job);
bool FilterTriangle(const FilterJob& job);

// The integer 2x2 average over packed fields, for formats that have one. Requires equal
// formats, w >= 2 and h >= 2; returns false when the format has no such path.
bool BoxFastPath(PixelCodec& destination, PixelCodec& source);
