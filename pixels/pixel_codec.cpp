/*
 * Holds what the codecs have in common: the rounding tables, the binding to a rectangle of pixels,
 * colour keying and the choice of a codec for a format. The constructor turns a region into the
 * fields that row access and the filter paths read.
 */
#include "pixels/pixel_codec.h"

#include "pixels/byte_codecs.h"
#include "pixels/caching_codecs.h"
#include "pixels/pixel_arithmetic.h"

// Columns 4 to 7 repeat 0 to 3 because Bias adds z & 3 to x & 3, reaching column 6. Offsets stay
// below 1: a 5-bit value of 15.5 becomes 16 with 31/32 but 15 with 15/32, while a full 31 stays
// 31.
const BiasMatrix DitherMatrix = {
    {31 / 32.0f, 15 / 32.0f, 27 / 32.0f, 11 / 32.0f, 31 / 32.0f, 15 / 32.0f, 27 / 32.0f, 11 / 32.0f},
    {7 / 32.0f, 23 / 32.0f, 3 / 32.0f, 19 / 32.0f, 7 / 32.0f, 23 / 32.0f, 3 / 32.0f, 19 / 32.0f},
    {25 / 32.0f, 9 / 32.0f, 29 / 32.0f, 13 / 32.0f, 25 / 32.0f, 9 / 32.0f, 29 / 32.0f, 13 / 32.0f},
    {1 / 32.0f, 17 / 32.0f, 5 / 32.0f, 21 / 32.0f, 1 / 32.0f, 17 / 32.0f, 5 / 32.0f, 21 / 32.0f},
};

const BiasMatrix HalfBiasMatrix = {
    {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f},
    {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f},
    {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f},
    {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f},
};

PixelCodec::PixelCodec(const SurfaceRegion& region, UINT bytesPerPixel, bool isAddressable)
    : Format(region.Format), IsAddressable(isAddressable), HasColorKey(region.ColorKey != 0),
      Pixels(static_cast<BYTE*>(region.Pixels)), ColorKey(UnpackColor(region.ColorKey)),
      BiasTable(region.UseDither ? &DitherMatrix : &HalfBiasMatrix), Region(region.Region), RowPitch(region.RowPitch),
      SlicePitch(region.SlicePitch), Width(region.Region.Right - region.Region.Left),
      Height(region.Region.Bottom - region.Region.Top), Depth(region.Region.Back - region.Region.Front),
      BytesPerPixel(bytesPerPixel), RowBytes(Width * bytesPerPixel) {
    for (std::size_t i = 0; i < PaletteSize; ++i) {
        Palette[i] = region.Palette ? UnpackPaletteEntry(region.Palette[i]) : FloatColor{1.0f, 1.0f, 1.0f, 1.0f};
    }
    if (IsAddressable) {
        // Must precede the reset of Region, whose offsets it uses. With Left 2, Top 3, 4-byte
        // pixels and a pitch of 256, Pixels moves by 8 + 768 = 776 bytes.
        Pixels += std::size_t{BytesPerPixel} * Region.Left + std::size_t{RowPitch} * Region.Top +
                  std::size_t{SlicePitch} * Region.Front;
        Region = PixelBox{0, 0, Width, Height, 0, Depth};
    }
}

PixelCodec::~PixelCodec() = default;

void PixelCodec::ReadRow(UINT, UINT, FloatColor*) {}

void PixelCodec::WriteRow(UINT, UINT, const FloatColor*) {}

void PixelCodec::ApplyColorKey(FloatColor* row, UINT count) const {
    for (UINT x = 0; x < count; ++x) {
        const FloatColor& c = row[x];
        // Exact float equality: a channel matches only if it unpacked to the very value that
        // UnpackColor gave the key.
        if (c.r == ColorKey.r && c.g == ColorKey.g && c.b == ColorKey.b && c.a == ColorKey.a) {
            row[x] = FloatColor{0.0f, 0.0f, 0.0f, 0.0f};
        }
    }
}

std::unique_ptr<PixelCodec> CreatePixelCodec(const SurfaceRegion& region) {
    // Null here only means trying the caching codecs; their null goes to the caller.
    if (std::unique_ptr<PixelCodec> codec = CreateByteCodec(region)) {
        return codec;
    }
    return CreateCachingCodec(region);
}
