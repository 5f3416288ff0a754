/*
 * Answers an application's start-up questions about the adapter, its display mode, formats and
 * capabilities, and creates devices. Direct3DCreate8 builds a Factory from the current device
 * profile; the constructor copies that profile and derives the capability record from it once, so
 * format and capability answers stay the same for the object's life, while the display mode is
 * fetched on each query. The mode, format and capability queries first ask whether a fault is
 * armed, then check their arguments, then answer. CreateDevice leaves the building to
 * Device::Create and passes only a success on to the recorder.
 */
#include "platform/d3d8/factory.h"

#include <algorithm>

#include "platform/d3d8/device.h"
#include "platform/d3d8/device_call.h"
#include "platform/d3d8/fault_points.h"
#include "platform/d3d8/profile_store.h"

namespace zq::d3d8 {
namespace {

// The only usage bits a texture or surface request may carry; CheckDeviceFormat refuses a request
// with a bit outside this mask.
constexpr DWORD TextureResourceUsages = D3DUSAGE_DYNAMIC;

// Starts from a zeroed structure, so a capability that is not set here reads as absent. The
// profile decides the texture size limits, the shape restrictions and mipmapping; the rest is
// fixed.
D3DCAPS8 CapsOf(const DeviceProfile& profile) {
    D3DCAPS8 caps{};
    caps.DeviceType = D3DDEVTYPE_HAL;
    caps.AdapterOrdinal = D3DADAPTER_DEFAULT;
    caps.TextureCaps = D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_ALPHA;
    if (profile.powerOfTwoOnly) {
        caps.TextureCaps |= D3DPTEXTURECAPS_POW2;
    }
    if (profile.squareOnly) {
        caps.TextureCaps |= D3DPTEXTURECAPS_SQUAREONLY;
    }
    if (profile.mipmaps) {
        caps.TextureCaps |= D3DPTEXTURECAPS_MIPMAP;
    }
    // The mip filter bits follow the same profile flag as the mipmap capability above, so
    // filtering between levels is not offered where mipmaps are not.
    caps.TextureFilterCaps = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MAGFPOINT |
                             D3DPTFILTERCAPS_MAGFLINEAR |
                             (profile.mipmaps ? D3DPTFILTERCAPS_MIPFPOINT | D3DPTFILTERCAPS_MIPFLINEAR : 0u);
    caps.TextureAddressCaps = D3DPTADDRESSCAPS_WRAP | D3DPTADDRESSCAPS_CLAMP;
    caps.MaxTextureWidth = profile.maxTextureWidth;
    caps.MaxTextureHeight = profile.maxTextureHeight;
    caps.MaxTextureAspectRatio = profile.maxTextureAspectRatio;
    caps.MaxTextureRepeat = 8192;
    caps.MaxAnisotropy = 1;
    caps.MaxVertexW = 1.0e10f;
    caps.MaxTextureBlendStages = 1;
    caps.MaxSimultaneousTextures = 1;
    caps.FVFCaps = 1;  // one texture coordinate set
    caps.MaxPointSize = 64.0f;
    caps.MaxPrimitiveCount = 0x00FFFFFFu;
    caps.MaxVertexIndex = 0x00FFFFFFu;
    caps.MaxStreams = 1;
    caps.MaxStreamStride = 255;
    return caps;
}

}  // namespace

// The two types are accepted alike; the software type, D3DDEVTYPE_SW, is refused like an unknown
// value.
bool IsDeviceType(D3DDEVTYPE deviceType) { return deviceType == D3DDEVTYPE_HAL || deviceType == D3DDEVTYPE_REF; }

Factory::Factory(const DeviceProfile& profile) : profile_(profile), caps_(CapsOf(profile)) {}

HRESULT Factory::QueryInterface(REFIID, void** object) {
    // COM callers expect a null pointer after a failed query, so the output is cleared before the
    // refusal.
    if (object != nullptr) {
        *object = nullptr;
    }
    return E_NOINTERFACE;
}

// Relaxed order is enough because the caller already holds a reference, which keeps the object
// alive during the call.
ULONG Factory::AddRef() { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }

ULONG Factory::Release() {
    // Acquire-release order makes everything other threads did before dropping their references
    // visible to the thread that deletes. The new count is kept in a local because the member is
    // gone after the delete.
    const ULONG left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) {
        delete this;
    }
    return left;
}

bool Factory::StoresFormat(D3DFORMAT format) const {
    return std::find(profile_.textureFormats.begin(), profile_.textureFormats.end(), format) !=
           profile_.textureFormats.end();
}

UINT Factory::GetAdapterCount() { return 1; }

// One mode means that 0 is the only index EnumAdapterModes accepts; an unknown adapter has no
// modes.
UINT Factory::GetAdapterModeCount(UINT adapter) { return adapter == D3DADAPTER_DEFAULT ? 1 : 0; }

