// Pixel codecs: objects bound to one rectangle of pixels in one format that unpack a row into
// four-float colours and pack a row of them back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/d3d8.h"

// r, g, b, a. Signed formats carry U in r, V in g, W in b, Q (or luminance) in a.
struct FloatColor {
    float r, g, b, a;
};

// A palette entry as stored in memory: red, green, blue, alpha. Palettes have 256 of them.
struct PaletteEntry {
    BYTE Red, Green, Blue, Alpha;
};
inline constexpr std::size_t PaletteSize = 256;

// Half-open ranges: Left <= x < Right, Top <= y < Bottom, Front <= z < Back.
struct PixelBox {
    UINT Left, Top, Right, Bottom, Front, Back;
};

// A block of pixels in memory. The caller guarantees that Region (with RowPitch and, for
// caching formats, Bounds) lies inside the memory at Pixels; codecs do not check it, and touch
// nothing outside the rectangle (or, for YUV and DXT, the pixel pairs and blocks it touches).
struct SurfaceRegion {
    void* Pixels = nullptr;  // the source is only read, although the pointer is not const
    D3DFORMAT Format = D3DFMT_UNKNOWN;
    UINT RowPitch = 0;  // bytes per row; per row of 4x4 blocks for DXT
    UINT SlicePitch = 0;
    PixelBox Bounds{};                      // whole surface (destinations only; read by the DXT writer)
    PixelBox Region{};                      // the pixels to read or write, Front 0 and Back 1
    bool UseDither = false;                 // destinations only
    D3DCOLOR ColorKey = 0;                  // sources only; 0 means no key
    const PaletteEntry* Palette = nullptr;  // 256 entries or null
};

inline constexpr int BiasRows = 4;
inline constexpr int BiasColumns = 8;
using BiasMatrix = float[BiasRows][BiasColumns];

// Ordered-dither offsets k/32 added before truncation when dithering.
extern const BiasMatrix DitherMatrix;
// The plain rounding offset 0.5 everywhere.
extern const BiasMatrix HalfBiasMatrix;

// Base of every codec. The fields describe the bound region and are read by the conversion
// and filter paths; only the codec itself changes them.
class PixelCodec {
public:
    virtual ~PixelCodec();
    PixelCodec(const PixelCodec&) = delete;
    PixelCodec& operator=(const PixelCodec&) = delete;

    // Row y of slice z, counted from the region's top and front; `out` has Width entries.
    virtual void ReadRow(UINT y, UINT z, FloatColor* out);
    // Stores Width entries of `in` into row y of slice z.
    virtual void WriteRow(UINT y, UINT z, const FloatColor* in);

    D3DFORMAT Format;
    bool IsSigned = false;
    bool IsPalettized = false;
    bool IsAddressable = true;  // false for YUV and DXT: pixels come in pairs or blocks
    bool HasColorKey = false;
    BYTE* Pixels;  // the region's first pixel when IsAddressable
    FloatColor ColorKey;
    const BiasMatrix* BiasTable;
    FloatColor Palette[PaletteSize];
    PixelBox Region;  // relative (0, 0, Width, Height, 0, Depth) when IsAddressable
    UINT RowPitch;
    UINT SlicePitch;
    UINT Width;
    UINT Height;
    UINT Depth;
    UINT BytesPerPixel;  // 0 for YUV and DXT
    UINT RowBytes;

    // First byte of row y of slice z (of the region when IsAddressable, else of the surface).
    BYTE* RowAddress(UINT y, UINT z) const { return Pixels + std::size_t{y} * RowPitch + std::size_t{z} * SlicePitch; }

protected:
    PixelCodec(const SurfaceRegion& region, UINT bytesPerPixel, bool isAddressable);

    // The rounding offset of pixel x in row y of slice z.
    float Bias(UINT x, UINT y, UINT z) const { return (*BiasTable)[y & 3][(z & 3) + (x & 3)]; }
    // Pixels equal to the key in all four channels become transparent black.
    void ApplyColorKey(FloatColor* row, UINT count) const;
};

// A new codec for the region's format, or null for a format without codec or out of memory.
std::unique_ptr<PixelCodec> CreatePixelCodec(const SurfaceRegion& region);
