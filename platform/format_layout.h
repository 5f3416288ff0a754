// How each storable Direct3D 8 format lies in memory: pixels grouped into blocks (1x1 for
// ordinary formats, 2x1 pairs for the YUV formats, 4x4 for DXT) of a fixed byte size. The one
// description that the texture loader, the tools and the software device all read; it needs
// nothing but the Direct3D 8 names, so every build can use it.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/d3d8.h"

struct FormatLayout {
    UINT blockWidth = 1;
    UINT blockHeight = 1;
    UINT bytesPerBlock = 0;
    bool compressed = false;  // a DXT format: pitch is per row of blocks and never padded
};

// The layout of a storable format, or nothing for a format no surface can hold.
constexpr std::optional<FormatLayout> FindFormatLayout(D3DFORMAT format) {
    switch (static_cast<std::uint32_t>(format)) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_X8L8V8U8:
    case D3DFMT_Q8W8V8U8:
    case D3DFMT_V16U16:
    case D3DFMT_W11V11U10: return FormatLayout{1, 1, 4, false};
    case D3DFMT_R8G8B8: return FormatLayout{1, 1, 3, false};
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_A8R3G3B2:
    case D3DFMT_X4R4G4B4:
    case D3DFMT_A8P8:
    case D3DFMT_A8L8:
    case D3DFMT_V8U8:
    case D3DFMT_L6V5U5: return FormatLayout{1, 1, 2, false};
    case D3DFMT_R3G3B2:
    case D3DFMT_A8:
    case D3DFMT_P8:
    case D3DFMT_L8:
    case D3DFMT_A4L4: return FormatLayout{1, 1, 1, false};
    case D3DFMT_UYVY:
    case D3DFMT_YUY2: return FormatLayout{2, 1, 4, false};
    case D3DFMT_DXT1: return FormatLayout{4, 4, 8, true};
    case D3DFMT_DXT2:
    case D3DFMT_DXT3:
    case D3DFMT_DXT4:
    case D3DFMT_DXT5: return FormatLayout{4, 4, 16, true};
    default: return std::nullopt;
    }
}

// DXT1 to DXT5: stored in blocks of 4x4 pixels.
constexpr bool IsDxtFormat(D3DFORMAT format) {
    const std::optional<FormatLayout> layout = FindFormatLayout(format);
    return layout && layout->compressed;
}

// Bytes of one block (pixel, pair or 4x4 block) of a format; 0 for formats outside the
// description.
constexpr UINT BlockBytes(D3DFORMAT format) {
    const std::optional<FormatLayout> layout = FindFormatLayout(format);
    return layout ? layout->bytesPerBlock : 0;
}

// Bytes of one pixel of a format stored pixel by pixel; 0 for the pair and block formats and
// for formats outside the description.
constexpr UINT BytesPerPixel(D3DFORMAT format) {
    const std::optional<FormatLayout> layout = FindFormatLayout(format);
    return layout && layout->blockWidth == 1 && layout->blockHeight == 1 ? layout->bytesPerBlock : 0;
}

// The unpadded bytes of one row of blocks `width` pixels wide, and the rows of blocks of a
// surface `height` pixels high; 64-bit, so that no size from a file or a caller overflows.
constexpr std::uint64_t BlockRowBytes(const FormatLayout& layout, std::uint64_t width) {
    return (width + layout.blockWidth - 1) / layout.blockWidth * layout.bytesPerBlock;
}
constexpr std::uint64_t BlockRowCount(const FormatLayout& layout, std::uint64_t height) {
    return (height + layout.blockHeight - 1) / layout.blockHeight;
}
