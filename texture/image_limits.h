// How large a picture the readers decode. A file of a few dozen bytes can describe billions
// of pixels, so every reader weighs the size in its header against these before it takes
// any pixel memory. The defaults hold any texture a device can hold; callers may raise them.
#pragma once

#include <cstdint>

struct ImageLimits {
    std::uint32_t MaxSide = 65536;                     // pixels, width and height each
    std::uint64_t MaxPixels = std::uint64_t{1} << 26;  // width x height: 64 Mpx, e.g. 8192 x 8192
};

inline bool FitsImageLimits(const ImageLimits& limits, std::uint64_t width, std::uint64_t height) {
    return width <= limits.MaxSide && height <= limits.MaxSide && width * height <= limits.MaxPixels;
}
