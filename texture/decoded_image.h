// The record every image reader fills: one image level, top row first, with the chains of
// further mip levels and cube faces that some containers carry.
#pragma once

#include <cstdint>

#include "pixels/pixel_codec.h"  // PaletteEntry
#include "platform/d3d8.h"
#include "texture/image_limits.h"
#include "texture/image_report.h"

// No reader accepted the bytes.
#define E_UNRECOGNISED_IMAGE (static_cast<HRESULT>(0x88760B59u))

// What callers learn about an image: five 32-bit words in this order.
struct ImageInfo {
    UINT Width;
    UINT Height;
    UINT Depth;
    UINT MipLevels;
    D3DFORMAT Format;
};

class DecodedImage {
public:
    DecodedImage() = default;
    ~DecodedImage();
    DecodedImage(const DecodedImage&) = delete;
    DecodedImage& operator=(const DecodedImage&) = delete;

    // Frees what the record owns and both chains; Format, Pitch and Rect stay as they are.
    void Clear();

    // Readers: each takes the container's bytes and returns S_OK or a failure, possibly
    // leaving the record partly filled (Clear empties it).
    HRESULT ReadBmpFile(const void* data, UINT size);
    HRESULT ReadDib(const void* data, UINT size);
    HRESULT ReadTga(const void* data, UINT size);
    HRESULT ReadPpm(const void* data, UINT size);
    HRESULT ReadDds(const void* data, UINT size);
    HRESULT ReadJpeg(const void* data, UINT size);
    HRESULT ReadPng(const void* data, UINT size);

    // ReadDib with the pixels at a stated offset from the data's start, honoured when it lies
    // inside the data and past the headers and colour table (0: right after them).
    HRESULT ReadDibPixelsAt(const void* data, UINT size, std::uint64_t statedPixelOffset);

    // Gives the record a pixel buffer of its own, zeroed unless the reader writes every byte
    // itself; false when memory is short.
    bool AllocatePixels(size_t bytes, bool zeroed = true);
    // Gives the record a palette of its own, every entry opaque white; false when memory is short.
    bool AllocatePalette();
    // Weighs a header's picture size against Limits before a reader allocates for it. A size
    // beyond them is kept in Oversized (the first one, if several readers refuse) and refused
    // for `container`.
    bool AdmitSize(ImageContainer container, std::uint64_t width, std::uint64_t height);

    // Record in Refusal why a reader refuses bytes it took for `container`, and return `result`.
    // The first refusal by a container with a signature stands; a guessed container's refusal is
    // kept only while no other reader has claimed the bytes. Unknown records nothing.
    HRESULT Refuse(ImageContainer container, RefusalClass kind, HRESULT result, const char* what, ...)
        __attribute__((format(printf, 5, 6)));
    // The data stops at byte `at`; `needed`: the least size the container implies (0: unknown).
    HRESULT RefuseCutShort(ImageContainer container, std::uint64_t at, std::uint64_t needed);

    D3DFORMAT Format = D3DFMT_UNKNOWN;
    BYTE* Pixels = nullptr;  // top row; written only when OwnsPixels is set
    UINT Pitch = 0;
    RECT Rect = {0, 0, 0, 0};
    PaletteEntry* Palette = nullptr;
    BOOL OwnsPixels = FALSE;
    BOOL OwnsPalette = FALSE;
    DecodedImage* NextLevel = nullptr;
    DecodedImage* NextFace = nullptr;

    // Set by the caller before reading; Clear leaves both alone.
    ImageLimits Limits;
    struct PictureSize {
        std::uint64_t Width;
        std::uint64_t Height;
    } Oversized = {0, 0};  // 0 x 0: no reader refused a size

    // Filled by the readers; Clear leaves both alone. DecodeImage starts both afresh.
    ImageRefusal Refusal;     // why the bytes were refused, when they were
    StoredImageFacts Stored;  // how the accepted container stores the picture

private:
    HRESULT ReadDibAs(ImageContainer container, const void* data, UINT size, std::uint64_t statedPixelOffset,
                      std::uint64_t base);
};

// Tries every reader in a fixed order until one accepts the bytes. On success fills info
// (if given) and returns D3D_OK; otherwise E_UNRECOGNISED_IMAGE and info is left alone, with the
// reason in decoded->Refusal.
HRESULT DecodeImage(DecodedImage* decoded, const void* data, UINT size, ImageInfo* info);
