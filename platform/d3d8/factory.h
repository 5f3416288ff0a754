// The Direct3D object: one adapter whose desktop mode, formats and capabilities come from the
// device profile in force when the object was made.
#pragma once

#include <atomic>

#include "platform/d3d8/call_recorder.h"
#include "platform/d3d8/device_profile.h"

// Like the platform's interfaces, these objects have no virtual destructor: they end in Release.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

namespace zq::d3d8 {

class Factory final : public IDirect3D8, public TracedObject {
public:
    explicit Factory(const DeviceProfile& profile);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    UINT STDMETHODCALLTYPE GetAdapterCount() override;
    UINT STDMETHODCALLTYPE GetAdapterModeCount(UINT adapter) override;
    HRESULT STDMETHODCALLTYPE EnumAdapterModes(UINT adapter, UINT mode, D3DDISPLAYMODE* displayMode) override;
    HRESULT STDMETHODCALLTYPE GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* displayMode) override;
    HRESULT STDMETHODCALLTYPE CheckDeviceType(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT displayFormat,
                                              D3DFORMAT backBufferFormat, BOOL windowed) override;
    HRESULT STDMETHODCALLTYPE CheckDeviceFormat(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat,
                                                DWORD usage, D3DRESOURCETYPE resourceType,
                                                D3DFORMAT checkFormat) override;
    HRESULT STDMETHODCALLTYPE GetDeviceCaps(UINT adapter, D3DDEVTYPE deviceType, D3DCAPS8* caps) override;
    HRESULT STDMETHODCALLTYPE CreateDevice(UINT adapter, D3DDEVTYPE deviceType, HWND focusWindow, DWORD behaviorFlags,
                                           D3DPRESENT_PARAMETERS* presentationParameters,
                                           IDirect3DDevice8** returnedDevice) override;

    const DeviceProfile& Profile() const { return profile_; }
    const D3DCAPS8& Caps() const { return caps_; }
    // Whether textures and surfaces of this format can be made.
    bool StoresFormat(D3DFORMAT format) const;

private:
    ~Factory() = default;

    DeviceProfile profile_;
    D3DCAPS8 caps_;
    std::atomic<ULONG> refs_{1};
};

bool IsDeviceType(D3DDEVTYPE deviceType);

}  // namespace zq::d3d8

#pragma GCC diagnostic pop
