// Turning an image file that lies in memory into a complete texture.
#pragma once

#include "platform/d3d8.h"
#include "texture/texture_load_options.h"

// Decodes the image, fits size, mip count and format to the device, creates the texture and
// fills every level. On success *texture holds one reference for the caller; on failure it is
// left untouched. The data is only read during the call.
HRESULT CreateTextureFromImageMemory(IDirect3DDevice8* device, const void* data, UINT size,
                                     const TextureLoadOptions& options, IDirect3DTexture8** texture);

// The same with every option at its default.
HRESULT CreateTextureFromImageMemory(IDirect3DDevice8* device, const void* data, UINT size,
                                     IDirect3DTexture8** texture);
