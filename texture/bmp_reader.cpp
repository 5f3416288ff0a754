// Windows bitmaps: a BMP file is a 14-byte file header in front of a device-independent
// bitmap, which is what bitmap resources hold.
#include <cstdint>
#include <cstring>

#include "pixels/byte_order.h"
#include "texture/decoded_image.h"

namespace {

constexpr UINT FileHeaderSize = 14;
constexpr UINT InfoHeaderSize = 40;
constexpr UINT MaskHeaderSize = 108;  // the first header with masks inside it

// One accepted pixel layout: the pixel size and all four masks must match a bitmap's header
// exactly for `format` to apply.
struct BitFieldFormat {
    WORD bits;
    DWORD red, green, blue, alpha;
    D3DFORMAT format;
};

// The 32-bit rows differ only in their alpha mask, as do the two 5-5-5 rows, so alpha has to take
// part in the comparison. Masks that match no row make ReadDibAs refuse the bitmap.
constexpr BitFieldFormat BitFieldFormats[] = {
    {32, 0xFF0000, 0xFF00, 0xFF, 0, D3DFMT_X8R8G8B8},   {32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, D3DFMT_A8R8G8B8},
    {24, 0xFF0000, 0xFF00, 0xFF, 0, D3DFMT_R8G8B8},     {16, 0xFF, 0xFF, 0xFF, 0xFF00, D3DFMT_A8L8},
    {16, 0xF800, 0x7E0, 0x1F, 0, D3DFMT_R5G6B5},        {16, 0x7C00, 0x3E0, 0x1F, 0, D3DFMT_X1R5G5B5},
    {16, 0x7C00, 0x3E0, 0x1F, 0x8000, D3DFMT_A1R5G5B5}, {16, 0xF00, 0xF0, 0xF, 0xF000, D3DFMT_A4R4G4B4},
    {16, 0xE0, 0x1C, 0x3, 0xFF00, D3DFMT_A8R3G3B2},
};

// Header sizes that bitmap writers use; a headerless bitmap is only taken for one when its
// first word is one of them.
bool IsKnownHeaderSize(UINT size) {
    switch (size) {
    case 12:
    case 16:
    case 40:
    case 52:
    case 56:
    case 64:
    case 108:
    case 124: return true;
    default: return false;
    }
}

// Unknown values also come out as "none", so a caller that may hold one has to check first, as the
// top-down refusal in ReadDibAs does.
const char* CompressionName(DWORD compression) {
    switch (compression) {
    case BI_RLE8: return "RLE8";
    case BI_RLE4: return "RLE4";
    case BI_BITFIELDS: return "bit fields";
    default: return "none";
    }
}

void DescribeStorage(StoredImageFacts* stored, D3DFORMAT format, WORD bits, DWORD compression, uint64_t colours,
                     bool topDown) {
    stored->BitsPerPixel = bits;
    // Below 24 bits there is no single sample size to give, for example with 5-6-5 pixels, so 0 is
    // stored.
    stored->BitsPerSample = bits >= 24 ? 8 : 0;
    stored->Compression = CompressionName(compression);
    stored->Orientation = topDown ? "top-down" : "bottom-up";
    switch (format) {
    case D3DFMT_P8:
        stored->ColourType = "palette";
        // This is the number of entries in the file's table, which can be larger than the number
        // copied into Palette.
        stored->PaletteEntries = static_cast<uint32_t>(colours);
        break;
    case D3DFMT_A8L8:
        stored->ColourType = "greyscale and alpha";
        stored->Transparency = true;
        break;
    case D3DFMT_A8R8G8B8:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_A8R3G3B2:
        stored->ColourType = "RGBA";
        stored->Transparency = true;
        break;
    default: stored->ColourType = "RGB"; break;
    }
}

// Pixels of 1 and 4 bits share the palette format with 8-bit ones because ReadDibAs widens them to
// one byte each. The 16-bit answer is for bitmaps without masks; D3DFMT_UNKNOWN tells the caller
// to refuse.
D3DFORMAT FormatForBitCount(WORD bits) {
    switch (bits) {
    case 1:
    case 4:
    case 8: return D3DFMT_P8;
    case 16: return D3DFMT_X1R5G5B5;
    case 24: return D3DFMT_R8G8B8;
    case 32: return D3DFMT_X8R8G8B8;
    default: return D3DFMT_UNKNOWN;
    }
}

// Writes the pixels of a run-length stream into the top-down buffer. The stream must stay
// inside the data; a stream that ends before the picture is complete and without an
// end-of-bitmap mark counts as damaged.
class RunLengthDecoder {
public:
    // `pixels` must have room for pitch * height bytes and is not owned. Pixels that the stream
    // skips are not written, so they keep what the buffer held before.
    RunLengthDecoder(const uint8_t* stream, size_t length, BYTE* pixels, UINT pitch, UINT width, UINT height)
        : stream_(stream), length_(length), pixels_(pixels), pitch_(pitch), width_(width), height_(height) {}

