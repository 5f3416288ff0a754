// A vertex buffer: bytes the application fills under Lock and the device draws from.
#pragma once

#include <vector>

#include "platform/d3d8/device_resource.h"

namespace zq::d3d8 {

class VertexBuffer final : public Resource<IDirect3DVertexBuffer8> {
public:
    // The only way to make a buffer, since the constructor is private. On failure *buffer is left
    // untouched.
    static HRESULT Create(Device& device, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, VertexBuffer** buffer);

    HRESULT STDMETHODCALLTYPE Lock(UINT offsetToLock, UINT sizeToLock, BYTE** data, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE Unlock() override;
    HRESULT STDMETHODCALLTYPE GetDesc(D3DVERTEXBUFFER_DESC* desc) override;

    const BYTE* Data() const { return memory_.data(); }
    UINT Length() const { return static_cast<UINT>(memory_.size()); }
    bool Locked() const { return locked_; }

private:
    VertexBuffer(Device& device, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool);
    ~VertexBuffer() override = default;

    DWORD usage_;
    DWORD fvf_;
    // Never resized after construction, so pointers from Lock and Data() stay valid for the
    // buffer's lifetime.
    std::vector<BYTE> memory_;
    bool locked_ = false;
    // The range and flags of the latest successful Lock; they keep their old values after Unlock,
    // so they count only while locked_ is true.
    UINT lockOffset_ = 0;
    UINT lockSize_ = 0;
    DWORD lockFlags_ = 0;
};

}  // namespace zq::d3d8
