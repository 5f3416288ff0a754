/*
 * Turns a bitmap stored in a module into a Direct3D 8 texture. LoadBitmapResource finds, sizes,
 * loads and locks the resource, each step needing the one before, and the texture call then
 * decodes the bytes straight from the module's memory. A block is complete only on success: a
 * later step that fails leaves the earlier fields set.
 */
#include "texture/bitmap_resource.h"

#include "texture/texture_from_memory.h"

namespace {

HRESULT LastErrorResult() {
    const auto error = static_cast<HRESULT>(GetLastError());
    // Positive Win32 codes get the failure bit and the Win32 facility: 1814 (0x716) becomes
    // 0x80070716. Values that are zero or negative as an HRESULT pass unchanged.
    return error <= 0 ? error : static_cast<HRESULT>(0x80070000u | (static_cast<DWORD>(error) & 0xFFFFu));
}

}  // namespace

HRESULT LoadBitmapResource(ResourceBlock* block, HMODULE module, LPCSTR name) {
    if (block == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    block->Empty();
    HRSRC resource = FindResourceA(module, name, MAKEINTRESOURCEA(2));  // RT_BITMAP
    if (resource == nullptr) {
        return LastErrorResult();
    }
    block->Size = SizeofResource(module, resource);
    if (block->Size == 0) {
        return LastErrorResult();
    }
    block->Handle = LoadResource(module, resource);
    if (block->Handle == nullptr) {
        return LastErrorResult();
    }
    block->Data = LockResource(block->Handle);
    if (block->Data == nullptr) {
        return LastErrorResult();
    }
    return S_OK;
}

HRESULT CreateTextureFromBitmapResource(IDirect3DDevice8* device, HMODULE module, LPCSTR name,
                                        const TextureLoadOptions& options, IDirect3DTexture8** texture) {
    ResourceBlock block;
    HRESULT result = LoadBitmapResource(&block, module, name);
    if (FAILED(result)) {
        return result;
    }
    result = CreateTextureFromImageMemory(device, block.Data, block.Size, options, texture);
    block.Empty();
    return result;
}

HRESULT CreateTextureFromBitmapResource(IDirect3DDevice8* device, HMODULE module, LPCSTR name,
                                        IDirect3DTexture8** texture) {
    return CreateTextureFromBitmapResource(device, module, name, TextureLoadOptions{}, texture);
}
