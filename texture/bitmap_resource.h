// Bitmap resources of a module, and textures made from them.
#pragma once

#include "platform/d3d8.h"
#include "platform/win32.h"
#include "texture/texture_load_options.h"

// A located resource: its handle, first byte and size; all zero when empty. The bytes belong
// to the module, so emptying the block frees nothing.
struct ResourceBlock {
    HGLOBAL Handle = nullptr;
    const void* Data = nullptr;
    DWORD Size = 0;

    void Empty() { *this = ResourceBlock{}; }
};

// Finds the RT_BITMAP resource `name` (a name or a MAKEINTRESOURCE number) in the module. On
// failure the result is the platform's last error as an HRESULT.
HRESULT LoadBitmapResource(ResourceBlock* block, HMODULE module, LPCSTR name);

HRESULT CreateTextureFromBitmapResource(IDirect3DDevice8* device, HMODULE module, LPCSTR name,
                                        const TextureLoadOptions& options, IDirect3DTexture8** texture);
HRESULT CreateTextureFromBitmapResource(IDirect3DDevice8* device, HMODULE module, LPCSTR name,
                                        IDirect3DTexture8** texture);
