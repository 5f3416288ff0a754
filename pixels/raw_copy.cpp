/*
 * Copies pixels byte for byte when source and destination agree in format and size, so nothing is
 * unpacked or rounded. Every condition is tested before the first write, so a refusal leaves the
 * destination untouched for the next path.
 */
#include <cstring>

#include "pixels/filter_paths.h"
#include "pixels/path_support.h"
#include "pixels/pixel_format_table.h"

namespace {

// The OR has its low two bits clear only if all four edges are multiples of 4: Left 4 and Right 10
// give 14, which fails.
bool BlockAligned(const PixelBox& box) { return (box.Left | box.Top | box.Right | box.Bottom) % 4 == 0; }

// Raw indices keep their colours only if all 256 entries match exactly.
bool SamePalette(const PixelCodec& a, const PixelCodec& b) {
    for (std::size_t i = 0; i < PaletteSize; ++i) {
        const FloatColor& x = a.Palette[i];
        const FloatColor& y = b.Palette[i];
        if (x.r != y.r || x.g != y.g || x.b != y.b || x.a != y.a) {
            return false;
        }
    }
    return true;
}

// Whole 4x4 blocks, row of blocks by row of blocks; the regions are in surface coordinates.
void CopyBlocks(PixelCodec& destination, const PixelCodec& source) {
    const std::size_t blockBytes = BlockBytes(destination.Format);
    const std::size_t rowBytes = std::size_t{destination.Width / 4} * blockBytes;
    for (UINT blockRow = 0; blockRow < destination.Height / 4; ++blockRow) {
        // Pixels is the surface's start here and RowPitch spans a row of blocks, so edges are
        // divided by 4. With 8-byte blocks, Left 8 skips 16 bytes.
        BYTE* to = destination.RowAddress(destination.Region.Top / 4 + blockRow, 0) +
                   destination.Region.Left / 4 * blockBytes;
        const BYTE* from = source.RowAddress(source.Region.Top / 4 + blockRow, 0) + source.Region.Left / 4 * blockBytes;
        std::memcpy(to, from, rowBytes);
    }
}

}  // namespace

// An equal format is copied exactly, dithering or not.
bool CopyRawPixels(const FilterJob& job) {
    PixelCodec& destination = job.destination;
    const PixelCodec& source = job.source;
    // A colour key rules out a raw copy because matching pixels must become transparent black.
    if (destination.Format != source.Format || source.HasColorKey || !SameSize(destination, source) ||
        destination.Depth != 1) {
        return false;
    }
    if (!destination.IsAddressable) {
        if (!IsDxtFormat(destination.Format) || !BlockAligned(destination.Region) || !BlockAligned(source.Region)) {
            return false;
        }
        CopyBlocks(destination, source);
        return true;
    }
    if (destination.IsPalettized && !SamePalette(destination, source)) {
        return false;
    }
    // Row by row, since the pitches may differ and bytes past the rectangle must stay as they are.
    for (UINT y = 0; y < destination.Height; ++y) {
        std::memcpy(destination.RowAddress(y, 0), source.RowAddress(y, 0), destination.RowBytes);
    }
    return true;
}
