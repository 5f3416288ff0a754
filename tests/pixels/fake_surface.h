// A surface in plain memory for the surface loader's tests: records its locks and can fail them.
#pragma once

#include <optional>
#include <vector>

#include "platform/d3d8.h"

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#endif
// Reference counts are not kept: AddRef and Release return 1 and the test owns the object. The
// buffer size is passed separately from the dimensions, so a test chooses where the memory ends.
class FakeSurface final : public IDirect3DSurface8 {
public:
    FakeSurface(D3DFORMAT format, UINT width, UINT height, UINT pitch, std::size_t bytes, BYTE fill = 0)
        : memory(bytes, fill), pitch_(pitch) {
        desc.Format = format;
        desc.Type = D3DRTYPE_SURFACE;
        desc.Width = width;
        desc.Height = height;
    }
    virtual ~FakeSurface() = default;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOTIMPL; }
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE GetDevice(IDirect3DDevice8**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetContainer(REFIID, void**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetDesc(D3DSURFACE_DESC* out) override {
        *out = desc;
        return D3D_OK;
    }
    HRESULT STDMETHODCALLTYPE LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override {
        // Recorded before the failure check, so refused locks count too. A refused lock leaves the
        // output and openLocks untouched.
        ++lockCount;
        lockFlags = flags;
        lockedRect = rect ? std::optional<RECT>(*rect) : std::nullopt;
        if (lockResult < 0) {
            return lockResult;
        }
        BYTE* bits = memory.data();
        if (rect) {
            // With pitch 64 and 4 bytes per pixel, a rectangle at left 3, top 2 starts at byte 2 *
            // 64 + 3 * 4 = 140.
            bits += std::size_t(rect->top) * pitch_ + std::size_t(rect->left) * bytesPerPixel;
        }
        locked->pBits = bits;
        locked->Pitch = static_cast<INT>(pitch_);
        ++openLocks;
        return D3D_OK;
    }
    HRESULT STDMETHODCALLTYPE UnlockRect() override {
        ++unlockCount;
        --openLocks;
        return D3D_OK;
    }

    D3DSURFACE_DESC desc{};
    std::vector<BYTE> memory;
    // Not derived from the format; set it before locking a rectangle in a format of another pixel
    // size.
    UINT bytesPerPixel = 4;  // for the address of a locked rectangle
    HRESULT lockResult = D3D_OK;
    int lockCount = 0;
    int unlockCount = 0;
    // Back at 0 once each successful lock is released; negative after an unlock too many.
    int openLocks = 0;
    DWORD lockFlags = 0xFFFFFFFF;
    // Empty after a lock of the whole surface as well as before the first lock; lockCount tells
    // the two apart.
    std::optional<RECT> lockedRect;

private:
    UINT pitch_;
};
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
