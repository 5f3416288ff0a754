/*
 * Encodes 4x4 pixel blocks in two stages: a Prepare function writes the alpha half, if the format
 * has one, and returns a request that says where the colour half goes and which key range leaves
 * pixels out; the colour fit then fills that half in. Requests hold pointers, so the pixels must
 * stay alive and unchanged until the fit has run. The single-block functions send one request,
 * while the row function collects up to 32 before each fit.
 */
#include "pixels/dxt_blocks.h"
#include "pixels/dxt_color_fit.h"
#include "pixels/nearest_rounding.h"
#include "pixels/pixel_arithmetic.h"
#include "platform/format_layout.h"

namespace {

std::uint32_t AlphaOf(std::uint32_t pixel) { return pixel >> 24; }

bool IsOpaqueColor(const std::uint32_t* pixels, std::uint32_t color) {
    for (unsigned i = 0; i < DxtBlockPixels; ++i) {
        const std::uint32_t p = pixels[i];
        // Only opaque pixels count, so a colour found solely under transparent pixels can still
        // become the key.
        if (AlphaOf(p) >= 128 && (p & 0x00FFFFFFu) == color) {
            return true;
        }
    }
    return false;
}

// The colour fit a DXT1 block needs. Transparent pixels (alpha below 128) are overwritten
// with the smallest colour no opaque pixel has, and that colour is the key that leaves them
// out of the fit.
ColorFitRequest PrepareDxt1(std::uint32_t* pixels, BYTE* block) {
    bool allOpaque = true;
    for (unsigned i = 0; i < DxtBlockPixels; ++i) {
        allOpaque = allOpaque && AlphaOf(pixels[i]) >= 128;
    }
    if (allOpaque) {
        return ColorFitRequest{pixels, block, 0x00FFFFFFu, 0x00000000u, true};
    }
    std::uint32_t key = 0;
    // At least one pixel is transparent here, so at most 15 colours are taken and the key never
    // exceeds 15. Opaque colours 0, 1 and 3 give key 2.
    while (IsOpaqueColor(pixels, key)) {
        ++key;
    }
    for (unsigned i = 0; i < DxtBlockPixels; ++i) {
        if (AlphaOf(pixels[i]) < 128) {
            pixels[i] = key;
        }
    }
    return ColorFitRequest{pixels, block, key, key};
}

// Four bits per pixel, the top four of its alpha, no rounding.
ColorFitRequest PrepareDxt3(const std::uint32_t* pixels, BYTE* block) {
    for (unsigned row = 0; row < 4; ++row) {
        std::uint32_t alphas = 0;
        for (unsigned k = 0; k < 4; ++k) {
            // The leftmost pixel lands in the lowest four bits: alphas 0x12, 0x34, 0x56, 0x78 give
            // 0x7531.
            alphas |= (AlphaOf(pixels[4 * row + k]) >> 4) << (4 * k);
        }
        Store16(block + 2 * row, alphas);
    }
    // Every channel's low bound is above its high bound, so no pixel matches the key and all 16
    // are fitted.
    return ColorFitRequest{pixels, block + 8, 0x00FFFFFFu, 0x00000000u};
}

// The order of the two stored alphas tells a decoder the mode: alpha0 above alpha1 means eight
// steps, otherwise six steps plus exact 0 and 255.
ColorFitRequest PrepareDxt5(const std::uint32_t* pixels, BYTE* block) {
    std::int32_t largest = 0, smallest = 255;
    for (unsigned i = 0; i < DxtBlockPixels; ++i) {
        const std::int32_t a = static_cast<std::int32_t>(AlphaOf(pixels[i]));
        largest = a > largest ? a : largest;
        smallest = a < smallest ? a : smallest;
    }
    bool sixSteps = false;
    std::int32_t alpha0 = largest, alpha1 = smallest;
    if (largest == 255 && smallest == 0) {
        // 0 and 255 have codes of their own in the six-step mode; fit the rest between them.
        std::int32_t lo = 255, hi = 0;
        for (unsigned i = 0; i < DxtBlockPixels; ++i) {
            const std::int32_t a = static_cast<std::int32_t>(AlphaOf(pixels[i]));
            if (a != 0 && a < lo) {
                lo = a;
            }
            if (a != 255 && a > hi) {
                hi = a;
            }
        }
        // Six steps need two different alphas besides 0 and 255. With one or none, lo < hi fails
        // and 255 to 0 is used.
        if (lo < hi) {
            sixSteps = true;
            alpha0 = lo;
            alpha1 = hi;
        } else {
            alpha0 = 255;
            alpha1 = 0;
        }
    }
    std::uint64_t codes = 0;
    // Equal ends leave every code 0, which reads as alpha0, and keep range from being a zero
    // divisor.
    if (alpha0 != alpha1) {
        const std::int32_t steps = sixSteps ? 5 : 7;
        const std::int32_t range = alpha0 - alpha1;
        for (unsigned i = DxtBlockPixels; i-- > 0;) {
            const std::int32_t v = static_cast<std::int32_t>(AlphaOf(pixels[i]));
            std::uint32_t code;
            if (sixSteps && v == 0) {
                code = 6;
            } else if (sixSteps && v == 255) {
                code = 7;
            } else {
                // Rounds to the nearest step. With ends 200 and 60, alpha 110 gives (90 * 7 + 70)
                // / 140 = 5, stored as code 6. In six-step mode range is negative, and so is the
                // numerator: ends 50 and 150 with alpha 90 give -250 / -100 = 2, code 3.
                const std::int32_t q = ((alpha0 - v) * steps + (range >> 1)) / range;
                // Codes 0 and 1 are the two ends, so the steps between them start at code 2.
                code = q >= steps ? 1u : q <= 0 ? 0u : static_cast<std::uint32_t>(q + 1);
            }
            codes = codes << 3 | code;
        }
    }
    block[0] = static_cast<BYTE>(alpha0);
    block[1] = static_cast<BYTE>(alpha1);
    for (unsigned i = 0; i < 6; ++i) {
        block[2 + i] = static_cast<BYTE>(codes >> (8 * i));
    }
    return ColorFitRequest{pixels, block + 8, 0x00FFFFFFu, 0x00000000u};
}

constexpr std::size_t RowChunk = 32;

}  // namespace