    HRESULT Decode(bool fourBit) {
        // Only an end of line or a delta moves to another row; a full row does not advance by
        // itself. Once the last row has been ended, the stream needs no end-of-bitmap mark.
        while (row_ < height_) {
            if (length_ - position_ < 2) {
                return E_FAIL;
            }
            const uint8_t count = stream_[position_];
            const uint8_t value = stream_[position_ + 1];
            position_ += 2;
            if (count != 0) {
                for (UINT i = 0; i < count; ++i) {
                    // A 4-bit run alternates between two colours, high half first: a count of 5
                    // with the value 0x3A writes 3, 10, 3, 10, 3.
                    Put(fourBit ? static_cast<BYTE>((i & 1) ? (value & 0x0F) : (value >> 4)) : value);
                }
                continue;
            }
            switch (value) {
            case 0:  // end of line
                ++row_;
                column_ = 0;
                break;
            case 1:  // end of bitmap
                return S_OK;
            case 2: {  // delta
                if (length_ - position_ < 2) {
                    return E_FAIL;
                }
                // A delta moves right and down from the current place. One that leads below the
                // last row ends the loop, and the picture counts as complete.
                column_ += stream_[position_];
                row_ += stream_[position_ + 1];
                position_ += 2;
                break;
            }
            default: {  // absolute run of `value` pixels
                // Two 4-bit pixels share a byte, rounded up: 5 pixels take 3 bytes.
                const size_t bytes = fourBit ? (value + 1u) / 2u : value;
                if (length_ - position_ < bytes) {
                    return E_FAIL;
                }
                const uint8_t* source = stream_ + position_;
                for (UINT i = 0; i < value; ++i) {
                    Put(fourBit ? static_cast<BYTE>((i & 1) ? (source[i / 2] & 0x0F) : (source[i / 2] >> 4))
                                : source[i]);
                }
                // Absolute runs are padded to an even length, so 3 bytes of pixels move the
                // position by 4.
                position_ += bytes + (bytes & 1);
                // The check above covers the pixels but not the padding byte, which may be absent
                // at the very end of the data. Stepping back to the end keeps the later
                // subtractions from wrapping.
                if (position_ > length_) {
                    position_ = length_;
                }
                break;
            }
            }
        }
        return S_OK;
    }

private:
    // Pixels past the row's end are dropped: some writers encode the row padding as pixels.
    void Put(BYTE value) {
        // The row needs no check here: Decode tests it before each pair of bytes and no run
        // changes it, so the subtraction below cannot wrap.
        if (column_ < width_) {
            // Stored rows run bottom-up: stored row 0 is the last row of the buffer.
            pixels_[static_cast<size_t>(height_ - 1 - row_) * pitch_ + static_cast<size_t>(column_)] = value;
        }
        // Dropped pixels count too, so a later delta starts from the column the stream means.
        ++column_;
    }

    const uint8_t* stream_;
    size_t length_;
    // Never beyond length_, so length_ - position_ is the number of bytes left.
    size_t position_ = 0;
    BYTE* pixels_;
    UINT pitch_;
    UINT width_;
    UINT height_;
    uint64_t row_ = 0;  // 64 bits: deltas cannot wrap them around
    uint64_t column_ = 0;
};

}  // namespace

