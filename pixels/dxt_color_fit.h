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
    // DXT1 only: the closer fit may store an opaque block in the three-colour mode. The colour
    // halves of the other formats are read with four colours whatever the order.
    bool threeColorsOpaque = false;
};
void FitColorBlocks(const ColorFitRequest* requests, std::size_t count);

// How far the closer fit searches. Wide, the search of DxtQuality::Best, goes on from where
// Near stops and keeps only what decodes closer, so it is never worse on any block.
enum class BestFitSearch { Near, Wide };

// The same requests fitted more closely, and far more slowly: endpoints chosen for the least
// squared RGB error of the decoded block.
void FitColorBlocksBest(const ColorFitRequest* requests, std::size_t count, BestFitSearch search = BestFitSearch::Wide);

// Every pixel takes part.
void FitOpaqueColorBlock(const std::uint32_t (&pixels)[DxtBlockPixels], BYTE* block);
