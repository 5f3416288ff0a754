/*
 * Describes the pixel formats in one constant table and looks them up by format code. Callers
 * either walk the table in its fixed order or ask for a single row, and an unlisted code gets a
 * default description instead of a failure. Nothing is copied or changed, so the references and
 * the span stay valid for the whole run.
 */
#include "pixels/pixel_format_table.h"

#include <array>

namespace {

// Short names keep two rows to a line. The channel widths in a row need not add up to its bits per
// pixel: P8 has 8 bits per pixel, yet 8 for each of four channels.
constexpr FormatClass Color = FormatClass::Color;
constexpr FormatClass Palettized = FormatClass::Palettized;
constexpr FormatClass Luminance = FormatClass::Luminance;
constexpr FormatClass Signed = FormatClass::Signed;

// The order is part of the contract: selection keeps the earlier row on a full tie.
constexpr std::array<PixelFormatInfo, PixelFormatCount> Rows = {{
    // format                 class       bpp luma  A   R   G   B  subst texture
    {D3DFMT_R8G8B8, Color, 24, 0, 0, 8, 8, 8, 0, 1},    {D3DFMT_A8R8G8B8, Color, 32, 0, 8, 8, 8, 8, 1, 1},
    {D3DFMT_X8R8G8B8, Color, 32, 0, 0, 8, 8, 8, 1, 1},  {D3DFMT_R5G6B5, Color, 16, 0, 0, 5, 6, 5, 1, 1},
    {D3DFMT_X1R5G5B5, Color, 16, 0, 0, 5, 5, 5, 1, 1},  {D3DFMT_A8P8, Palettized, 16, 0, 8, 8, 8, 8, 1, 1},
    {D3DFMT_P8, Palettized, 8, 0, 8, 8, 8, 8, 1, 1},    {D3DFMT_A1R5G5B5, Color, 16, 0, 1, 5, 5, 5, 1, 1},
    {D3DFMT_A4R4G4B4, Color, 16, 0, 4, 4, 4, 4, 1, 1},  {D3DFMT_R3G3B2, Color, 8, 0, 0, 3, 3, 2, 1, 1},
    {D3DFMT_A8, Color, 8, 0, 8, 0, 0, 0, 1, 1},         {D3DFMT_A8R3G3B2, Color, 16, 0, 8, 3, 3, 2, 1, 1},
    {D3DFMT_X4R4G4B4, Color, 16, 0, 0, 4, 4, 4, 1, 1},  {D3DFMT_L8, Luminance, 8, 0, 0, 8, 8, 8, 1, 1},
    {D3DFMT_A8L8, Luminance, 16, 0, 8, 8, 8, 8, 1, 1},  {D3DFMT_A4L4, Luminance, 8, 0, 4, 4, 4, 4, 1, 1},
    {D3DFMT_V8U8, Signed, 16, 0, 0, 0, 8, 8, 1, 1},     {D3DFMT_L6V5U5, Signed, 16, 6, 0, 0, 5, 5, 1, 1},
    {D3DFMT_X8L8V8U8, Signed, 32, 8, 0, 0, 8, 8, 1, 1}, {D3DFMT_Q8W8V8U8, Signed, 32, 0, 8, 8, 8, 8, 1, 1},
    {D3DFMT_V16U16, Signed, 32, 0, 0, 0, 16, 16, 1, 1}, {D3DFMT_W11V11U10, Signed, 32, 0, 0, 11, 11, 10, 1, 1},
    {D3DFMT_UYVY, Color, 16, 0, 0, 8, 8, 8, 0, 1},      {D3DFMT_YUY2, Color, 16, 0, 0, 8, 8, 8, 0, 1},
    {D3DFMT_DXT1, Color, 16, 0, 1, 5, 6, 5, 0, 1},      {D3DFMT_DXT2, Color, 16, 0, 4, 5, 6, 5, 0, 1},
    {D3DFMT_DXT3, Color, 16, 0, 4, 5, 6, 5, 0, 1},      {D3DFMT_DXT4, Color, 16, 0, 3, 5, 6, 5, 0, 1},
    {D3DFMT_DXT5, Color, 16, 0, 3, 5, 6, 5, 0, 1},
}};

}  // namespace

// Has the layout of A8R8G8B8 but format 0 and both trailing flags 0, so a caller can tell a miss
// by its format.
const PixelFormatInfo DefaultFormatInfo = {0, Color, 32, 0, 8, 8, 8, 8, 0, 0};

std::span<const PixelFormatInfo, PixelFormatCount> PixelFormatTable() { return Rows; }

// Scans from the top, so the first of two rows with one code would win. Code 0 is in no row and
// yields the default.
const PixelFormatInfo& FindPixelFormat(std::uint32_t format) {
    for (const PixelFormatInfo& row : Rows) {
        if (row.Format == format) {
            return row;
        }
    }
    return DefaultFormatInfo;
}
