/*
 * Finds the palette entry closest to a colour by scanning the whole palette, with one template
 * serving both the four-channel and the colour-only search.
 */
#include "pixels/palette_search.h"

namespace {

template <bool WithAlpha>
std::uint32_t NearestIndex(const FloatColor (&palette)[PaletteSize], const FloatColor& color) {
    std::uint32_t best = 0;
    float bestDistance = 0.0f;
    for (std::uint32_t i = 0; i < PaletteSize; ++i) {
        const FloatColor& entry = palette[i];
        const float dr = color.r - entry.r;
        const float dg = color.g - entry.g;
        const float db = color.b - entry.b;
        float distance = dr * dr + dg * dg + db * db;
        // Decided at compile time; without alpha, entries that differ only there tie and the
        // lowest index wins.
        if constexpr (WithAlpha) {
            const float da = color.a - entry.a;
            distance += da * da;
        }
        // Strictly less: the earlier entry keeps a tie.
        if (i == 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

}  // namespace

std::uint32_t NearestPaletteIndexRgba(const FloatColor (&palette)[PaletteSize], const FloatColor& color) {
    return NearestIndex<true>(palette, color);
}

std::uint32_t NearestPaletteIndexRgb(const FloatColor (&palette)[PaletteSize], const FloatColor& color) {
    return NearestIndex<false>(palette, color);
}
