/*
 * Saves a finished texture as DDS or PNG. The DDS path copies the stored bytes of every level
 * behind a header built by hand, so the pixels keep their format, and then tries the result on the
 * loader's own reader. The PNG path converts one level to A8R8G8B8 on an extra surface and encodes
 * that. Both gather the whole image in memory before the file is written, so a texture that cannot
 * be read does not touch the target.
 */
#include "apps/zqtex/texture_files.h"

#include <cstring>
#include <optional>
#include <vector>

#include "apps/common/atomic_file.h"
#include "apps/common/png_image.h"
#include "apps/zqtex/format_names.h"
#include "pixels/pixel_format_table.h"
#include "platform/format_layout.h"
#include "texture/decoded_image.h"
#include "texture/mip_generation.h"

namespace {

// How a format is described in a DDS header.
struct DdsPixelFormat {
    // The kind of pixel data; it tells how the masks below are to be read.
    DWORD flags;
    // Set only together with the FourCc flag, and then the bit count and masks stay 0.
    DWORD fourCc;
    DWORD bits;
    // Luminance formats put their L mask in `red`. Bump formats use red, green and blue for their
    // first, second and third channels, such as U, V and W or luminance.
    DWORD red, green, blue, alpha;
};

constexpr DWORD AlphaPixels = 0x1;
constexpr DWORD AlphaOnly = 0x2;
constexpr DWORD FourCc = 0x4;
constexpr DWORD Rgb = 0x40;
constexpr DWORD Luminance = 0x20000;
constexpr DWORD BumpLuminance = 0x40000;
constexpr DWORD BumpDuDv = 0x80000;

// Masks apply to the pixel read as a little-endian number. For R5G6B5, 0xF800, 0x7E0 and 0x1F are
// the 5, 6 and 5 bits from the top down. False leaves *out alone.
bool DescribeForDds(D3DFORMAT format, DdsPixelFormat* out) {
    switch (format) {
    case D3DFMT_A8R8G8B8: *out = {Rgb | AlphaPixels, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000}; return true;
    case D3DFMT_X8R8G8B8: *out = {Rgb, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0}; return true;
    case D3DFMT_R8G8B8: *out = {Rgb, 0, 24, 0xFF0000, 0xFF00, 0xFF, 0}; return true;
    case D3DFMT_R5G6B5: *out = {Rgb, 0, 16, 0xF800, 0x7E0, 0x1F, 0}; return true;
    case D3DFMT_X1R5G5B5: *out = {Rgb, 0, 16, 0x7C00, 0x3E0, 0x1F, 0}; return true;
    case D3DFMT_A1R5G5B5: *out = {Rgb | AlphaPixels, 0, 16, 0x7C00, 0x3E0, 0x1F, 0x8000}; return true;
    case D3DFMT_A4R4G4B4: *out = {Rgb | AlphaPixels, 0, 16, 0xF00, 0xF0, 0xF, 0xF000}; return true;
    case D3DFMT_X4R4G4B4: *out = {Rgb, 0, 16, 0xF00, 0xF0, 0xF, 0}; return true;
    case D3DFMT_R3G3B2: *out = {Rgb, 0, 8, 0xE0, 0x1C, 0x3, 0}; return true;
    case D3DFMT_A8R3G3B2: *out = {Rgb | AlphaPixels, 0, 16, 0xE0, 0x1C, 0x3, 0xFF00}; return true;
    case D3DFMT_A8: *out = {AlphaOnly, 0, 8, 0, 0, 0, 0xFF}; return true;
    case D3DFMT_L8: *out = {Luminance, 0, 8, 0xFF, 0, 0, 0}; return true;
    case D3DFMT_A8L8: *out = {Luminance | AlphaPixels, 0, 16, 0xFF, 0, 0, 0xFF00}; return true;
    case D3DFMT_A4L4: *out = {Luminance | AlphaPixels, 0, 8, 0xF, 0, 0, 0xF0}; return true;
    case D3DFMT_V8U8: *out = {BumpDuDv, 0, 16, 0xFF, 0xFF00, 0, 0}; return true;
    case D3DFMT_Q8W8V8U8: *out = {BumpDuDv | AlphaPixels, 0, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000}; return true;
    case D3DFMT_V16U16: *out = {BumpDuDv, 0, 32, 0xFFFF, 0xFFFF0000, 0, 0}; return true;
    case D3DFMT_W11V11U10: *out = {BumpDuDv, 0, 32, 0x3FF, 0x1FFC00, 0xFFE00000, 0}; return true;
    case D3DFMT_L6V5U5: *out = {BumpLuminance, 0, 16, 0x1F, 0x3E0, 0xFC00, 0}; return true;
    case D3DFMT_X8L8V8U8: *out = {BumpLuminance, 0, 32, 0xFF, 0xFF00, 0xFF0000, 0}; return true;
    case D3DFMT_UYVY:
    case D3DFMT_YUY2:
    case D3DFMT_DXT1:
    case D3DFMT_DXT2:
    case D3DFMT_DXT3:
    case D3DFMT_DXT4:
    // Direct3D defines these format values as their four-character codes, so the enum value is
    // itself the code to store.
    case D3DFMT_DXT5: *out = {FourCc, static_cast<DWORD>(format), 0, 0, 0, 0, 0}; return true;
    default: return false;  // the palettised formats: a DDS file would need the palette too
    }
}

// Bytes per stored row (of pixels, or of 4x4 blocks) and the number of stored rows of a level.
void LevelRows(D3DFORMAT format, UINT width, UINT height, size_t* rowBytes, UINT* rows) {
    // Block formats count in blocks: a 10x10 DXT1 level has 3 rows of 3 blocks at 8 bytes, so 24
    // bytes a row. A format without a layout gives 0 for both.
    const std::optional<FormatLayout> layout = FindFormatLayout(format);
    *rowBytes = layout ? static_cast<size_t>(BlockRowBytes(*layout, width)) : 0;
    *rows = layout ? static_cast<UINT>(BlockRowCount(*layout, height)) : 0;
}

// Writes the low byte first whatever the machine's own order, so 124 becomes 7C 00 00 00. The four
// bytes from `at` must already exist in `out`.
void PutLe32(std::vector<uint8_t>& out, size_t at, DWORD value) {
    for (int i = 0; i < 4; ++i) {
        out[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
    }
}

}  // namespace

bool WriteTextureDds(IDirect3DTexture8* texture, const std::string& path, std::string* error, std::string* warning) {
    D3DSURFACE_DESC top = {};
    if (FAILED(texture->GetLevelDesc(0, &top))) {
        *error = "the texture has no level to write";
        return false;
    }
    DdsPixelFormat pixelFormat = {};
    if (!DescribeForDds(top.Format, &pixelFormat)) {
        *error = "a " + FormatName(top.Format) + " texture cannot be stored in a DDS file";
        return false;
    }
    const UINT levels = texture->GetLevelCount();
    size_t topRowBytes = 0;
    UINT topRows = 0;
    LevelRows(top.Format, top.Width, top.Height, &topRowBytes, &topRows);
    const bool compressed = IsDxtFormat(top.Format);

    // The four magic bytes and the 124-byte header. Offsets below count from the start of the
    // file, and fields not written stay 0.
    std::vector<uint8_t> file(128, 0);
    std::memcpy(file.data(), "DDS ", 4);
    PutLe32(file, 4, 124);
    // Tells which fields are filled in: the mip count only with more than one level, and either a
    // total size (0x80000) or a row pitch (0x8). That last choice has to agree with the value
    // stored at offset 20.
    PutLe32(file, 8, 0x1 | 0x2 | 0x4 | 0x1000 | (levels > 1 ? 0x20000u : 0u) | (compressed ? 0x80000u : 0x8u));
    PutLe32(file, 12, top.Height);
    PutLe32(file, 16, top.Width);
    // For DXT the bytes of the whole top level, otherwise of one row. A 64x64 DXT1 texture has 16
    // rows of 128 bytes and stores 2048; a 64 pixel wide A8R8G8B8 one stores 256.
    PutLe32(file, 20, static_cast<DWORD>(compressed ? topRowBytes * topRows : topRowBytes));
    PutLe32(file, 28, levels);
    PutLe32(file, 76, 32);
    PutLe32(file, 80, pixelFormat.flags);
    PutLe32(file, 84, pixelFormat.fourCc);
    PutLe32(file, 88, pixelFormat.bits);
    PutLe32(file, 92, pixelFormat.red);
    PutLe32(file, 96, pixelFormat.green);
    PutLe32(file, 100, pixelFormat.blue);
    PutLe32(file, 104, pixelFormat.alpha);
    // A plain texture, with the complex and mipmap bits added when smaller levels follow.
    PutLe32(file, 108, 0x1000 | (levels > 1 ? 0x400008u : 0u));

    // Levels follow one another from the largest down with nothing between them, so a reader finds
    // each one from the sizes of those before it.
    for (UINT level = 0; level < levels; ++level) {
        D3DSURFACE_DESC description = {};
        D3DLOCKED_RECT locked = {};
        if (FAILED(texture->GetLevelDesc(level, &description)) ||
            FAILED(texture->LockRect(level, &locked, nullptr, D3DLOCK_READONLY))) {
            *error = "level " + std::to_string(level) + " of the texture cannot be read";
            return false;
        }
        size_t rowBytes = 0;
        UINT rows = 0;
        LevelRows(description.Format, description.Width, description.Height, &rowBytes, &rows);
        const auto* source = static_cast<const uint8_t*>(locked.pBits);
        for (UINT row = 0; row < rows; ++row) {
            // Steps by the locked pitch but copies only rowBytes, because the driver may pad its
            // rows and the file must hold none of that padding.
            const uint8_t* line = source + static_cast<size_t>(row) * static_cast<size_t>(locked.Pitch);
            file.insert(file.end(), line, line + rowBytes);
        }
        texture->UnlockRect(level);
    }
    // The reader itself judges: a format it does not take cannot come back through the loader.
    DecodedImage readBack;
    // The widest limits, so that a large picture is not refused for its size; only the format is
    // in question here.
    readBack.Limits = {0xFFFFFFFFu, ~std::uint64_t{0}};
    // ReadDds takes a 32-bit size, so a larger file skips the check. Refusals of another class
    // give no warning, and the file is written in either case.
    if (file.size() <= 0xFFFFFFFFu && FAILED(readBack.ReadDds(file.data(), static_cast<UINT>(file.size()))) &&
        readBack.Refusal.Class == RefusalClass::Unsupported) {
        *warning = "'" + path + "' holds " + FormatName(top.Format) +
                   " pixels, which the loader's DDS reader does not read back";
    }
    return WriteFileAtomically(path, file.data(), file.size(), error);
}

bool WriteTextureLevelPng(IDirect3DDevice8* device, IDirect3DTexture8* texture, UINT level, const std::string& path,
                          std::string* error) {
    // Levels count from 0, so a texture with 7 levels accepts 0 to 6.
    if (level >= texture->GetLevelCount()) {
        *error = "the texture has " + std::to_string(texture->GetLevelCount()) + " levels; --level " +
                 std::to_string(level) + " does not exist";
        return false;
    }
    D3DSURFACE_DESC description = {};
    texture->GetLevelDesc(level, &description);
    IDirect3DSurface8* source = nullptr;
    IDirect3DSurface8* rgba = nullptr;
    // Each step runs only if the one before succeeded. The pointers start as null, so the clean-up
    // below can tell which surfaces were made.
    bool ok = SUCCEEDED(texture->GetSurfaceLevel(level, &source)) &&
              SUCCEEDED(device->CreateImageSurface(description.Width, description.Height, D3DFMT_A8R8G8B8, &rgba));
    // Same size: the loader converts pixel for pixel, without dithering.
    ok = ok && SUCCEEDED(LoadSurfaceFromSurface(rgba, nullptr, source, nullptr, ImageFilter::Point, 0));
    RgbaImage image;
    D3DLOCKED_RECT locked = {};
    if (ok && SUCCEEDED(rgba->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
        image = RgbaFromArgbFrame(locked.pBits, locked.Pitch, static_cast<int>(description.Width),
                                  static_cast<int>(description.Height), true);
        rgba->UnlockRect();
    } else {
        ok = false;
    }
    // Reached on success and failure alike, so both surfaces are released before the error return
    // and before the PNG is written.
    if (rgba != nullptr) {
        rgba->Release();
    }
    if (source != nullptr) {
        source->Release();
    }
    if (!ok) {
        *error = "level " + std::to_string(level) + " (" + FormatName(description.Format) +
                 ") cannot be converted to RGBA";
        return false;
    }
    return WritePng(path, image, error);
}
