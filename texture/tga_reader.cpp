// Targa images. The format has no signature, so the header is judged by plausibility alone.
#include <cstdint>
#include <cstring>

#include "pixels/byte_order.h"
#include "texture/decoded_image.h"

namespace {

constexpr UINT HeaderSize = 18;
// Added to a base type: 10 is 2 with this bit, true colour in run-length packets.
constexpr BYTE RunLengthBit = 0x08;
// Leaves types 0 to 3 and 8 to 11; a type with any other bit set is turned away.
constexpr BYTE RefusedTypeBits = 0xF4;
constexpr BYTE TopFirstBit = 0x20;
constexpr BYTE RightToLeftBit = 0x10;
constexpr BYTE AttributeBits = 0x0F;  // alpha bits per pixel; 0: the picture is opaque

// Expects the type without its run-length bit. Depth 16 yields the alpha format provisionally;
// ReadTga takes the alpha away again when the descriptor declares no attribute bits.
D3DFORMAT ImageFormat(BYTE baseType, BYTE mapType, BYTE depth) {
    switch (baseType) {
    case 1: return (mapType == 1 && depth == 8) ? D3DFMT_P8 : D3DFMT_UNKNOWN;
    case 2:
        switch (depth) {
        case 15: return D3DFMT_X1R5G5B5;
        case 16: return D3DFMT_A1R5G5B5;
        case 24: return D3DFMT_R8G8B8;
        case 32: return D3DFMT_A8R8G8B8;
        default: return D3DFMT_UNKNOWN;
        }
    case 3: return depth == 8 ? D3DFMT_L8 : D3DFMT_UNKNOWN;
    default: return D3DFMT_UNKNOWN;
    }
}

const char* OrientationName(bool topFirst, bool rightToLeft) {
    if (topFirst) {
        return rightToLeft ? "top-down, right to left" : "top-down";
    }
    return rightToLeft ? "bottom-up, right to left" : "bottom-up";
}

void DescribeStorage(StoredImageFacts* stored, D3DFORMAT format, BYTE depth, UINT mapLength, BYTE descriptor,
                     bool runLength) {
    stored->BitsPerPixel = depth;
    stored->BitsPerSample = depth == 24 || depth == 32 ? 8 : 0;
    stored->Transparency = (descriptor & AttributeBits) != 0;
    stored->Compression = runLength ? "run-length" : "none";
    stored->Orientation = OrientationName((descriptor & TopFirstBit) != 0, (descriptor & RightToLeftBit) != 0);
    switch (format) {
    case D3DFMT_P8:
        stored->ColourType = "palette";
        // The number of entries the file supplies, not the highest index they reach.
        stored->PaletteEntries = mapLength;
        break;
    case D3DFMT_L8: stored->ColourType = "greyscale"; break;
    default: stored->ColourType = stored->Transparency ? "RGBA" : "RGB"; break;
    }
}

// Repeats the top three bits at the bottom so that the full range is covered: 0 stays 0, 16
// becomes 132 and 31 becomes 255, where a plain shift would stop at 248.
BYTE Widen5(unsigned value) { return static_cast<BYTE>((value << 3) | (value >> 2)); }

// A 16-bit entry's top bit is alpha only when the descriptor declares attribute bits.
PaletteEntry MapEntry(const uint8_t* entry, BYTE entryBits, bool hasAlpha) {
    switch (entryBits) {
    // Entries are stored blue first, so the bytes are taken in reverse.
    case 24: return {entry[2], entry[1], entry[0], 0xFF};
    case 32: return {entry[2], entry[1], entry[0], entry[3]};
    default: {  // 15 or 16 bits: x1r5g5b5 or a1r5g5b5
        const unsigned word = Load16(entry);
        // With attribute bits declared, the 16-bit word 0x7C00 is transparent red and 0xFC00
        // opaque red; without them both are opaque.
        const BYTE alpha = (entryBits == 15 || !hasAlpha || (word & 0x8000) != 0) ? 0xFF : 0x00;
        return {Widen5((word >> 10) & 0x1F), Widen5((word >> 5) & 0x1F), Widen5(word & 0x1F), alpha};
    }
    }
}

}  // namespace