HRESULT DecodedImage::ReadBmpFile(const void* data, UINT size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (data == nullptr || size < 2 || bytes[0] != 'B' || bytes[1] != 'M') {
        return E_FAIL;
    }
    if (size < FileHeaderSize) {
        return RefuseCutShort(ImageContainer::Bmp, size, FileHeaderSize);
    }
    // Only a stated size larger than the data is refused; extra bytes after the bitmap are
    // accepted.
    if (Load32(bytes + 2) > size) {
        return RefuseCutShort(ImageContainer::Bmp, size, Load32(bytes + 2));
    }
    // Some writers leave a gap before the pixels (masks after a large header, alignment);
    // the file header's offset says where they start.
    const uint64_t pixelOffset = Load32(bytes + 10);
    // The stated offset counts from the start of the file, so the file header is taken off: 54
    // becomes 40. An offset inside the file header becomes 0, which ReadDibAs overrides with the
    // end of the colour table.
    return ReadDibAs(ImageContainer::Bmp, bytes + FileHeaderSize, size - FileHeaderSize,
                     pixelOffset >= FileHeaderSize ? pixelOffset - FileHeaderSize : 0, FileHeaderSize);
}

// An offset of 0 stands for "not stated", since pixels can never start inside the header.
HRESULT DecodedImage::ReadDib(const void* data, UINT size) { return ReadDibPixelsAt(data, size, 0); }

HRESULT DecodedImage::ReadDibPixelsAt(const void* data, UINT size, uint64_t statedPixelOffset) {
    return ReadDibAs(ImageContainer::Dib, data, size, statedPixelOffset, 0);
}

