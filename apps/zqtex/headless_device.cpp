/*
 * Puts a windowed Direct3D 8 device on a 16x16 host window whose frames are thrown away. Create
 * installs the device profile first, then makes the window, the Direct3D object and the device,
 * each needing the one before. A failure at any step leaves the members made so far for the
 * destructor to release. Create overwrites the members without releasing old ones, so it is meant
 * to run once per object.
 */
#include "apps/zqtex/headless_device.h"

#include "platform/d3d8/device_profile.h"
#include "platform/win32/host_window.h"

namespace {

void DropFrame(void*, const void*, int, int, int, uint32_t) {}

}  // namespace

// Releases in the reverse order of creation, since the device was made from direct3d_ on window_.
// The null checks let it clean up after a Create that stopped halfway.
HeadlessDevice::~HeadlessDevice() {
    if (device_ != nullptr) {
        device_->Release();
    }
    if (direct3d_ != nullptr) {
        direct3d_->Release();
    }
    if (window_ != nullptr) {
        DestroyHostWindow(window_);
    }
}

bool HeadlessDevice::Create(const DeviceLimits& limits, std::string* error) {
    zq::d3d8::DeviceProfile profile = zq::d3d8::DefaultDeviceProfile();
    // An empty list keeps the default profile's formats.
    if (!limits.formats.empty()) {
        profile.textureFormats = limits.formats;
    }
    profile.powerOfTwoOnly = limits.powerOfTwo;
    profile.squareOnly = limits.squareOnly;
    profile.mipmaps = !limits.noMipmaps;
    profile.maxTextureWidth = limits.maxSize;
    profile.maxTextureHeight = limits.maxSize;
    profile.maxTextureAspectRatio = limits.maxAspect;
    if (!zq::d3d8::SetDeviceProfile(profile)) {
        *error = "the device cannot offer the formats given with --formats";
        return false;
    }
    window_ = CreateHostWindow(16, 16, DropFrame, nullptr);
    direct3d_ = window_ != nullptr ? Direct3DCreate8(D3D_SDK_VERSION) : nullptr;
    if (direct3d_ == nullptr) {
        *error = "no Direct3D device is available";
        return false;
    }
    D3DPRESENT_PARAMETERS parameters = {};
    parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
    parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
    parameters.Windowed = TRUE;
    const HRESULT result = direct3d_->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window_,
                                                   D3DCREATE_SOFTWARE_VERTEXPROCESSING, &parameters, &device_);
    if (FAILED(result)) {
        // Keeps the destructor from releasing a pointer that a failed call may have left behind.
        device_ = nullptr;
        *error = "the device could not be created";
        return false;
    }
    return true;
}
