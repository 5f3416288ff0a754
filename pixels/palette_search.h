// Nearest palette entries for the palettised writers: squared distance over all 256 entries,
// the lowest index winning a tie.
#pragma once

#include <cstdint>

#include "pixels/pixel_codec.h"

// Over r, g, b and a.
std::uint32_t NearestPaletteIndexRgba(const FloatColor (&palette)[PaletteSize], const FloatColor& color);
// Over r, g and b only.
std::uint32_t NearestPaletteIndexRgb(const FloatColor (&palette)[PaletteSize], const FloatColor& color);
