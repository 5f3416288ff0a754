// The request that texture creation works from: size, mip count, usage, format and pool of
// the texture, the filters for its levels, a colour key, and three optional outputs.
#pragma once

#include "pixels/surface_loading.h"  // USE_DEFAULT, ImageFilter, PaletteEntry
#include "platform/d3d8.h"
#include "texture/decoded_image.h"

struct TextureLoadOptions {
    UINT Width = USE_DEFAULT;            // 0 or USE_DEFAULT: the image's width
    UINT Height = USE_DEFAULT;           // 0 or USE_DEFAULT: the image's height
    UINT MipLevels = USE_DEFAULT;        // 0 or USE_DEFAULT: the full chain
    DWORD Usage = 0;                     // only D3DUSAGE_RENDERTARGET and D3DUSAGE_DEPTHSTENCIL
    D3DFORMAT Format = D3DFMT_UNKNOWN;   // unknown: chosen from the image
    D3DPOOL Pool = D3DPOOL_MANAGED;      // the default pool is filled through a staging texture
    DWORD Filter = USE_DEFAULT;          // for the levels the image supplies
    DWORD MipFilter = USE_DEFAULT;       // for the further levels
    D3DCOLOR ColorKey = 0;               // 0xAARRGGBB turned transparent black; 0: none
    ImageInfo* ImageInfoOut = nullptr;   // receives the image's description
    PaletteEntry* PaletteOut = nullptr;  // receives 256 entries; also keeps palettised formats
    ImageRefusal* RefusalOut = nullptr;  // receives why the bytes were not decoded, when they were not
    ImageLimits Limits;                  // the largest picture that is decoded
};
