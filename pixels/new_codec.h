// Creating a codec without letting an allocation failure escape as an exception.
#pragma once

#include <memory>
#include <new>

#include "pixels/pixel_codec.h"

template <class Codec>
std::unique_ptr<PixelCodec> NewCodec(const SurfaceRegion& region) {
    return std::unique_ptr<PixelCodec>(new (std::nothrow) Codec(region));
}
