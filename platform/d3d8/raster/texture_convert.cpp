// Converting locked texture levels of every table format into the sampler's A8R8G8B8 copy.
// One place decodes them all, so the pixel loop never sees a source format.
#include <algorithm>
#include <cstring>
#include <optional>

#include "pixels/dxt_blocks.h"
#include "platform/d3d8/raster/renderer.h"
#include "platform/format_layout.h"

namespace zq::raster {
namespace {

// Each channel must already lie within 0..255; a larger one would spill into the channel above it.
constexpr std::uint32_t Argb(std::uint32_t a, std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return (a << 24) | (r << 16) | (g << 8) | b;
}

// Widens an n-bit channel to 8 bits by repeating its bits (so the maximum maps to 255).
constexpr std::uint32_t Widen(std::uint32_t value, unsigned bits) {
    std::uint32_t result = 0;
    int shift = 8 - static_cast<int>(bits);
    // The copies go in from the top bit downwards until the next would lie wholly below bit 0.
    // With 5 bits, 22 gives 22 << 3 = 176 and 22 >> 2 = 5, together 181; with 2 bits, 2 goes in at
    // shifts 6, 4, 2 and 0 and gives 170.
    while (shift > -static_cast<int>(bits)) {
        result |= shift >= 0 ? value << shift : value >> -shift;
        shift -= static_cast<int>(bits);
    }
    return result & 0xFFu;
}

// A signed channel of `bits` bits in -1..1; negative values read as 0.
std::uint32_t SignedToUnsigned(std::uint32_t raw, unsigned bits) {
    const std::uint32_t signBit = 1u << (bits - 1);
    // With 5 bits, raw 31 becomes 15 - 16 = -1, while raw 7 becomes 23 - 16 = 7. The raw value
    // must have no bits above the channel, so callers mask or shift it first.
    const std::int32_t value = static_cast<std::int32_t>((raw ^ signBit) - signBit);  // sign-extend
    const std::int32_t maximum = static_cast<std::int32_t>(signBit - 1);
    if (value <= 0) {
        return 0;
    }
    if (value >= maximum) {
        return 255;
    }
    // Adding half the divisor rounds to the nearest: 7 out of a maximum of 15 gives (1785 + 7) /
    // 15 = 119. Even a 16-bit channel keeps the product within 32 bits.
    return static_cast<std::uint32_t>((value * 255 + maximum / 2) / maximum);
}

// Both readers build the value byte by byte, lowest byte first, so the source needs no alignment.
std::uint32_t Read16(const std::uint8_t* p) { return p[0] | (p[1] << 8); }
std::uint32_t Read32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::uint32_t Clamp255(float value) {
    // The negated test also sends a not-a-number value to 0, so the cast at the end only meets
    // values between 0 and 255.
    if (!(value > 0.0f)) {
        return 0;
    }
    if (value >= 255.0f) {
        return 255;
    }
    return static_cast<std::uint32_t>(value + 0.5f);
}

// Studio-range BT.601, the same constants the texture loader's codecs use.
std::uint32_t YuvToArgb(std::uint32_t y, std::uint32_t u, std::uint32_t v) {
    // Luma 16 maps to 0 and 235 to 255, and u and v are neutral at 128, where all three channels
    // come out equal. Input outside that range can overshoot either way, which Clamp255 cuts off.
    const float yn = (static_cast<float>(y) - 16.0f) * (255.0f / 219.0f);
    const float un = static_cast<float>(u) - 128.0f;
    const float vn = static_cast<float>(v) - 128.0f;
    const float r = yn + vn * (255.0f * 1.402f / 224.0f);
    const float g = yn - un * (255.0f * 0.344136f / 224.0f) - vn * (255.0f * 0.714136f / 224.0f);
    const float b = yn + un * (255.0f * 1.772f / 224.0f);
    return Argb(255, Clamp255(r), Clamp255(g), Clamp255(b));
}

std::uint32_t PaletteEntry(const std::uint8_t* palette, std::uint32_t index) {
    if (palette == nullptr) {
        return Argb(255, index, index, index);
    }
    const std::uint8_t* e = palette + index * 4;
    return Argb(e[3], e[0], e[1], e[2]);
}

std::uint32_t DecodePixel(D3DFORMAT format, const std::uint8_t* p, const std::uint8_t* palette) {
    switch (format) {
    case D3DFMT_A8R8G8B8: return Read32(p);
    case D3DFMT_X8R8G8B8: return Read32(p) | 0xFF000000u;
    // The format's name runs from the high byte down, so blue comes first in memory.
    case D3DFMT_R8G8B8: return Argb(255, p[2], p[1], p[0]);
    case D3DFMT_R5G6B5: {
        const std::uint32_t v = Read16(p);
        return Argb(255, Widen(v >> 11, 5), Widen((v >> 5) & 63, 6), Widen(v & 31, 5));
    }
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5: {
        const std::uint32_t v = Read16(p);
        // The conditional binds more loosely than ||, so this reads as (X1R5G5B5 or top bit set) ?
        // 255 : 0.
        const std::uint32_t a = format == D3DFMT_X1R5G5B5 || (v & 0x8000u) ? 255 : 0;
        return Argb(a, Widen((v >> 10) & 31, 5), Widen((v >> 5) & 31, 5), Widen(v & 31, 5));
    }
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4: {
        const std::uint32_t v = Read16(p);
        const std::uint32_t a = format == D3DFMT_X4R4G4B4 ? 255 : Widen(v >> 12, 4);
        return Argb(a, Widen((v >> 8) & 15, 4), Widen((v >> 4) & 15, 4), Widen(v & 15, 4));
    }
    case D3DFMT_R3G3B2:
    case D3DFMT_A8R3G3B2: {
        const std::uint32_t v = format == D3DFMT_R3G3B2 ? p[0] : Read16(p);
        const std::uint32_t a = format == D3DFMT_R3G3B2 ? 255 : v >> 8;
        return Argb(a, Widen((v >> 5) & 7, 3), Widen((v >> 2) & 7, 3), Widen(v & 3, 2));
    }
    case D3DFMT_A8: return Argb(p[0], 0, 0, 0);
    case D3DFMT_P8: return PaletteEntry(palette, p[0]);
    // The palette gives only the colour; its own alpha is masked off and the pixel's second byte
    // takes its place.
    case D3DFMT_A8P8: return (PaletteEntry(palette, p[0]) & 0x00FFFFFFu) | (static_cast<std::uint32_t>(p[1]) << 24);
    case D3DFMT_L8: return Argb(255, p[0], p[0], p[0]);
    case D3DFMT_A8L8: return Argb(p[1], p[0], p[0], p[0]);
    case D3DFMT_A4L4: {
        const std::uint32_t l = Widen(p[0] & 15u, 4);
        return Argb(Widen(p[0] >> 4, 4), l, l, l);
    }
    // Signed formats: red carries U, green V, blue W or the luminance where there is one.
    case D3DFMT_V8U8: return Argb(255, SignedToUnsigned(p[0], 8), SignedToUnsigned(p[1], 8), 0);
    case D3DFMT_L6V5U5: {
        const std::uint32_t v = Read16(p);
        // Luminance is unsigned, so it is widened like a colour channel; through SignedToUnsigned
        // its upper half would read as 0.
        return Argb(255, SignedToUnsigned(v & 31, 5), SignedToUnsigned((v >> 5) & 31, 5), Widen(v >> 10, 6));
    }
    case D3DFMT_X8L8V8U8: return Argb(255, SignedToUnsigned(p[0], 8), SignedToUnsigned(p[1], 8), p[2]);
    case D3DFMT_Q8W8V8U8:
        return Argb(SignedToUnsigned(p[3], 8), SignedToUnsigned(p[0], 8), SignedToUnsigned(p[1], 8),
                    SignedToUnsigned(p[2], 8));
    case D3DFMT_V16U16: {
        const std::uint32_t v = Read32(p);
        return Argb(255, SignedToUnsigned(v & 0xFFFFu, 16), SignedToUnsigned(v >> 16, 16), 0);
    }
    case D3DFMT_W11V11U10: {
        const std::uint32_t v = Read32(p);
        return Argb(255, SignedToUnsigned(v & 0x3FFu, 10), SignedToUnsigned((v >> 10) & 0x7FFu, 11),
                    SignedToUnsigned(v >> 21, 11));
    }
    // ConvertLevel sends the DXT and YUV formats elsewhere. Any other format added to the table
    // needs a case above, or its texels come out as transparent black.
    default: return 0;
    }
}

// Each block through the texture loader's decoder, so that what the device samples is what the
// loader reads back, except for the colour mode of DXT2 to DXT5 (see DxtAlphaFormatColors).
void ConvertDxt(D3DFORMAT format, const std::uint8_t* bits, std::size_t pitch, UINT width, UINT height,
                std::uint32_t* out) {
    const std::size_t blockBytes = BlockBytes(format);
    // A partly used block at the edge is still stored whole: width 5 needs (5 + 3) / 4 = 2 blocks.
    const UINT blocksWide = (width + 3) / 4;
    const UINT blocksHigh = (height + 3) / 4;
    for (UINT by = 0; by < blocksHigh; ++by) {
        for (UINT bx = 0; bx < blocksWide; ++bx) {
            std::uint32_t texels[DxtBlockPixels];
            DecodeDxtBlock(format, bits + by * pitch + bx * blockBytes, texels, DxtAlphaFormatColors::AlwaysFour);
            // The block is cut to the level's size, as `out` has room for exactly width x height
            // texels; uncut columns would land in the next row and uncut rows past the end.
            for (UINT j = 0; j < 4 && by * 4 + j < height; ++j) {
                for (UINT i = 0; i < 4 && bx * 4 + i < width; ++i) {
                    out[static_cast<std::size_t>(by * 4 + j) * width + bx * 4 + i] = texels[j * 4 + i];
                }
            }
        }
    }
}

void ConvertYuv(D3DFORMAT format, const std::uint8_t* bits, std::size_t pitch, UINT width, UINT height,
                std::uint32_t* out) {
    const bool yFirst = format == D3DFMT_YUY2;
    for (UINT y = 0; y < height; ++y) {
        const std::uint8_t* row = bits + y * pitch;
        for (UINT x = 0; x < width; ++x) {
            // Two neighbouring pixels share four bytes and one u and v: YUY2 stores luma, u, luma,
            // v, and UYVY stores u, luma, v, luma. Pixel 5 uses the group at byte 8 and, being
            // odd, the second luma, which is byte 3 of the group in UYVY.
            const std::uint8_t* pair = row + (x / 2) * 4;
            const std::uint32_t luma = yFirst ? pair[(x & 1) * 2] : pair[1 + (x & 1) * 2];
            const std::uint32_t u = yFirst ? pair[1] : pair[0];
            const std::uint32_t v = yFirst ? pair[3] : pair[2];
            out[static_cast<std::size_t>(y) * width + x] = YuvToArgb(luma, u, v);
        }
    }
}

// Bytes one row (or block row) of the format needs; 0 for formats outside the table.
std::size_t RowBytes(D3DFORMAT format, UINT width) {
    const std::optional<FormatLayout> layout = FindFormatLayout(format);
    return layout ? static_cast<std::size_t>(BlockRowBytes(*layout, width)) : 0;
}

}  // namespace

HRESULT ConvertLevel(D3DFORMAT format, const void* bits, INT pitch, UINT width, UINT height,
                     const std::uint8_t* palette, SampledLevel& level) {
    // Cleared before any check, so that every failing return leaves the level empty instead of
    // with its earlier contents.
    level = SampledLevel{};
    const std::size_t rowBytes = RowBytes(format, width);
    // The sign of the pitch is tested before the cast, since a negative pitch would turn into a
    // huge unsigned one and pass as wide enough.
    if (bits == nullptr || width == 0 || height == 0 || rowBytes == 0 || pitch < 0 ||
        static_cast<std::size_t>(pitch) < rowBytes) {
        return D3DERR_INVALIDCALL;
    }
    // Keep every texel index within 32 bits so the sampler's arithmetic cannot overflow.
    if (width > 32768 || height > 32768) {
        return D3DERR_INVALIDCALL;
    }
    const auto* source = static_cast<const std::uint8_t*>(bits);
    const auto rowPitch = static_cast<std::size_t>(pitch);
    level.width = width;
    level.height = height;
    level.texels.resize(static_cast<std::size_t>(width) * height);
    std::uint32_t* out = level.texels.data();
    if (IsDxtFormat(format)) {
        ConvertDxt(format, source, rowPitch, width, height, out);
    } else if (format == D3DFMT_UYVY || format == D3DFMT_YUY2) {
        ConvertYuv(format, source, rowPitch, width, height, out);
    } else if (format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8) {
        const std::uint32_t forced = format == D3DFMT_X8R8G8B8 ? 0xFF000000u : 0u;
        for (UINT y = 0; y < height; ++y) {
            // These texels already have the sampler's layout on a little-endian host, so whole
            // rows are copied; going row by row leaves out the padding the pitch may add.
            std::memcpy(out + static_cast<std::size_t>(y) * width, source + y * rowPitch, rowBytes);
            if (forced != 0) {
                for (UINT x = 0; x < width; ++x) {
                    out[static_cast<std::size_t>(y) * width + x] |= forced;
                }
            }
        }
    } else {
        const unsigned bpp = BytesPerPixel(format);
        for (UINT y = 0; y < height; ++y) {
            const std::uint8_t* row = source + y * rowPitch;
            for (UINT x = 0; x < width; ++x) {
                out[static_cast<std::size_t>(y) * width + x] = DecodePixel(format, row + x * bpp, palette);
            }
        }
    }
    return D3D_OK;
}

HRESULT RefreshSampledLevel(std::shared_ptr<SampledTexture>& texture, UINT levelIndex, D3DFORMAT format,
                            const void* bits, INT pitch, UINT width, UINT height, const std::uint8_t* palette) {
    // The index decides how long the level list grows below, so this bound also limits that
    // growth.
    if (levelIndex >= 32) {
        return D3DERR_INVALIDCALL;
    }
    SampledLevel converted;
    // Converting into a local first means that a failure returns before the texture is created,
    // copied or resized.
    const HRESULT result = ConvertLevel(format, bits, pitch, width, height, palette, converted);
    if (result != D3D_OK) {
        return result;
    }
    // A queued draw may still read the current copy: give it its own and change ours.
    if (!texture) {
        texture = std::make_shared<SampledTexture>();
    } else if (texture.use_count() > 1) {
        // Draws hold pointers to const, but those share the same ownership count and so show up in
        // it. The copy takes all levels, and the draws keep the old object alive until they let go
        // of it.
        texture = std::make_shared<SampledTexture>(*texture);
    }
    // Levels skipped by the growth stay empty, with zero width and height, until refreshed
    // themselves: starting a new texture at level 2 leaves 0 and 1 empty.
    if (texture->levels.size() <= levelIndex) {
        texture->levels.resize(levelIndex + 1);
    }
    texture->levels[levelIndex] = std::move(converted);
    return D3D_OK;
}

}  // namespace zq::raster
