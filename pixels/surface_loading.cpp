/*
 * Loads a rectangle of pixels from memory into a Direct3D 8 surface, converting and resampling as
 * needed. Arguments are checked before the surface is locked; both sides are then described as
 * SurfaceRegions and handed to ConvertAndFilter. Once the lock succeeds, control always reaches
 * the unlock before the function returns.
 */
#include "pixels/surface_loading.h"

#include <optional>

#include "pixels/pixel_format_table.h"
#include "platform/format_layout.h"

namespace {

// YUV and DXT pixels come in pairs and blocks: such surfaces are locked whole.
bool IsLockedWhole(D3DFORMAT format) {
    const std::optional<FormatLayout> layout = FindFormatLayout(format);
    return layout && (layout->blockWidth > 1 || layout->blockHeight > 1);
}

// The sign and order tests come first, so right and bottom cannot be negative when cast to
// unsigned. Empty rectangles pass.
bool FitsSurface(const RECT& rect, const D3DSURFACE_DESC& desc) {
    return rect.left >= 0 && rect.top >= 0 && rect.left <= rect.right && rect.top <= rect.bottom &&
           static_cast<UINT>(rect.right) <= desc.Width && static_cast<UINT>(rect.bottom) <= desc.Height;
}

// Needs coordinates of 0 or more: -1 would turn into 4294967295.
PixelBox BoxOf(const RECT& rect) {
    return PixelBox{static_cast<UINT>(rect.left),
                    static_cast<UINT>(rect.top),
                    static_cast<UINT>(rect.right),
                    static_cast<UINT>(rect.bottom),
                    0,
                    1};
}

}  // namespace

// The lookup falls back to a default row for formats outside the table, so every source format
// gets a filter.
DWORD DefaultImageFilter(D3DFORMAT sourceFormat) {
    return FindPixelFormat(sourceFormat).Class == FormatClass::Signed ? ImageFilter::Point | ImageFilter::Dither
                                                                      : ImageFilter::Triangle | ImageFilter::Dither;
}

HRESULT LoadSurfaceFromMemory(IDirect3DSurface8* destinationSurface, const PaletteEntry* destinationPalette,
                              const RECT* destinationRect, const void* sourcePixels, D3DFORMAT sourceFormat,
                              UINT sourcePitch, const PaletteEntry* sourcePalette, const RECT* sourceRect, DWORD filter,
                              D3DCOLOR colorKey) {
    if (!destinationSurface || !sourcePixels || !sourceRect) {
        return D3DERR_INVALIDCALL;
    }
    // An inverted or negative source rectangle describes no pixels; reading it would leave the
    // caller's memory. Whether the rest of it lies inside that memory stays the caller's word.
    if (sourceRect->left < 0 || sourceRect->top < 0 || sourceRect->left > sourceRect->right ||
        sourceRect->top > sourceRect->bottom) {
        return D3DERR_INVALIDCALL;
    }
    if (filter == USE_DEFAULT) {
        filter = DefaultImageFilter(sourceFormat);
    }

    D3DSURFACE_DESC desc{};
    const HRESULT described = destinationSurface->GetDesc(&desc);
    if (described < 0) {
        return described;
    }
    RECT rect{0, 0, static_cast<LONG>(desc.Width), static_cast<LONG>(desc.Height)};
    if (destinationRect) {
        if (!FitsSurface(*destinationRect, desc)) {
            return D3DERR_INVALIDCALL;
        }
        rect = *destinationRect;
    }

    // A null rectangle locks the entire surface, and pBits is then its first byte; otherwise pBits
    // is the rectangle's top left pixel.
    const bool lockWhole = IsLockedWhole(desc.Format);
    D3DLOCKED_RECT locked{};
    const HRESULT lockResult = destinationSurface->LockRect(&locked, lockWhole ? nullptr : &rect, 0);
    if (lockResult < 0) {
        return lockResult;
    }
    // The region must be relative to pBits. A partial lock of (16, 8, 48, 24) becomes (0, 0, 32,
    // 16), while after a whole lock the rectangle keeps its surface coordinates.
    if (!lockWhole) {
        rect = RECT{0, 0, rect.right - rect.left, rect.bottom - rect.top};
    }

    SurfaceRegion destination;
    destination.Pixels = locked.pBits;
    destination.Format = desc.Format;
    destination.RowPitch = static_cast<UINT>(locked.Pitch);
    destination.SlicePitch = 0;
    // Stays the full surface size even when only a part is locked.
    destination.Bounds = PixelBox{0, 0, desc.Width, desc.Height, 0, 1};
    destination.Region = BoxOf(rect);
    destination.ColorKey = 0;
    destination.Palette = destinationPalette;

    SurfaceRegion source;
    source.Pixels = const_cast<void*>(sourcePixels);  // only ever read
    source.Format = sourceFormat;
    source.RowPitch = sourcePitch;
    source.SlicePitch = 0;
    // Not moved to the origin: sourcePixels is the image's start, not the rectangle's.
    source.Region = BoxOf(*sourceRect);
    source.ColorKey = colorKey;
    source.Palette = sourcePalette;

    const HRESULT result = ConvertAndFilter(destination, source, filter);
    // A level left locked could never be drawn from.
    const HRESULT unlocked = destinationSurface->UnlockRect();
    // A conversion error takes precedence over an unlock error, and an unlock error still fails a
    // load whose conversion succeeded. Any other success code is reported as D3D_OK.
    if (result < 0) {
        return result;
    }
    return unlocked < 0 ? unlocked : D3D_OK;
}
