// The colour half of every DXT block: endpoints along the principal axis of the block's
// colours in a perceptually weighted space, and two bits of index per pixel.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pixels/dxt_blocks.h"

// Pixels whose red, green and blue bytes all lie within [keyLow, keyHigh] channel by channel
// take no part and get the transparent index; the others are fitted (8 bytes out).
void FitColorBlock(const std::uint32_t (&pixels)[DxtBlockPixels], BYTE* block, std::uint32_t keyLow,
                   std::uint32_t keyHigh);

// Several fits at once, with the same results as one at a time.
struct ColorFitRequest {
    const std::uint32_t* pixels;  // 16
    BYTE* block;                  // 8 bytes out
    std::uint32_t keyLow;
    std::uint32_t keyHigh;
};
void FitColorBlocks(const ColorFitRequest* requests, std::size_t count);

// The same requests fitted more closely, and far more slowly: endpoints chosen for the least
// squared RGB error of the decoded block.
void FitColorBlocksBest(const ColorFitRequest* requests, std::size_t count);

// Every pixel takes part.
void FitOpaqueColorBlock(const std::uint32_t (&pixels)[DxtBlockPixels], BYTE* block);
