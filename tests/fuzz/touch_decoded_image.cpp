/*
 * Adds up the bytes of a decoded image by following its faces and, within each face, its mip
 * levels. Every level is checked against its own format, rectangle, pitch and palette before a
 * byte of it is read, so a contradictory record ends in a message and an abort. The reads go
 * through volatile pointers, which obliges the compiler to perform each one.
 */
#include "tests/fuzz/touch_decoded_image.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void Contradiction(const char* what) {
    std::fprintf(stderr, "decoded record contradicts itself: %s\n", what);
    std::abort();
}

struct RowLayout {
    uint64_t rowBytes;  // bytes of one row (of pixels, or of 4x4 blocks)
    uint64_t rows;
};

// The layout a reader's formats imply; any other format is a reader's fault.
RowLayout LayoutOf(D3DFORMAT format, uint64_t width, uint64_t height) {
    switch (format) {
    case D3DFMT_P8:
    case D3DFMT_L8: return {width, height};
    case D3DFMT_A8L8:
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_A8R3G3B2: return {width * 2, height};
    case D3DFMT_R8G8B8: return {width * 3, height};
    case D3DFMT_X8R8G8B8:
    case D3DFMT_A8R8G8B8: return {width * 4, height};
    // Sizes round up to whole 4x4 blocks: a 5x5 level has (5 + 3) / 4 = 2 blocks across, so 16
    // bytes a row, and 2 rows.
    case D3DFMT_DXT1: return {(width + 3) / 4 * 8, (height + 3) / 4};
    case D3DFMT_DXT2:
    case D3DFMT_DXT3:
    case D3DFMT_DXT4:
    case D3DFMT_DXT5: return {(width + 3) / 4 * 16, (height + 3) / 4};
    default: Contradiction("a format no reader produces");
    }
}

unsigned TouchLevel(const DecodedImage& level) {
    if (level.Rect.left != 0 || level.Rect.top != 0 || level.Rect.right <= 0 || level.Rect.bottom <= 0) {
        Contradiction("an empty or displaced rectangle");
    }
    if (level.Pixels == nullptr) {
        Contradiction("no pixels");
    }
    // The casts to unsigned rely on the check above; a negative edge would become a huge size.
    const RowLayout layout = LayoutOf(level.Format, static_cast<uint64_t>(level.Rect.right),
                                      static_cast<uint64_t>(level.Rect.bottom));
    // The pitch may exceed the row; such padding is not read.
    if (layout.rowBytes > level.Pitch) {
        Contradiction("rows wider than the pitch");
    }
    // True when exactly one of the two holds.
    if ((level.Format == D3DFMT_P8) != (level.Palette != nullptr)) {
        Contradiction("a palette without P8 or P8 without a palette");
    }
    const volatile BYTE* pixels = level.Pixels;
    unsigned sum = 0;
    for (uint64_t row = 0; row < layout.rows; ++row) {
        const volatile BYTE* first = pixels + row * level.Pitch;
        for (uint64_t column = 0; column < layout.rowBytes; ++column) {
            sum += first[column];
        }
    }
    if (level.Palette != nullptr) {
        const volatile BYTE* palette = reinterpret_cast<const volatile BYTE*>(level.Palette);
        for (size_t i = 0; i < PaletteSize * sizeof(PaletteEntry); ++i) {
            sum += palette[i];
        }
    }
    return sum;
}

}  // namespace

unsigned TouchDecodedImage(const DecodedImage& image) {
    unsigned sum = 0;
    for (const DecodedImage* face = &image; face != nullptr; face = face->NextFace) {
        for (const DecodedImage* level = face; level != nullptr; level = level->NextLevel) {
            // The outer loop follows NextFace from top levels, so faces linked from a lower level
            // would go unvisited.
            if (level != face && level->NextFace != nullptr) {
                Contradiction("a face chain hanging off a mip level");
            }
            sum += TouchLevel(*level);
        }
    }
    return sum;
}
