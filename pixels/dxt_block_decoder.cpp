/*
 * Expands one compressed block into 32-bit pixels laid out as alpha, red, green, blue from the top
 * byte down. DecodeDxtBlock picks a decoder by format, and each decoder runs DecodeColorBlock,
 * which builds a four-entry palette from two 16-bit endpoints and looks up a 2-bit index per
 * pixel. The DXT3 and DXT5 paths take colour from byte 8 onward, then overwrite the alpha byte
 * using the first eight bytes.
 */
#include "pixels/dxt_blocks.h"
#include "pixels/pixel_arithmetic.h"

namespace {

struct Rgb {
    std::uint32_t r, g, b;
};

// 5 and 6 bits to 8 by repeating the top bits.
Rgb Widen(std::uint32_t color) {
    const std::uint32_t r = (color >> 11) & 31u, g = (color >> 5) & 63u, b = color & 31u;
    return Rgb{(r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2)};
}

std::uint32_t OpaqueWord(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return 0xFF000000u | r << 16 | g << 8 | b;
}

void DecodeColorBlock(const BYTE* block, std::uint32_t (&pixels)[DxtBlockPixels], bool alwaysFour) {
    const std::uint32_t color0 = Load16(block);
    const std::uint32_t color1 = Load16(block + 2);
    const std::uint32_t indices = Load32(block + 4);
    const Rgb c0 = Widen(color0);
    const Rgb c1 = Widen(color1);
    std::uint32_t palette[4] = {OpaqueWord(c0.r, c0.g, c0.b), OpaqueWord(c1.r, c1.g, c1.b), 0, 0};
    // The packed 16-bit values are compared, not the widened colours. Equal endpoints take the
    // else branch unless alwaysFour is set.
    if (color0 > color1 || alwaysFour) {
        // Adding 1 before dividing rounds to the nearest third: channels 8 and 0 give 17 / 3 = 5
        // here and 9 / 3 = 3 in the next entry.
        palette[2] = OpaqueWord((2 * c0.r + c1.r + 1) / 3, (2 * c0.g + c1.g + 1) / 3, (2 * c0.b + c1.b + 1) / 3);
        palette[3] = OpaqueWord((c0.r + 2 * c1.r + 1) / 3, (c0.g + 2 * c1.g + 1) / 3, (c0.b + 2 * c1.b + 1) / 3);
    } else {
        palette[2] = OpaqueWord((c0.r + c1.r) / 2, (c0.g + c1.g) / 2, (c0.b + c1.b) / 2);
        palette[3] = 0;  // transparent black
    }
    for (unsigned i = 0; i < DxtBlockPixels; ++i) {
        pixels[i] = palette[(indices >> (2 * i)) & 3u];
    }
}

std::uint32_t WithAlpha(std::uint32_t pixel, std::uint32_t alpha) { return (pixel & 0x00FFFFFFu) | alpha << 24; }

}  // namespace

void DecodeDxt1Block(const BYTE* block, std::uint32_t (&pixels)[DxtBlockPixels]) {
    DecodeColorBlock(block, pixels, false);
}

void DecodeDxt3Block(const BYTE* block, std::uint32_t (&pixels)[DxtBlockPixels], DxtAlphaFormatColors colors) {
    // Colour must come first, since it writes whole pixels and would wipe out any alpha already
    // stored.
    DecodeColorBlock(block + 8, pixels, colors == DxtAlphaFormatColors::AlwaysFour);
    for (unsigned row = 0; row < 4; ++row) {
        const std::uint32_t alphas = Load16(block + 2 * row);
        for (unsigned k = 0; k < 4; ++k) {
            // Multiplying by 17 spreads 0..15 over 0..255 exactly, so 15 becomes 255.
            pixels[4 * row + k] = WithAlpha(pixels[4 * row + k], ((alphas >> (4 * k)) & 15u) * 17u);
        }
    }
}

void DecodeDxt5Block(const BYTE* block, std::uint32_t (&pixels)[DxtBlockPixels], DxtAlphaFormatColors colors) {
    DecodeColorBlock(block + 8, pixels, colors == DxtAlphaFormatColors::AlwaysFour);
    const std::uint32_t a0 = block[0];
    const std::uint32_t a1 = block[1];
    std::uint32_t alphas[8] = {a0, a1, 0, 0, 0, 0, 0, 0};
    if (a0 > a1) {
        for (std::uint32_t k = 1; k <= 6; ++k) {
            // Division truncates: with a0 = 255 and a1 = 0, k = 1 gives 1530 / 7 = 218.
            alphas[k + 1] = ((7 - k) * a0 + k * a1) / 7;
        }
    } else {
        for (std::uint32_t k = 1; k <= 4; ++k) {
            alphas[k + 1] = ((5 - k) * a0 + k * a1) / 5;
        }
        alphas[6] = 0;
        alphas[7] = 255;
    }
    std::uint64_t codes = 0;
    for (unsigned i = 0; i < 6; ++i) {
        // Widening to 64 bits before the shift matters, as the last byte moves up by 40.
        codes |= std::uint64_t{block[2 + i]} << (8 * i);
    }
    for (unsigned i = 0; i < DxtBlockPixels; ++i) {
        pixels[i] = WithAlpha(pixels[i], alphas[(codes >> (3 * i)) & 7u]);
    }
}

// DXT2 and DXT3 share the explicit-alpha block, DXT4 and DXT5 the interpolated one.
void DecodeDxtBlock(D3DFORMAT format, const BYTE* block, std::uint32_t (&pixels)[DxtBlockPixels],
                    DxtAlphaFormatColors colors) {
    if (format == D3DFMT_DXT1) {
        DecodeDxt1Block(block, pixels);
    } else if (format == D3DFMT_DXT2 || format == D3DFMT_DXT3) {
        DecodeDxt3Block(block, pixels, colors);
    } else {
        // Any format not matched above lands here too.
        DecodeDxt5Block(block, pixels, colors);
    }
}