HRESULT Factory::EnumAdapterModes(UINT adapter, UINT mode, D3DDISPLAYMODE* displayMode) {
    if (const HRESULT fault = InjectedFault(Operation::EnumAdapterModes); FAILED(fault)) {
        return fault;
    }
    if (adapter != D3DADAPTER_DEFAULT || mode != 0 || displayMode == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    *displayMode = CurrentDisplayMode();
    return D3D_OK;
}

HRESULT Factory::GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* displayMode) {
    if (const HRESULT fault = InjectedFault(Operation::GetAdapterDisplayMode); FAILED(fault)) {
        return fault;
    }
    if (adapter != D3DADAPTER_DEFAULT || displayMode == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    *displayMode = CurrentDisplayMode();
    return D3D_OK;
}

HRESULT Factory::CheckDeviceType(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT displayFormat,
                                 D3DFORMAT backBufferFormat, BOOL windowed) {
    if (const HRESULT fault = InjectedFault(Operation::CheckDeviceType); FAILED(fault)) {
        return fault;
    }
    if (adapter != D3DADAPTER_DEFAULT || !IsDeviceType(deviceType)) {
        return D3DERR_INVALIDCALL;
    }
    // A windowed caller may leave the back buffer format unknown and gets the display's format.
    // Full screen, D3DFMT_UNKNOWN stays as it is and fails the next test.
    const D3DFORMAT backBuffer = backBufferFormat == D3DFMT_UNKNOWN && windowed ? displayFormat : backBufferFormat;
    // Well-formed arguments that name an unsupported format give D3DERR_NOTAVAILABLE, whereas a
    // wrong adapter or device type gave D3DERR_INVALIDCALL above. Callers can tell the two cases
    // apart.
    if (displayFormat != D3DFMT_X8R8G8B8 || backBuffer != D3DFMT_X8R8G8B8) {
        return D3DERR_NOTAVAILABLE;
    }
    return D3D_OK;
}

HRESULT Factory::CheckDeviceFormat(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat, DWORD usage,
                                   D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) {
    if (const HRESULT fault = InjectedFault(Operation::CheckDeviceFormat); FAILED(fault)) {
        return fault;
    }
    if (adapter != D3DADAPTER_DEFAULT || !IsDeviceType(deviceType)) {
        return D3DERR_INVALIDCALL;
    }
    if (adapterFormat != D3DFMT_X8R8G8B8) {
        return D3DERR_NOTAVAILABLE;
    }
    // Textures and surfaces share one list of formats, the profile's. Resource types without a
    // case, such as cube and volume textures, are reported as unavailable.
    switch (resourceType) {
    case D3DRTYPE_TEXTURE:
    case D3DRTYPE_SURFACE:
        // Render-target and depth usages cannot be had: the device draws only into its back buffer.
        if ((usage & ~TextureResourceUsages) != 0) {
            return D3DERR_NOTAVAILABLE;
        }
        return StoresFormat(checkFormat) ? D3D_OK : D3DERR_NOTAVAILABLE;
    case D3DRTYPE_VERTEXBUFFER: return checkFormat == D3DFMT_VERTEXDATA ? D3D_OK : D3DERR_NOTAVAILABLE;
    default: return D3DERR_NOTAVAILABLE;
    }
}

HRESULT Factory::GetDeviceCaps(UINT adapter, D3DDEVTYPE deviceType, D3DCAPS8* caps) {
    if (const HRESULT fault = InjectedFault(Operation::GetDeviceCaps); FAILED(fault)) {
        return fault;
    }
    if (adapter != D3DADAPTER_DEFAULT || !IsDeviceType(deviceType) || caps == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    *caps = caps_;
    // The stored record says HAL, so the type the caller asked about is written over it in the
    // caller's copy; caps_ itself stays unchanged.
    caps->DeviceType = deviceType;
    return D3D_OK;
}

HRESULT Factory::CreateDevice(UINT adapter, D3DDEVTYPE deviceType, HWND focusWindow, DWORD behaviorFlags,
                              D3DPRESENT_PARAMETERS* presentationParameters, IDirect3DDevice8** returnedDevice) {
    // Cleared before the fault check, so that a caller who ignores the result finds null after a
    // failure, injected or real.
    if (returnedDevice != nullptr) {
        *returnedDevice = nullptr;
    }
    // Only a device made is recorded: a trace begins with the back buffer it was made with.
    const DeviceCall call(Operation::CreateDevice);
    if (FAILED(call.Fault())) {
        return call.Fault();
    }
    if (adapter != D3DADAPTER_DEFAULT || presentationParameters == nullptr || returnedDevice == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    if (!IsDeviceType(deviceType)) {
        return D3DERR_INVALIDCALL;
    }
    Device* device = nullptr;
    const HRESULT result = Device::Create(*this, deviceType, focusWindow, behaviorFlags, *presentationParameters,
                                          &device);
    // Returning without call.Finish keeps the failed attempt out of the recording; the caller's
    // pointer is still null here.
    if (FAILED(result)) {
        return result;
    }
    *returnedDevice = device;
    // Read after Device::Create has returned, so values it may have written back are the ones
    // recorded.
    const D3DPRESENT_PARAMETERS& made = *presentationParameters;
    return call.Finish(result, {device->TracedId(), made.BackBufferWidth, made.BackBufferHeight,
                                static_cast<DWORD>(made.BackBufferFormat)});
}

}  // namespace zq::d3d8

extern "C" ZQ_D3D8_API IDirect3D8* WINAPI Direct3DCreate8(UINT sdkVersion) {
    using namespace zq::d3d8;
    // This function has no HRESULT to return, so an injected failure and a wrong SDK version both
    // come out as null.
    if (FAILED(InjectedFault(Operation::Direct3DCreate8)) || sdkVersion != D3D_SDK_VERSION) {
        return nullptr;
    }
    // Running out of memory becomes null too, because a C caller cannot catch a C++ exception. The
    // new object starts with one reference, which belongs to the caller.
    try {
        return new Factory(CurrentDeviceProfile());
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