// `base`: where the bitmap starts in the file, so that a refusal tells the file's own offsets.
HRESULT DecodedImage::ReadDibAs(ImageContainer container, const void* data, UINT size, uint64_t statedPixelOffset,
                                uint64_t base) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    // Four bytes are needed to read the header size, on which the later checks depend.
    if (data == nullptr || size < 4) {
        return RefuseCutShort(container == ImageContainer::Bmp ? container : ImageContainer::Unknown, base + size,
                              base + InfoHeaderSize);
    }
    const UINT headerSize = Load32(bytes);
    // Without a signature, bytes are only taken for a bitmap when they start like one.
    const ImageContainer claim =
        container == ImageContainer::Bmp || IsKnownHeaderSize(headerSize) ? container : ImageContainer::Unknown;
    // This comes before the 40-byte minimum, because a small bitmap with such a header can be
    // shorter than that and would otherwise be reported as cut short.
    if (headerSize == 12 || headerSize == 16) {
        return Refuse(claim, RefusalClass::Unsupported, E_FAIL, "an OS/2 bitmap (%u-byte header)", headerSize);
    }
    if (size < InfoHeaderSize) {
        return RefuseCutShort(claim, base + size, base + InfoHeaderSize);
    }
    const auto widthField = static_cast<int32_t>(Load32(bytes + 4));
    const auto heightField = static_cast<int32_t>(Load32(bytes + 8));
    const WORD planes = Load16(bytes + 12);
    const WORD bits = Load16(bytes + 14);
    const DWORD compression = Load32(bytes + 16);
    const DWORD coloursUsed = Load32(bytes + 32);
    if (headerSize < InfoHeaderSize) {
        return Refuse(claim, RefusalClass::Damaged, E_FAIL, "a header of %u bytes", headerSize);
    }
    // A count of 0 means a full table for palette pixels: 4 bits give 16 entries. Above 8 bits it
    // means no table, but a count that is given still takes up room before the pixels.
    const uint64_t colourCount = (coloursUsed == 0 && bits <= 8) ? (uint64_t{1} << bits) : coloursUsed;
    // 64-bit arithmetic keeps a huge colour count from wrapping to a small sum. A 40-byte header
    // with 16 colours ends at 104. Passing the check below also proves that the whole header lies
    // inside the data.
    const uint64_t tableEnd = uint64_t{headerSize} + 4 * colourCount;
    if (tableEnd > size) {
        return RefuseCutShort(claim, base + size, base + tableEnd);
    }
    // Pixels follow the colour table unless a stated offset puts them later inside the data.
    const uint64_t pixelOffset = statedPixelOffset >= tableEnd && statedPixelOffset < size ? statedPixelOffset
                                                                                           : tableEnd;
    if (planes != 1) {
        return Refuse(claim, RefusalClass::Damaged, E_FAIL, "%u colour planes (a bitmap has 1)", planes);
    }
    // A negative height marks rows stored from the top down; its size is the real height.
    const bool topDown = heightField < 0;
    if (topDown && compression != BI_RGB && compression != BI_BITFIELDS) {
        return Refuse(claim, RefusalClass::Damaged, E_FAIL, "top-down rows with %s compression",
                      compression == BI_RLE8 || compression == BI_RLE4 ? CompressionName(compression) : "other");
    }

    // BI_RGB, BI_RLE8 and BI_RLE4 are 0, 1 and 2, so this branch takes the kinds whose format
    // follows from the bit count alone.
    if (compression <= BI_RLE4) {
        Format = FormatForBitCount(bits);
        if (Format == D3DFMT_UNKNOWN) {
            return Refuse(claim, RefusalClass::Unsupported, E_FAIL, "%u bits per pixel", bits);
        }
        // A run-length stream has one fixed pixel size.
        if ((compression == BI_RLE8 && bits != 8) || (compression == BI_RLE4 && bits != 4)) {
            return Refuse(claim, RefusalClass::Damaged, E_FAIL, "%s compression of %u-bit pixels",
                          CompressionName(compression), bits);
        }
    } else if (compression == BI_BITFIELDS) {
        // The masks are read from bytes 40 to 55, which belong to the header only when it is large
        // enough. After a shorter header the same bytes would count as part of the colour table or
        // the pixels.
        if (headerSize < MaskHeaderSize) {
            return Refuse(claim, RefusalClass::Unsupported, E_FAIL, "bit-field masks after a %u-byte header",
                          headerSize);
        }
        const DWORD red = Load32(bytes + 40);
        const DWORD green = Load32(bytes + 44);
        const DWORD blue = Load32(bytes + 48);
        const DWORD alpha = Load32(bytes + 52);
        // Serves as the "no row matched" mark for the check after the loop.
        Format = D3DFMT_UNKNOWN;
        for (const BitFieldFormat& row : BitFieldFormats) {
            if (row.bits == bits && row.red == red && row.green == green && row.blue == blue && row.alpha == alpha) {
                Format = row.format;
                break;
            }
        }
        if (Format == D3DFMT_UNKNOWN) {
            return Refuse(claim, RefusalClass::Unsupported, E_FAIL,
                          "%u-bit pixels with the masks red %08X, green %08X, blue %08X, alpha %08X", bits,
                          static_cast<unsigned>(red), static_cast<unsigned>(green), static_cast<unsigned>(blue),
                          static_cast<unsigned>(alpha));
        }
    } else {
        // These are the values of BI_JPEG and BI_PNG.
        const char* kind = compression == 4 ? "JPEG" : compression == 5 ? "PNG" : nullptr;
        if (kind != nullptr) {
            return Refuse(claim, RefusalClass::Unsupported, E_NOTIMPL, "pixels compressed as %s", kind);
        }
        return Refuse(claim, RefusalClass::Unsupported, E_NOTIMPL, "compression type %u",
                      static_cast<unsigned>(compression));
    }

    // An empty picture has nothing to show and no sensible texture.
    if (widthField <= 0 || heightField == 0) {
        return Refuse(claim, RefusalClass::Damaged, E_FAIL, "a width of %d and a height of %d", widthField,
                      heightField);
    }
    const auto width = static_cast<UINT>(widthField);
    // Negating the unsigned value avoids signed overflow: -480 gives 480, and even the lowest
    // 32-bit height gives 2147483648.
    const UINT height = topDown ? 0u - static_cast<UINT>(heightField) : static_cast<UINT>(heightField);

    // This is the row in the output buffer, where palette pixels take a whole byte however tightly
    // the file packs them.
    const uint64_t rowBytes = bits <= 8 ? uint64_t{width} : uint64_t{width} * bits / 8;
    // Rows are rounded up to 4 bytes: 5 pixels of 24 bits take 15 bytes and get a pitch of 16.
    const uint64_t pitch = (rowBytes + 3) & ~uint64_t{3};
    // This cannot wrap in 64 bits: the formats accepted above have at most 32 bits per pixel, so a
    // row stays below 2^33 bytes, and the height is at most 2^31.
    const uint64_t bufferBytes = pitch * height;
    if (!AdmitSize(claim, width, height)) {
        return E_FAIL;
    }
    // Pitch is a 32-bit field, so both values are checked before the narrowing casts below.
    if (pitch > UINT32_MAX || bufferBytes > UINT32_MAX) {
        return Refuse(claim, RefusalClass::Unsupported, E_FAIL, "more than 4 GiB of pixels");
    }
    Pitch = static_cast<UINT>(pitch);
    Rect = {0, 0, static_cast<LONG>(width), static_cast<LONG>(height)};
    DescribeStorage(&Stored, Format, bits, compression, colourCount, topDown);

    if (Format == D3DFMT_P8) {
        if (!AllocatePalette()) {
            return E_OUTOFMEMORY;
        }
        // Only 256 entries can be addressed by a byte; a longer table's tail is never used.
        const uint64_t used = colourCount < PaletteSize ? colourCount : PaletteSize;
        for (uint64_t i = 0; i < used; ++i) {
            const uint8_t* quad = bytes + headerSize + 4 * i;
            // The table stores blue, green, red and a spare byte. The order is turned round and
            // the spare byte ignored, so every copied entry is opaque.
            Palette[i] = {quad[2], quad[1], quad[0], 0xFF};
        }
    }

    const uint8_t* pixelBits = bytes + pixelOffset;
    // pixelOffset is at most `size`, by the colour table check and the choice of offset, so this
    // cannot wrap. It may be 0, which the length checks below deal with.
    const size_t available = size - static_cast<size_t>(pixelOffset);

    if (compression == BI_RLE8 || compression == BI_RLE4) {
        // The decoder writes one byte per pixel for both run-length kinds, so the buffer size
        // worked out for palette pixels fits.
        if (!AllocatePixels(static_cast<size_t>(bufferBytes))) {
            return E_OUTOFMEMORY;
        }
        RunLengthDecoder decoder(pixelBits, available, Pixels, Pitch, width, height);
        if (FAILED(decoder.Decode(compression == BI_RLE4))) {
            // The length a complete stream would have is not known, so 0 is passed for it.
            return RefuseCutShort(claim, base + size, 0);
        }
        return S_OK;
    }

    // Stored rows are packed by bits and then rounded up to 4 bytes. Ten 1-bit pixels take 2
    // bytes, stored as 4, while their row in the output buffer has a pitch of 12.
    const uint64_t storedRowBytes = ((uint64_t{width} * bits + 7) / 8 + 3) & ~uint64_t{3};
    // The last row must be complete with its padding too, so neither the copying loop nor a user
    // of the borrowed rows reads past the data.
    if (storedRowBytes * height > available) {
        return RefuseCutShort(claim, base + size, base + pixelOffset + storedRowBytes * height);
    }
    // From 8 bits up the stored row length equals Pitch, so top-down rows can be used in place.
    // Smaller pixels still have to be unpacked.
    if (topDown && bits >= 8) {
        // The stored rows already have the wanted layout.
        Pixels = const_cast<BYTE*>(pixelBits);
        // Pixels now points into the caller's data, which must outlive its use here and must not
        // be written or freed through this image.
        OwnsPixels = FALSE;
        return S_OK;
    }
    if (!AllocatePixels(static_cast<size_t>(bufferBytes))) {
        return E_OUTOFMEMORY;
    }
    for (UINT stored = 0; stored < height; ++stored) {
        const uint8_t* source = pixelBits + static_cast<size_t>(stored * storedRowBytes);
        // Bottom-up rows are flipped on the way: with 480 rows, stored row 0 goes to row 479.
        BYTE* target = Pixels + static_cast<size_t>(topDown ? stored : height - 1 - stored) * Pitch;
        if (bits == 1) {
            for (UINT x = 0; x < width; ++x) {
                // The leftmost pixel is the highest bit: pixel 10 is bit 5 of the second byte.
                target[x] = static_cast<BYTE>((source[x / 8] >> (7 - x % 8)) & 1);
            }
        } else if (bits == 4) {
            for (UINT x = 0; x < width; ++x) {
                // The left pixel of each pair is the high half: pixel 3 is the low half of the
                // second byte.
                target[x] = static_cast<BYTE>((x & 1) ? (source[x / 2] & 0x0F) : (source[x / 2] >> 4));
            }
        } else {
            // Only the pixels are copied, so the padding at the end of a target row is left as
            // allocated.
            std::memcpy(target, source, static_cast<size_t>(rowBytes));
        }
    }
    return S_OK;
}
