/*
 * Works out how pixels of a format lie in memory: row pitch, total size, the bytes a rectangle
 * covers, and mip level sizes. All formats are treated as blocks, a plain pixel being a 1 x 1
 * block, so the same rounding serves compressed and uncompressed surfaces.
 */
#include "platform/d3d8/format_layout.h"

#include <algorithm>
#include <bit>

namespace zq::d3d8 {

// The values are block width, block height, bytes per block and whether the format is compressed.
// YUY2 and UYVY store two pixels in four bytes, hence a block 2 wide.
std::optional<FormatLayout> FindFormatLayout(D3DFORMAT format) {
    switch (format) {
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

std::optional<SurfaceLayout> LayOutSurface(D3DFORMAT format, UINT width, UINT height, UINT rowAlignment) {
    const auto layout = FindFormatLayout(format);
    if (!layout || width == 0 || height == 0 || rowAlignment == 0 || !std::has_single_bit(rowAlignment))
        return std::nullopt;
    // Rounds up to whole blocks: a DXT1 surface 5 wide needs (5 + 3) / 4 = 2 blocks, a pitch of 16
    // bytes.
    const std::uint64_t blocksAcross = (std::uint64_t{width} + layout->blockWidth - 1) / layout->blockWidth;
    const std::uint64_t blockRows = (std::uint64_t{height} + layout->blockHeight - 1) / layout->blockHeight;
    std::uint64_t pitch = blocksAcross * layout->bytesPerBlock;
    // The mask works only for a power of two, which was checked above. Five R8G8B8 pixels take 15
    // bytes, and alignment 4 makes that 16. Compressed rows stay tightly packed.
    if (!layout->compressed)
        pitch = (pitch + rowAlignment - 1) & ~std::uint64_t{rowAlignment - 1};
    const std::uint64_t size = pitch * blockRows;
    // The pitch is tested by itself because a huge one times a huge height could wrap even in 64
    // bits and look small.
    if (pitch > MaxSurfaceBytes || size > MaxSurfaceBytes)
        return std::nullopt;
    SurfaceLayout result;
    result.width = width;
    result.height = height;
    result.pitch = static_cast<UINT>(pitch);
    result.blockRows = static_cast<UINT>(blockRows);
    result.sizeBytes = static_cast<UINT>(size);
    result.format = *layout;
    return result;
}

// Coordinates must not be negative. Starts round down and ends round up, so partly covered blocks
// are included: for DXT1, left 5 and right 9 give bytes 8 to 24, end excluded.
BlockSpan BlocksOfRect(const FormatLayout& format, const RECT& rect) {
    const auto across = [&](LONG x) { return static_cast<std::uint64_t>(x); };
    BlockSpan span;
    span.firstByte = static_cast<UINT>(across(rect.left) / format.blockWidth * format.bytesPerBlock);
    span.endByte =
        static_cast<UINT>((across(rect.right) + format.blockWidth - 1) / format.blockWidth * format.bytesPerBlock);
    span.firstRow = static_cast<UINT>(across(rect.top) / format.blockHeight);
    span.endRow = static_cast<UINT>((across(rect.bottom) + format.blockHeight - 1) / format.blockHeight);
    return span;
}

UINT MipLevelSide(UINT size, UINT level) {
    // Shifting a 32-bit value by 32 or more is undefined in C++.
    if (level >= 32)
        return 1;
    return std::max(1u, size >> level);
}

UINT FullMipChainLength(UINT width, UINT height) {
    const UINT largest = std::max(width, height);
    if (largest == 0)
        return 0;
    // The bit width counts the halvings down to 1: 256 x 64 gives 9 levels, 256 to 1.
    return static_cast<UINT>(std::bit_width(largest));
}

}  // namespace zq::d3d8
