// A host window that keeps the frames presented to it, and a device on it, for the tests of the
// software device. Every test starts from the default profile with no fault armed.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/d3d8.h"
#include "platform/d3d8/call_recording.h"
#include "platform/d3d8/device_profile.h"
#include "platform/d3d8/fault_injection.h"
#include "platform/win32/host_window.h"

namespace zq::d3d8::testing {

struct PresentedFrame {
    int width = 0;
    int height = 0;
    uint32_t format = 0;
    std::vector<uint32_t> pixels;  // tightly packed rows

    uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + x]; }
};

class FrameCollector {
public:
    static void Sink(void* context, const void* pixels, int pitch, int width, int height, uint32_t format) {
        auto* self = static_cast<FrameCollector*>(context);
        PresentedFrame frame;
        frame.width = width;
        frame.height = height;
        frame.format = format;
        frame.pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
        for (int y = 0; y < height; ++y) {
            const auto* row = static_cast<const uint8_t*>(pixels) + static_cast<ptrdiff_t>(y) * pitch;
            std::memcpy(frame.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(width), row,
                        static_cast<size_t>(width) * 4);
        }
        self->frames.push_back(std::move(frame));
    }
    std::vector<PresentedFrame> frames;
};

// A windowed device with an X8R8G8B8 back buffer of the window's size.
inline D3DPRESENT_PARAMETERS WindowedPresentParameters() {
    D3DPRESENT_PARAMETERS parameters{};
    parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
    parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
    parameters.Windowed = TRUE;
    return parameters;
}

class DeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        RestoreDefaultDeviceProfile();
        ClearAllFaults();
        window_ = CreateHostWindow(64, 48, &FrameCollector::Sink, &collector_);
        ASSERT_NE(window_, nullptr);
    }

    void TearDown() override {
        if (device_ != nullptr) {
            device_->Release();
        }
        if (direct3d_ != nullptr) {
            direct3d_->Release();
        }
        DestroyHostWindow(window_);
        ClearAllFaults();
        RestoreDefaultDeviceProfile();
        SetDesktopSize(1024, 768);
        StopCallRecording();
    }

    static D3DPRESENT_PARAMETERS WindowedParameters() { return WindowedPresentParameters(); }

    // Makes direct3d_ and device_ on the test window; the test fails if either cannot be had.
    void CreateDevice(D3DPRESENT_PARAMETERS parameters = WindowedParameters()) {
        direct3d_ = Direct3DCreate8(D3D_SDK_VERSION);
        ASSERT_NE(direct3d_, nullptr);
        ASSERT_EQ(direct3d_->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window_,
                                          D3DCREATE_SOFTWARE_VERTEXPROCESSING, &parameters, &device_),
                  D3D_OK);
        ASSERT_NE(device_, nullptr);
    }

    IDirect3DTexture8* MakeTexture(UINT width, UINT height, UINT levels, D3DFORMAT format,
                                   D3DPOOL pool = D3DPOOL_MANAGED, DWORD usage = 0) {
        IDirect3DTexture8* texture = nullptr;
        EXPECT_EQ(device_->CreateTexture(width, height, levels, usage, format, pool, &texture), D3D_OK);
        return texture;
    }

    HWND window_ = nullptr;
    FrameCollector collector_;
    IDirect3D8* direct3d_ = nullptr;
    IDirect3DDevice8* device_ = nullptr;
};

// Counts the references of an object without changing them.
inline ULONG References(IUnknown* object) {
    object->AddRef();
    return object->Release();
}

}  // namespace zq::d3d8::testing
