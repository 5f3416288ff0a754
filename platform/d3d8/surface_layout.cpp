/*
 * Does the size arithmetic for surfaces and mip chains, counting in blocks so that compressed and
 * plain formats share one path. Sums are made in 64 bits and narrowed after the size limit has
 * been checked.
 */
#include "platform/d3d8/surface_layout.h"

#include <algorithm>
#include <bit>

namespace zq::d3d8 {

std::optional<SurfaceLayout> LayOutSurface(D3DFORMAT format, UINT width, UINT height, UINT rowAlignment) {
    const auto layout = FindFormatLayout(format);
    if (!layout || width == 0 || height == 0 || rowAlignment == 0 || !std::has_single_bit(rowAlignment)) {
        return std::nullopt;
    }
    const std::uint64_t blockRows = BlockRowCount(*layout, height);
    std::uint64_t pitch = BlockRowBytes(*layout, width);
    if (!layout->compressed) {
        // Rounds up to the next multiple, which this mask does only for a power of two: 10 bytes
        // aligned to 4 become 13 & ~3 = 12.
        pitch = (pitch + rowAlignment - 1) & ~std::uint64_t{rowAlignment - 1};
    }
    const std::uint64_t size = pitch * blockRows;
    // The pitch is tested as well because a huge one could make the product wrap; a pitch within
    // the limit cannot.
    if (pitch > MaxSurfaceBytes || size > MaxSurfaceBytes) {
        return std::nullopt;
    }
    SurfaceLayout result;
    result.width = width;
    result.height = height;
    result.pitch = static_cast<UINT>(pitch);
    result.blockRows = static_cast<UINT>(blockRows);
    result.sizeBytes = static_cast<UINT>(size);
    result.format = *layout;
    return result;
}

BlockSpan BlocksOfRect(const FormatLayout& format, const RECT& rect) {
    const auto across = [&](LONG x) { return static_cast<std::uint64_t>(x); };
    BlockSpan span;
    span.firstByte = static_cast<UINT>(across(rect.left) / format.blockWidth * format.bytesPerBlock);
    // The far edges round up to whole blocks: with 4-pixel blocks of 8 bytes, columns 4 to 10 span
    // bytes 8 to 24.
    span.endByte =
        static_cast<UINT>((across(rect.right) + format.blockWidth - 1) / format.blockWidth * format.bytesPerBlock);
    span.firstRow = static_cast<UINT>(across(rect.top) / format.blockHeight);
    span.endRow = static_cast<UINT>((across(rect.bottom) + format.blockHeight - 1) / format.blockHeight);
    return span;
}

UINT MipLevelSide(UINT size, UINT level) {
    // Shifting a 32-bit value by 32 or more is undefined.
    if (level >= 32) {
        return 1;
    }
    return std::max(1u, size >> level);
}

UINT FullMipChainLength(UINT width, UINT height) {
    const UINT largest = std::max(width, height);
    if (largest == 0) {
        return 0;
    }
    // A longer side of 100 gives 7 levels: 100, 50, 25, 12, 6, 3, 1.
    return static_cast<UINT>(std::bit_width(largest));
}

}  // namespace zq::d3d8
