// Copying one surface into another through the surface loader, and deriving mip levels.
#pragma once

#include "pixels/surface_loading.h"
#include "platform/d3d8.h"

// Loads the whole source surface into the whole destination surface.
HRESULT LoadSurfaceFromSurface(IDirect3DSurface8* destination, const PaletteEntry* destinationPalette,
                               IDirect3DSurface8* source, const PaletteEntry* sourcePalette, DWORD filter,
                               D3DCOLOR colorKey);

// Fills every level below sourceLevel from it: each from the one above for Point and Box
// (which halve well), each directly from sourceLevel for the other filters.
HRESULT GenerateMipLevels(IDirect3DTexture8* texture, const PaletteEntry* palette, UINT sourceLevel, DWORD filter);
