// The codecs of the formats whose pixels are whole bytes and can be addressed one by one.
#pragma once

#include <memory>

#include "pixels/pixel_codec.h"

// A codec for one of the 22 byte-sized formats, or null for any other format or out of memory.
std::unique_ptr<PixelCodec> CreateByteCodec(const SurfaceRegion& region);
