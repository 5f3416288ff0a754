// DirectDraw Surface files: mip chains and cube faces become chains of records that point
// into the caller's bytes; nothing is copied.
#include <cstdint>
#include <cstdio>
#include <new>

#include "pixels/byte_order.h"
#include "texture/decoded_image.h"

namespace {

// Checks the signature and header, then walks the pixel data once and fills one DecodedImage for
// each mip level. ReadDds drives the rest: DdsFormat picks the format from the header,
// DescribeStorage sums up the whole picture, and LevelLayout gives each level's size, which moves
// the read position on. The data holds all levels of one face before the next face begins. No
// record owns its pixels, so the caller's bytes must outlive the chains. A failure midway leaves
// the records built so far for Clear to free.
constexpr UINT HeaderBytes = 128;
constexpr DWORD FlagsRgb = 0x40;
constexpr DWORD FlagsRgbAlpha = 0x41;
constexpr DWORD CubeFaceBits = 0xFC00;

// A DXT code settles the format alone; otherwise flags, bit count and, for most formats, a mask
// must match. The flags are compared whole, so one extra bit gives D3DFMT_UNKNOWN, which ReadDds
// refuses. The reads reach byte 107, so the caller must have checked the header's length.
D3DFORMAT DdsFormat(const uint8_t* bytes) {
    const DWORD flags = Load32(bytes + 80);
    const DWORD fourCc = Load32(bytes + 84);
    const DWORD bitCount = Load32(bytes + 88);
    const DWORD greenMask = Load32(bytes + 96);
    const DWORD alphaMask = Load32(bytes + 104);
    switch (fourCc) {
    case MAKEFOURCC('D', 'X', 'T', '1'): return D3DFMT_DXT1;
    case MAKEFOURCC('D', 'X', 'T', '2'): return D3DFMT_DXT2;
    case MAKEFOURCC('D', 'X', 'T', '3'): return D3DFMT_DXT3;
    case MAKEFOURCC('D', 'X', 'T', '4'): return D3DFMT_DXT4;
    case MAKEFOURCC('D', 'X', 'T', '5'): return D3DFMT_DXT5;
    default: break;
    }
    if (flags == FlagsRgbAlpha && bitCount == 32 && alphaMask == 0xFF000000u) {
        return D3DFMT_A8R8G8B8;
    }
    if (flags == FlagsRgb && bitCount == 32) {
        return D3DFMT_X8R8G8B8;
    }
    // Both 16-bit formats without alpha have the same flags, so the width of green tells them
    // apart: 0x7E0 is six bits, 0x3E0 five.
    if (flags == FlagsRgb && bitCount == 16 && greenMask == 0x7E0) {
        return D3DFMT_R5G6B5;
    }
    if (flags == FlagsRgb && bitCount == 16 && greenMask == 0x3E0) {
        return D3DFMT_X1R5G5B5;
    }
    if (flags == FlagsRgbAlpha && bitCount == 16 && alphaMask == 0x8000) {
        return D3DFMT_A1R5G5B5;
    }
    if (flags == FlagsRgbAlpha && bitCount == 16 && alphaMask == 0xF000) {
        return D3DFMT_A4R4G4B4;
    }
    return D3DFMT_UNKNOWN;
}

constexpr ImageContainer DdsContainer = ImageContainer::Dds;

// Names a pixel format that DdsFormat does not know, for a refusal.
void DescribeUnknownFormat(const uint8_t* bytes, char* text, size_t capacity) {
    const DWORD flags = Load32(bytes + 80);
    const DWORD fourCc = Load32(bytes + 84);
    if ((flags & 0x4) != 0) {
        char code[5] = {};
        for (int i = 0; i < 4; ++i) {
            // The lowest byte is the first character, as MAKEFOURCC packs it. Unprintable bytes
            // become '?', and the fifth element of code stays zero to end the string.
            const auto c = static_cast<char>(fourCc >> (8 * i));
            code[i] = c >= 0x20 && c < 0x7F ? c : '?';
        }
        std::snprintf(text, capacity, "pixels of the four-character code '%s'", code);
        return;
    }
    // The first matching flag names the kind. Flags 0x40 with 24 bits, which DdsFormat does not
    // know, read as "24-bit RGB pixels".
    const char* kind = (flags & 0x40) != 0      ? ((flags & 0x1) != 0 ? "RGB and alpha" : "RGB")
                       : (flags & 0x20000) != 0 ? "luminance"
                       : (flags & 0x2) != 0     ? "alpha-only"
                       : (flags & 0x80000) != 0 ? "bump-map"
                                                : "flagged";
    std::snprintf(text, capacity, "%u-bit %s pixels (flags %08X, masks %08X %08X %08X %08X)",
                  static_cast<unsigned>(Load32(bytes + 88)), kind, static_cast<unsigned>(flags),
                  static_cast<unsigned>(Load32(bytes + 92)), static_cast<unsigned>(Load32(bytes + 96)),
                  static_cast<unsigned>(Load32(bytes + 100)), static_cast<unsigned>(Load32(bytes + 104)));
}

// Runs once, for the first record only. Uncompressed formats leave Compression at its default
// "none", and a plain picture, with faces equal to 1, reports 0 cube faces.
void DescribeStorage(StoredImageFacts* stored, D3DFORMAT format, UINT faces) {
    stored->CubeFaces = faces == 6 ? 6 : 0;
    switch (format) {
    case D3DFMT_DXT1: stored->Compression = "DXT1"; break;
    case D3DFMT_DXT2: stored->Compression = "DXT2"; break;
    case D3DFMT_DXT3: stored->Compression = "DXT3"; break;
    case D3DFMT_DXT4: stored->Compression = "DXT4"; break;
    case D3DFMT_DXT5: stored->Compression = "DXT5"; break;
    default: break;
    }
    switch (format) {
    case D3DFMT_A8R8G8B8: stored->BitsPerPixel = 32; break;
    case D3DFMT_X8R8G8B8: stored->BitsPerPixel = 32; break;
    // A block covers 4 x 4 pixels: 8 bytes over 16 pixels make 4 bits each, and the 16-byte blocks
    // below make 8.
    case D3DFMT_DXT1: stored->BitsPerPixel = 4; break;
    case D3DFMT_DXT2:
    case D3DFMT_DXT3:
    case D3DFMT_DXT4:
    case D3DFMT_DXT5: stored->BitsPerPixel = 8; break;
    default: stored->BitsPerPixel = 16; break;
    }
    const bool alpha = format == D3DFMT_A8R8G8B8 || format == D3DFMT_A1R5G5B5 || format == D3DFMT_A4R4G4B4 ||
                       format == D3DFMT_DXT2 || format == D3DFMT_DXT3 || format == D3DFMT_DXT4 || format == D3DFMT_DXT5;
    stored->ColourType = alpha ? "RGBA" : "RGB";
    stored->Transparency = alpha;
}

// Pitch and size of one level, in 64 bits so that no file can overflow them.
void LevelLayout(D3DFORMAT format, uint64_t width, uint64_t height, uint64_t* pitch, uint64_t* bytes) {
    switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
        *pitch = width * 4;
        *bytes = *pitch * height;
        break;
    // Sides round up to whole blocks, and pitch is the length of a row of blocks, not of pixels. A
    // 5 x 5 level takes 2 x 2 blocks: pitch 16, 32 bytes. A 1 x 1 level still takes a full block
    // of 8 bytes.
    case D3DFMT_DXT1:
        *pitch = (width + 3) / 4 * 8;
        *bytes = *pitch * ((height + 3) / 4);
        break;
    case D3DFMT_DXT2:
    case D3DFMT_DXT3:
    case D3DFMT_DXT4:
    case D3DFMT_DXT5:
        *pitch = (width + 3) / 4 * 16;
        *bytes = *pitch * ((height + 3) / 4);
        break;
    default:  // the 16-bit formats
        *pitch = width * 2;
        *bytes = *pitch * height;
        break;
    }
}

}  // namespace

