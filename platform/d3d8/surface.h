// A rectangle of pixels in one format: a texture's mip level, an image surface in system memory,
// or the device's back buffer. Locks hand out the memory in the format's real layout.
#pragma once

#include <atomic>
#include <vector>

#include "platform/d3d8/call_recorder.h"
#include "platform/d3d8/surface_layout.h"

// Like the platform's interfaces, these objects have no virtual destructor: they end in Release.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

namespace zq::d3d8 {

class Device;

// Told when a lock that could write has ended, so that copies derived from the pixels follow.
class SurfaceListener {
public:
    virtual void SurfaceWritten(UINT level) = 0;

protected:
    ~SurfaceListener() = default;
};

class Surface final : public IDirect3DSurface8, public TracedObject {
public:
    enum class Kind { TextureLevel, Image, BackBuffer };

    struct Description {
        Kind kind = Kind::Image;
        D3DFORMAT format = D3DFMT_UNKNOWN;
        D3DPOOL pool = D3DPOOL_SYSTEMMEM;
        DWORD usage = 0;
        bool lockable = true;
        UINT level = 0;
        bool recordWrites = true;  // unlocks that could write are recorded, under the container's id
    };

    // `container` receives the references of a texture level or back buffer; an image surface
    // (container null) counts its own and holds a reference on the device.
    Surface(Device& device, IUnknown* container, const Description& description, const SurfaceLayout& layout,
            SurfaceListener* listener);
    ~Surface();
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE GetDevice(IDirect3DDevice8** device) override;
    HRESULT STDMETHODCALLTYPE GetContainer(REFIID riid, void** container) override;
    HRESULT STDMETHODCALLTYPE GetDesc(D3DSURFACE_DESC* desc) override;
    HRESULT STDMETHODCALLTYPE LockRect(D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE UnlockRect() override;

    // The same operations without fault injection, for a texture that forwards its own.
    HRESULT Lock(D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags);
    HRESULT Unlock();
    void Describe(D3DSURFACE_DESC& desc) const;

    const SurfaceLayout& Layout() const { return layout_; }
    D3DFORMAT Format() const { return description_.format; }
    BYTE* Bits() { return memory_.data(); }
    const BYTE* Bits() const { return memory_.data(); }
    bool Locked() const { return locked_; }
    // References the application holds on this surface itself.
    ULONG OutstandingReferences() const { return ownRefs_.load(std::memory_order_acquire); }

private:
    HRESULT CheckLockRect(const RECT& rect) const;
    void RecordWrite() const;

    Device* device_;
    IUnknown* container_;
    Description description_;
    SurfaceLayout layout_;
    SurfaceListener* listener_;
    std::vector<BYTE> memory_;
    std::atomic<ULONG> ownRefs_;
    bool locked_ = false;
    RECT lockedRect_{};
    DWORD lockFlags_ = 0;
};

}  // namespace zq::d3d8

#pragma GCC diagnostic pop
