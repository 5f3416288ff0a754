// Surfaces and mip chains of the device: pitches, sizes and level sides, from the one
// description of each format.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/d3d8.h"
#include "platform/format_layout.h"

namespace zq::d3d8 {

// One surface (or mip level) of a format: its pitch, its number of block rows and its size.
struct SurfaceLayout {
    UINT width = 0;
    UINT height = 0;
    UINT pitch = 0;  // bytes from one row of blocks to the next
    UINT blockRows = 0;
    UINT sizeBytes = 0;
    FormatLayout format;
};

// The largest surface the device allocates, so sizes from callers cannot overflow.
inline constexpr std::uint64_t MaxSurfaceBytes = 256u << 20;

// Lays out a width x height surface with rows aligned to `rowAlignment` bytes (a power of two;
// compressed formats ignore it). Nothing for a zero size, an unknown format or a surface larger
// than MaxSurfaceBytes.
std::optional<SurfaceLayout> LayOutSurface(D3DFORMAT format, UINT width, UINT height, UINT rowAlignment);

// A rectangle of a surface in whole blocks: the bytes of each block row it touches and those
// rows. A lock's bytes are recorded as these rows packed one after another.
struct BlockSpan {
    UINT firstByte = 0;  // in a row of blocks
    UINT endByte = 0;
    UINT firstRow = 0;
    UINT endRow = 0;
    std::uint64_t RowBytes() const { return endByte - firstByte; }
    std::uint64_t PackedBytes() const { return RowBytes() * (endRow - firstRow); }
};

// For a rectangle with 0 <= left < right and 0 <= top < bottom (checked by the caller).
BlockSpan BlocksOfRect(const FormatLayout& format, const RECT& rect);

// The side of mip level `level` of a side of `size`: halved per level, never below 1.
UINT MipLevelSide(UINT size, UINT level);
// The length of a full mip chain of a width x height texture, down to 1x1.
UINT FullMipChainLength(UINT width, UINT height);

}  // namespace zq::d3d8
