// The fixed set of pixel formats the texture loader knows, one row per format, and its lookup.
// How each format lies in memory (bytes per pixel or block, block size, DXT or not) is the
// platform's one description, platform/format_layout.h, which this header brings along.
#pragma once

#include <cstdint>
#include <span>

#include "platform/d3d8.h"
#include "platform/format_layout.h"

enum class FormatClass : std::uint32_t { Color = 0, Palettized = 1, Luminance = 2, Signed = 3 };

// One row of the table: ten 32-bit words. The channel widths are what format ranking compares.
struct PixelFormatInfo {
    std::uint32_t Format;  // the D3DFORMAT value
    FormatClass Class;
    std::uint32_t BitsPerPixel;     // tie-break between equally good substitutes only
    std::uint32_t LumaBits;         // luminance of a signed format that carries one
    std::uint32_t AlphaBits;        // Q of Q8W8V8U8, palette alpha, DXT alpha class
    std::uint32_t RedBits;          // luminance width for luminance formats, W for signed ones
    std::uint32_t GreenBits;        // luminance width, or V
    std::uint32_t BlueBits;         // luminance width, or U
    std::uint32_t CanSubstitute;    // may stand in for a different requested format
    std::uint32_t IsTextureFormat;  // takes part in texture format selection
};

inline constexpr std::size_t PixelFormatCount = 29;

// The row standing for every format outside the table: a request for 8 bits of A, R, G and B.
// It is not part of the table and is never walked.
extern const PixelFormatInfo DefaultFormatInfo;

// The rows in their fixed order; format selection walks them in this order.
std::span<const PixelFormatInfo, PixelFormatCount> PixelFormatTable();

// The row whose Format equals `format`, or DefaultFormatInfo (also for D3DFMT_UNKNOWN).
const PixelFormatInfo& FindPixelFormat(std::uint32_t format);