HRESULT DecodedImage::ReadDds(const void* data, UINT size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    // The size test comes before the bytes are read. Data without the signature fails with no
    // refusal recorded, since it makes no claim to be this container.
    if (data == nullptr || size < 4 || bytes[0] != 'D' || bytes[1] != 'D' || bytes[2] != 'S' || bytes[3] != ' ') {
        return E_FAIL;
    }
    // The furthest header field read below ends at byte 116, so this one test covers them all,
    // including those read by the helpers.
    if (size < HeaderBytes) {
        return RefuseCutShort(DdsContainer, size, HeaderBytes);
    }
    const UINT height = Load32(bytes + 12);
    const UINT width = Load32(bytes + 16);
    const UINT mipCount = Load32(bytes + 28);
    const DWORD caps2 = Load32(bytes + 112);
    // Sizes beyond a signed 32-bit rectangle cannot be described.
    if (width == 0 || height == 0 || width > INT32_MAX || height > INT32_MAX) {
        return Refuse(DdsContainer, RefusalClass::Damaged, E_FAIL, "a width of %u and a height of %u", width, height);
    }
    Rect = {0, 0, static_cast<LONG>(width), static_cast<LONG>(height)};
    // The mask holds one bit for each face. With none set the picture is flat, with all six it is
    // a cube; three set bits are refused as "3 of 6 faces".
    const DWORD faceBits = caps2 & CubeFaceBits;
    if (faceBits != 0 && faceBits != CubeFaceBits) {
        return Refuse(DdsContainer, RefusalClass::Unsupported, E_FAIL, "a partial cube map (%d of 6 faces)",
                      __builtin_popcount(faceBits));
    }
    const UINT faces = faceBits == CubeFaceBits ? 6 : 1;
    // A header that gives no mip count still has its top level.
    const UINT levels = mipCount == 0 ? 1 : mipCount;
    const D3DFORMAT format = DdsFormat(bytes);
    if (format == D3DFMT_UNKNOWN) {
        char what[sizeof(Refusal.What)];
        DescribeUnknownFormat(bytes, what, sizeof(what));
        // The text goes in as an argument, not as the format string, because a four-character code
        // from the file may contain '%'.
        return Refuse(DdsContainer, RefusalClass::Unsupported, E_FAIL, "%s", what);
    }
    // The levels point into the data, but whoever converts them works in proportion to their size.
    if (!AdmitSize(DdsContainer, width, height)) {
        return E_FAIL;
    }
    DescribeStorage(&Stored, format, faces);

    const uint8_t* position = bytes + HeaderBytes;
    uint64_t remaining = size - HeaderBytes;
    DecodedImage* face = this;
    for (UINT f = 0; f < faces; ++f) {
        if (f > 0) {
            // Face 0 is this record itself. Later faces hang on the top level of the face before,
            // so NextFace is never set on a smaller mip level.
            face->NextFace = new (std::nothrow) DecodedImage;
            if (face->NextFace == nullptr) {
                return E_OUTOFMEMORY;
            }
            face = face->NextFace;
        }
        uint64_t w = width;
        uint64_t h = height;
        DecodedImage* level = face;
        for (UINT l = 0; l < levels; ++l) {
            if (l > 0) {
                level->NextLevel = new (std::nothrow) DecodedImage;
                if (level->NextLevel == nullptr) {
                    return E_OUTOFMEMORY;
                }
                level = level->NextLevel;
            }
            uint64_t pitch = 0;
            uint64_t levelBytes = 0;
            LevelLayout(format, w, h, &pitch, &levelBytes);
            level->Format = format;
            // The cast only fits the field's type. OwnsPixels stays FALSE, so these bytes must not
            // be written through Pixels.
            level->Pixels = const_cast<BYTE*>(position);
            level->Pitch = static_cast<UINT>(pitch);
            level->Rect = {0, 0, static_cast<LONG>(w), static_cast<LONG>(h)};
            // Tested before the subtraction, which would otherwise wrap. The size needed is this
            // level's end: a 16 x 16 DXT1 level takes 128 bytes, so in a 200-byte file 72 remain
            // and 200 - 72 + 128 gives 256.
            if (remaining < levelBytes) {
                return RefuseCutShort(DdsContainer, size, size - remaining + levelBytes);
            }
            position += levelBytes;
            remaining -= levelBytes;
            // Halves round down and stop at 1, each side on its own: 5 x 2 is followed by 2 x 1,
            // then 1 x 1. Any further levels the header counts stay 1 x 1 and still use up data.
            w = w > 1 ? w / 2 : 1;
            h = h > 1 ? h / 2 : 1;
        }
    }
    return S_OK;
}
