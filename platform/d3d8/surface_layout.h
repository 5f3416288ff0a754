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

// The side of mip level `level` of a side of `size`: halved per level, never below 1.
UINT MipLevelSide(UINT size, UINT level);
// The length of a full mip chain of a width x height texture, down to 1x1.
UINT FullMipChainLength(UINT width, UINT height);

}  // namespace zq::d3d8