// Walks the data in file order: header, identification field, colour map, pixels. `position` is
// the cursor and stays at or below `size`, so `size - position` cannot wrap. Format and the
// palette may already be set when a later step fails, so only the result tells whether the picture
// is usable.
HRESULT DecodedImage::ReadTga(const void* data, UINT size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (data == nullptr || size < HeaderSize) {
        return E_FAIL;
    }
    const BYTE idLength = bytes[0];
    const BYTE mapType = bytes[1];
    const BYTE imageType = bytes[2];
    const UINT mapFirst = Load16(bytes + 3);
    const UINT mapLength = Load16(bytes + 5);
    const BYTE mapEntryBits = bytes[7];
    const UINT width = Load16(bytes + 12);
    const UINT height = Load16(bytes + 14);
    const BYTE depth = bytes[16];
    const BYTE descriptor = bytes[17];
    if (mapType > 1 || (imageType & RefusedTypeBits) != 0 || width == 0 || height == 0) {
        return E_FAIL;
    }
    // Checked even for pictures that don't use the map, because the entry size decides how many
    // bytes must be skipped to reach the pixels.
    if (mapType == 1 && mapEntryBits != 15 && mapEntryBits != 16 && mapEntryBits != 24 && mapEntryBits != 32) {
        return E_FAIL;
    }
    const bool hasAlpha = (descriptor & AttributeBits) != 0;
    // From here on the header is plausible enough to call the bytes a Targa image.
    constexpr ImageContainer TgaContainer = ImageContainer::Tga;
    Format = ImageFormat(imageType & ~RunLengthBit, mapType, depth);
    if (Format == D3DFMT_UNKNOWN && (imageType & ~RunLengthBit) == 0) {
        return E_FAIL;  // type 0 carries no image: nothing claims the bytes for a Targa
    }
    if (Format == D3DFMT_UNKNOWN) {
        return Refuse(TgaContainer, RefusalClass::Unsupported, E_FAIL, "image type %u with %u bits per pixel%s",
                      imageType, depth, mapType == 1 ? " and a colour map" : "");
    }
    if (Format == D3DFMT_A1R5G5B5 && !hasAlpha) {
        Format = D3DFMT_X1R5G5B5;
    }

    size_t position = HeaderSize;
    if (size - position < idLength) {
        return RefuseCutShort(TgaContainer, size, position + idLength);
    }
    position += idLength;
    // Rounded up to whole bytes: 15 and 16 bits take two, 24 take three.
    const UINT mapEntryBytes = (mapEntryBits + 7u) / 8u;
    const size_t mapBytes = mapType == 1 ? size_t{mapLength} * mapEntryBytes : 0;
    if (size - position < mapBytes) {
        return RefuseCutShort(TgaContainer, size, position + mapBytes);
    }
    // For the other formats a colour map is merely stepped over.
    if (Format == D3DFMT_P8) {
        // Both values come from 16-bit fields, so their sum cannot overflow. The test keeps the
        // writes below inside the palette.
        if (mapFirst + mapLength > PaletteSize) {
            return Refuse(TgaContainer, RefusalClass::Unsupported, E_FAIL, "a colour map of %u entries from entry %u",
                          mapLength, mapFirst);
        }
        if (!AllocatePalette()) {
            return E_OUTOFMEMORY;
        }
        for (UINT i = 0; i < mapLength; ++i) {
            // The file's first entry belongs at index mapFirst: with mapFirst 16, pixel value 16
            // selects entry 0 of the stored map.
            Palette[mapFirst + i] = MapEntry(bytes + position + size_t{i} * mapEntryBytes, mapEntryBits, hasAlpha);
        }
    }
    position += mapBytes;

    const UINT pixelBytes = (depth + 7u) / 8u;
    Pitch = width * pixelBytes;  // at most 65535 x 4
    Rect = {0, 0, static_cast<LONG>(width), static_cast<LONG>(height)};
    const size_t imageBytes = size_t{Pitch} * height;
    const bool runLength = (imageType & RunLengthBit) != 0;
    const bool topFirst = (descriptor & TopFirstBit) != 0;
    const bool rightToLeft = (descriptor & RightToLeftBit) != 0;

    // Data too short for the picture is refused before a buffer is taken, so that a header
    // alone cannot demand gigabytes. A run-length packet of 1 + pixelBytes bytes gives at most
    // 128 pixels.
    const size_t total = size_t{width} * height;
    const size_t available = size - position;
    if (!AdmitSize(TgaContainer, width, height)) {
        return E_FAIL;
    }
    DescribeStorage(&Stored, Format, depth, mapLength, descriptor, runLength);
    // For 100 x 100 pixels of 24 bits, 300 bytes hold at most 75 packets of 4 bytes, or 9600
    // pixels, and are refused; 79 packets, 316 bytes, are the least that could do. Passing proves
    // only that the data might suffice, so the loop still checks each packet.
    if (runLength ? available / (1u + pixelBytes) * 128u < total : available < imageBytes) {
        return RefuseCutShort(TgaContainer, size,
                              position + (runLength ? (total + 127) / 128 * (1u + pixelBytes) : imageBytes));
    }
    // Rows already in the wanted order are used where they lie. Pixels then points into the
    // caller's data, which must outlive its use, and OwnsPixels records that the memory is not
    // this object's to free.
    if (!runLength && topFirst && !rightToLeft) {
        Pixels = const_cast<BYTE*>(bytes + position);
        OwnsPixels = FALSE;
        return S_OK;
    }
    if (!AllocatePixels(imageBytes, false)) {
        return E_OUTOFMEMORY;
    }

    // Pixels are taken in stored order; a run-length packet may carry on into the next stored
    // row, which some writers do, so the stream is walked as one sequence of pixels.
    size_t stored = 0;
    // Maps the running pixel number to its place in a top-down picture. In a 4 x 4 bottom-up
    // image, stored pixel 6 is row 1, column 2 and lands in row 2, column 2, or column 1 if rows
    // also run right to left. `stored` must be below `total`, or the copy would leave the buffer.
    auto place = [&](const uint8_t* pixel) {
        const size_t storedRow = stored / width;
        const size_t storedColumn = stored % width;
        const size_t row = topFirst ? storedRow : height - 1 - storedRow;
        const size_t column = rightToLeft ? width - 1 - storedColumn : storedColumn;
        std::memcpy(Pixels + row * Pitch + column * pixelBytes, pixel, pixelBytes);
        ++stored;
    };
    while (stored < total) {
        // Without run-length coding the whole picture is one literal run, and the loop passes
        // once.
        size_t count = total - stored;
        bool repeat = false;
        if (runLength) {
            if (position >= size) {
                return RefuseCutShort(TgaContainer, size, 0);
            }
            const BYTE header = bytes[position++];
            // The low seven bits hold the count less one: 0x83 repeats one pixel four times, 0x03
            // announces four literal pixels.
            count = (header & 0x7Fu) + 1u;
            repeat = (header & 0x80u) != 0;
            // Crossing a row is allowed, crossing the end of the picture is not: `place` would
            // write outside the buffer.
            if (count > total - stored) {
                return Refuse(TgaContainer, RefusalClass::Damaged, E_FAIL, "a run-length packet past the last pixel");
            }
        }
        if (repeat) {
            if (size - position < pixelBytes) {
                return RefuseCutShort(TgaContainer, size, 0);
            }
            const uint8_t* pixel = bytes + position;
            position += pixelBytes;
            while (count-- > 0) {
                place(pixel);
            }
            continue;
        }
        while (count-- > 0) {
            // Only a literal run-length packet can run dry here; uncompressed data was measured
            // against imageBytes beforehand.
            if (size - position < pixelBytes) {
                return RefuseCutShort(TgaContainer, size, 0);
            }
            place(bytes + position);
            position += pixelBytes;
        }
    }
    // Bytes after the last pixel are ignored.
    return S_OK;
}
