/*
 * Builds a windowed hardware device on the default adapter and resets it with parameters made the
 * same way. Both paths read the display mode afresh, so the back buffer follows the desktop's
 * current format. Creation undoes nothing when it fails; the caller hands both pointers to
 * ReleaseRenderDevice, which skips null ones.
 */
#include "host/render_device.h"

#include <cstring>

namespace {

// Every field zero but the desktop's format, a discarding swap and windowed mode: the back
// buffer then takes the window's client size, with no depth buffer.
D3DPRESENT_PARAMETERS WindowedPresentParameters(const D3DDISPLAYMODE& mode) {
    D3DPRESENT_PARAMETERS parameters;
    std::memset(&parameters, 0, sizeof parameters);
    parameters.BackBufferFormat = mode.Format;
    parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
    parameters.Windowed = TRUE;
    return parameters;
}

}  // namespace

HRESULT CreateRenderDevice(IDirect3D8** direct3d, IDirect3DDevice8** device, HWND window) {
    *direct3d = Direct3DCreate8(D3D_SDK_VERSION);
    if (*direct3d == nullptr) {
        return E_FAIL;
    }
    D3DDISPLAYMODE mode;
    // From here a failure leaves the factory in *direct3d and *device unwritten, so the caller
    // must start it as null.
    if (FAILED((*direct3d)->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode))) {
        return E_FAIL;
    }
    D3DPRESENT_PARAMETERS parameters = WindowedPresentParameters(mode);
    if (FAILED((*direct3d)->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                                         D3DCREATE_SOFTWARE_VERTEXPROCESSING, &parameters, device))) {
        return E_FAIL;
    }
    return S_OK;
}

HRESULT ResetRenderDevice(IDirect3D8* direct3d, IDirect3DDevice8* device) {
    D3DDISPLAYMODE mode;
    if (FAILED(direct3d->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode))) {
        return E_FAIL;
    }
    D3DPRESENT_PARAMETERS parameters = WindowedPresentParameters(mode);
    // Reset fails while default-pool resources are alive, so the running effect has to be released
    // first.
    if (FAILED(device->Reset(&parameters))) {
        return E_FAIL;
    }
    return S_OK;
}

void ReleaseRenderDevice(IDirect3D8** direct3d, IDirect3DDevice8** device) {
    if (*device != nullptr) {
        (*device)->Release();
        *device = nullptr;
    }
    if (*direct3d != nullptr) {
        (*direct3d)->Release();
        *direct3d = nullptr;
    }
}