void EncodeDxt1Block(std::uint32_t (&pixels)[DxtBlockPixels], BYTE* block) {
    const NearestRoundingScope rounding;
    const ColorFitRequest request = PrepareDxt1(pixels, block);
    FitColorBlocks(&request, 1);
}

void EncodeDxt3Block(const std::uint32_t (&pixels)[DxtBlockPixels], BYTE* block) {
    const NearestRoundingScope rounding;
    const ColorFitRequest request = PrepareDxt3(pixels, block);
    FitColorBlocks(&request, 1);
}

void EncodeDxt5Block(const std::uint32_t (&pixels)[DxtBlockPixels], BYTE* block) {
    const NearestRoundingScope rounding;
    const ColorFitRequest request = PrepareDxt5(pixels, block);
    FitColorBlocks(&request, 1);
}

void EncodeDxtBlockRow(D3DFORMAT format, std::uint32_t (*pixels)[DxtBlockPixels], std::size_t count, BYTE* blocks,
                       DxtQuality quality) {
    const NearestRoundingScope rounding;
    const std::size_t blockBytes = BlockBytes(format);
    ColorFitRequest requests[RowChunk];
    for (std::size_t start = 0; start < count; start += RowChunk) {
        const std::size_t chunk = count - start < RowChunk ? count - start : RowChunk;
        for (std::size_t i = 0; i < chunk; ++i) {
            std::uint32_t* p = pixels[start + i];
            BYTE* block = blocks + (start + i) * blockBytes;
            if (format == D3DFMT_DXT1) {
                requests[i] = PrepareDxt1(p, block);
            } else if (format == D3DFMT_DXT2 || format == D3DFMT_DXT3) {
                requests[i] = PrepareDxt3(p, block);
            } else {
                // Any format not tested above ends here, DXT4 and DXT5 included; the format is not
                // checked.
                requests[i] = PrepareDxt5(p, block);
            }
        }
        if (quality == DxtQuality::Best) {
            FitColorBlocksBest(requests, chunk);
        } else {
            FitColorBlocks(requests, chunk);
        }
    }
}
