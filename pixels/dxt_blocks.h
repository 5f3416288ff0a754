// One 4x4 block of pixels to one DXT block and back. Pixels are 16 words with alpha in bits
// 31-24, red 23-16, green 15-8 and blue 7-0, row by row. The routines neither premultiply nor
// divide by alpha: the DXT2 and DXT4 codecs do that around them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pixels/dxt_quality.h"
#include "platform/d3d8.h"

inline constexpr unsigned DxtBlockPixels = 16;

// 8 bytes. Pixels with alpha below 128 become transparent; the array is changed in doing so.
void EncodeDxt1Block(std::uint32_t (&pixels)[DxtBlockPixels], BYTE* block);
// 16 bytes: explicit 4-bit alpha, then the colour block (DXT2, DXT3).
void EncodeDxt3Block(const std::uint32_t (&pixels)[DxtBlockPixels], BYTE* block);
// 16 bytes: interpolated alpha, then the colour block (DXT4, DXT5).
void EncodeDxt5Block(const std::uint32_t (&pixels)[DxtBlockPixels], BYTE* block);

// `count` blocks of one format stored one after another from `blocks`, block i from
// pixels[i]: the same bytes as encoding them one at a time (and the same changes to the
// pixels of DXT1 blocks), with the colour fits of neighbouring blocks overlapped. With
// DxtQuality::Best the colour halves come from the closer fit instead.
void EncodeDxtBlockRow(D3DFORMAT format, std::uint32_t (*pixels)[DxtBlockPixels], std::size_t count, BYTE* blocks,
                       DxtQuality quality = DxtQuality::Default);

// How the colour half of a DXT2 to DXT5 block whose colour0 is not above colour1 reads. The
// texture loader reads it as DXT1 does: three colours, and black for index 3 (with the alpha of
// the block's own alpha half). Direct3D samples those formats with four colours whatever the
// order (measured under Wine: the DXT scene of docs/device_comparison.md), and the software
// device, which must look like it, does the same. Everything else, rounding included, is the
// same for both.
enum class DxtAlphaFormatColors { LikeDxt1, AlwaysFour };

void DecodeDxt1Block(const BYTE* block, std::uint32_t (&pixels)[DxtBlockPixels]);
void DecodeDxt3Block(const BYTE* block, std::uint32_t (&pixels)[DxtBlockPixels],
                     DxtAlphaFormatColors colors = DxtAlphaFormatColors::LikeDxt1);
void DecodeDxt5Block(const BYTE* block, std::uint32_t (&pixels)[DxtBlockPixels],
                     DxtAlphaFormatColors colors = DxtAlphaFormatColors::LikeDxt1);
// The routine of `format` (DXT1 to DXT5; DXT2 and DXT4 are not divided by alpha here).
void DecodeDxtBlock(D3DFORMAT format, const BYTE* block, std::uint32_t (&pixels)[DxtBlockPixels],
                    DxtAlphaFormatColors colors = DxtAlphaFormatColors::LikeDxt1);
