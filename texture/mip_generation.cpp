/*
 * Fills the smaller levels of a texture from one of its own levels. GenerateMipLevels walks the
 * levels and holds the surface references, while LoadSurfaceFromSurface locks the source and hands
 * its pixels to LoadSurfaceFromMemory for each copy.
 */
#include "texture/mip_generation.h"

HRESULT LoadSurfaceFromSurface(IDirect3DSurface8* destination, const PaletteEntry* destinationPalette,
                               IDirect3DSurface8* source, const PaletteEntry* sourcePalette, DWORD filter,
                               D3DCOLOR colorKey) {
    if (destination == nullptr || source == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    D3DSURFACE_DESC description = {};
    HRESULT result = source->GetDesc(&description);
    if (FAILED(result)) {
        return result;
    }
    D3DLOCKED_RECT locked = {};
    result = source->LockRect(&locked, nullptr, D3DLOCK_READONLY);
    if (FAILED(result)) {
        return result;
    }
    const RECT whole = {0, 0, static_cast<LONG>(description.Width), static_cast<LONG>(description.Height)};
    result = LoadSurfaceFromMemory(destination, destinationPalette, nullptr, locked.pBits, description.Format,
                                   static_cast<UINT>(locked.Pitch), sourcePalette, &whole, filter, colorKey);
    // Unlocked before the load's result is looked at, so a failed load does not leave the source
    // locked. The load's failure is then reported ahead of the unlock's.
    const HRESULT unlocked = source->UnlockRect();
    if (FAILED(result)) {
        return result;
    }
    return FAILED(unlocked) ? unlocked : D3D_OK;
}

HRESULT GenerateMipLevels(IDirect3DTexture8* texture, const PaletteEntry* palette, UINT sourceLevel, DWORD filter) {
    if (texture == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    const UINT levelCount = texture->GetLevelCount();
    if (sourceLevel >= levelCount) {
        return D3DERR_INVALIDCALL;
    }
    // With point or box filtering each level is made from the one just above it: 0 to 1, 1 to 2, 2
    // to 3. Other filters read sourceLevel every time: 0 to 1, 0 to 2, 0 to 3.
    const bool cascade = FilterType(filter) == ImageFilter::Point || FilterType(filter) == ImageFilter::Box;

    IDirect3DSurface8* source = nullptr;
    HRESULT result = texture->GetSurfaceLevel(sourceLevel, &source);
    for (UINT level = sourceLevel + 1; SUCCEEDED(result) && level < levelCount; ++level) {
        IDirect3DSurface8* target = nullptr;
        result = texture->GetSurfaceLevel(level, &target);
        if (FAILED(result)) {
            break;
        }
        result = LoadSurfaceFromSurface(target, palette, source, palette, filter, 0);
        // The target's reference passes to source, even after a failed load, so exactly one
        // surface is left to release after the loop.
        if (cascade) {
            source->Release();
            source = target;
        } else {
            target->Release();
        }
    }
    if (source != nullptr) {
        source->Release();
    }
    return FAILED(result) ? result : D3D_OK;
}
