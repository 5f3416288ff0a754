#include "pixels/dxt_blocks.h"
#include "pixels/dxt_color_fit.h"
#include "pixels/pixel_arithmetic.h"

namespace {

std::uint32_t AlphaOf(std::uint32_t pixel) { return pixel >> 24; }

bool IsOpaqueColor(const std::uint32_t (&pixels)[DxtBlockPixels], std::uint32_t color) {
    for (std::uint32_t p : pixels) {
        if (AlphaOf(p) >= 128 && (p & 0x00FFFFFFu) == color) {
            return true;
        }
    }
    return false;
}

} // namespace

void EncodeDxt1Block(std::uint32_t (&pixels)[DxtBlockPixels], BYTE* block) {
    bool allOpaque = true;
    for (std::uint32_t p : pixels) {
        allOpaque = allOpaque && AlphaOf(p) >= 128;
    }
    if (allOpaque) {
        FitOpaqueColorBlock(pixels, block);
        return;
    }
    // The smallest colour no opaque pixel has: the transparent pixels take it, so the key
    // selects exactly them.
    std::uint32_t key = 0;
    while (IsOpaqueColor(pixels, key)) {
        ++key;
    }
    for (std::uint32_t& p : pixels) {
        if (AlphaOf(p) < 128) {
            p = key;
        }
    }
    FitColorBlock(pixels, block, key, key);
}

void EncodeDxt3Block(const std::uint32_t (&pixels)[DxtBlockPixels], BYTE* block) {
    for (unsigned row = 0; row < 4; ++row) {
        std::uint32_t alphas = 0;
        for (unsigned k = 0; k < 4; ++k) {
            alphas |= (AlphaOf(pixels[4 * row + k]) >> 4) << (4 * k);
        }
        Store16(block + 2 * row, alphas);
    }
    FitOpaqueColorBlock(pixels, block + 8);
}

void EncodeDxt5Block(const std::uint32_t (&pixels)[DxtBlockPixels], BYTE* block) {
    std::int32_t largest = 0, smallest = 255;
    for (std::uint32_t p : pixels) {
        const std::int32_t a = static_cast<std::int32_t>(AlphaOf(p));
        largest = a > largest ? a : largest;
        smallest = a < smallest ? a : smallest;
    }
    bool sixSteps = false;
    std::int32_t alpha0 = largest, alpha1 = smallest;
    if (largest == 255 && smallest == 0) {
        // 0 and 255 have codes of their own in the six-step mode; fit the rest between them.
        std::int32_t lo = 255, hi = 0;
        for (std::uint32_t p : pixels) {
            const std::int32_t a = static_cast<std::int32_t>(AlphaOf(p));
            if (a != 0 && a < lo) {
                lo = a;
            }
            if (a != 255 && a > hi) {
                hi = a;
            }
        }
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
                const std::int32_t q = ((alpha0 - v) * steps + (range >> 1)) / range;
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
    FitOpaqueColorBlock(pixels, block + 8);
}
