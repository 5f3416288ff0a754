// Adjusting a texture request to what a device can create.
#pragma once

#include "pixels/pixel_format_table.h"
#include "platform/d3d8.h"

// Distance between a requested and a candidate format row; 0xFFFFFFFF: the candidate cannot serve.
// A missing channel weighs most, then each missing bit, then an unwanted channel, then each surplus bit.
DWORD FormatCost(const PixelFormatInfo& requested, const PixelFormatInfo& candidate);

// Fits size, mip count and format to the device's capabilities and formats. The values are
// written back only on success; D3DERR_NOTAVAILABLE when no format is usable.
HRESULT FitTextureRequest(IDirect3DDevice8* device, UINT* width, UINT* height, UINT* mipLevels, DWORD usage,
                          D3DFORMAT* format, D3DPOOL pool);
