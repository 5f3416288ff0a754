/*
 * Translates between texture formats and their names by scanning one table, which serves both
 * directions, so a new row is at once printed and accepted.
 */
#include "apps/zqtex/format_names.h"

#include <cctype>

namespace {

struct NamedFormat {
    const char* name;
    D3DFORMAT format;
};

// Names must be upper case and without the prefix, because ParseFormatName brings its input to
// that form before comparing.
constexpr NamedFormat Formats[] = {
    {"UNKNOWN", D3DFMT_UNKNOWN},
    {"R8G8B8", D3DFMT_R8G8B8},
    {"A8R8G8B8", D3DFMT_A8R8G8B8},
    {"X8R8G8B8", D3DFMT_X8R8G8B8},
    {"R5G6B5", D3DFMT_R5G6B5},
    {"X1R5G5B5", D3DFMT_X1R5G5B5},
    {"A1R5G5B5", D3DFMT_A1R5G5B5},
    {"A4R4G4B4", D3DFMT_A4R4G4B4},
    {"R3G3B2", D3DFMT_R3G3B2},
    {"A8", D3DFMT_A8},
    {"A8R3G3B2", D3DFMT_A8R3G3B2},
    {"X4R4G4B4", D3DFMT_X4R4G4B4},
    {"A8P8", D3DFMT_A8P8},
    {"P8", D3DFMT_P8},
    {"L8", D3DFMT_L8},
    {"A8L8", D3DFMT_A8L8},
    {"A4L4", D3DFMT_A4L4},
    {"V8U8", D3DFMT_V8U8},
    {"L6V5U5", D3DFMT_L6V5U5},
    {"X8L8V8U8", D3DFMT_X8L8V8U8},
    {"Q8W8V8U8", D3DFMT_Q8W8V8U8},
    {"V16U16", D3DFMT_V16U16},
    {"W11V11U10", D3DFMT_W11V11U10},
    {"UYVY", D3DFMT_UYVY},
    {"YUY2", D3DFMT_YUY2},
    {"DXT1", D3DFMT_DXT1},
    {"DXT2", D3DFMT_DXT2},
    {"DXT3", D3DFMT_DXT3},
    {"DXT4", D3DFMT_DXT4},
    {"DXT5", D3DFMT_DXT5},
};

std::string Upper(const std::string& text) {
    std::string out = text;
    for (char& c : out) {
        // toupper is undefined for negative values, which a plain char can hold, hence the step
        // through unsigned char.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return out;
}

}  // namespace

std::string FormatName(D3DFORMAT format) {
    for (const NamedFormat& entry : Formats) {
        if (entry.format == format) {
            return entry.name;
        }
    }
    // ParseFormatName does not read such a number back.
    return std::to_string(static_cast<unsigned>(format));
}

bool ParseFormatName(const std::string& name, D3DFORMAT* format) {
    std::string wanted = Upper(name);
    // rfind from position 0 matches at the start only, and 7 is the prefix's length: "d3dfmt_dxt5"
    // becomes "DXT5".
    if (wanted.rfind("D3DFMT_", 0) == 0) {
        wanted = wanted.substr(7);
    }
    for (const NamedFormat& entry : Formats) {
        if (wanted == entry.name) {
            *format = entry.format;
            return true;
        }
    }
    return false;
}
