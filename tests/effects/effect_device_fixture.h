// A software device on a small host window, with the module's pictures registered and the
// virtual clock on, for tests that drive an effect and read back what it asked of the device:
// the calls in order (through the device's call recording), the objects it still holds, and
// the frames it presented.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "effects/module_random.h"
#include "platform/d3d8.h"
#include "platform/d3d8/call_recording.h"
#include "platform/d3d8/device_profile.h"
#include "platform/d3d8/fault_injection.h"
#include "platform/win32/host_window.h"
#include "resources/module_pictures.h"
#include "tests/platform_d3d8/device_fixture.h"

namespace effect_testing {

using zq::d3d8::RecordedCall;

using zq::d3d8::testing::PresentedFrame;

class EffectDeviceTest : public ::testing::Test {
protected:
    static constexpr int WindowWidth = 64;
    static constexpr int WindowHeight = 48;

    static void SetUpTestSuite() { pictures_ = RegisterModulePictures(nullptr); }
    static void TearDownTestSuite() {
        UnregisterModuleResources(pictures_);
        pictures_ = nullptr;
    }

    void SetUp() override {
        zq::d3d8::RestoreDefaultDeviceProfile();
        zq::d3d8::ClearAllFaults();
        UseVirtualClock(1);
        SetVirtualTime(0);
        ResetModuleRandom();
        window_ = CreateHostWindow(WindowWidth, WindowHeight, &zq::d3d8::testing::FrameCollector::Sink, &collector_);
        ASSERT_NE(window_, nullptr);
        direct3d_ = Direct3DCreate8(D3D_SDK_VERSION);
        ASSERT_NE(direct3d_, nullptr);
        D3DPRESENT_PARAMETERS parameters = zq::d3d8::testing::WindowedPresentParameters();
        ASSERT_EQ(direct3d_->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window_,
                                          D3DCREATE_SOFTWARE_VERTEXPROCESSING, &parameters, &device_),
                  D3D_OK);
        zq::d3d8::StartCallRecording();
    }

    void TearDown() override {
        zq::d3d8::StopCallRecording();
        zq::d3d8::ClearAllFaults();
        if (device_ != nullptr) {
            device_->Release();
        }
        if (direct3d_ != nullptr) {
            direct3d_->Release();
        }
        DestroyHostWindow(window_);
        UseVirtualClock(0);
    }

    // The calls made since the last ForgetCalls (or since SetUp).
    std::vector<RecordedCall> Calls() const { return zq::d3d8::RecordedCalls(); }
    void ForgetCalls() { zq::d3d8::StartCallRecording(); }

    std::vector<std::string> Operations() const {
        std::vector<std::string> names;
        for (const RecordedCall& call : Calls()) {
            names.push_back(call.operation);
        }
        return names;
    }

    std::vector<RecordedCall> CallsOf(const std::string& operation) const {
        std::vector<RecordedCall> found;
        for (const RecordedCall& call : Calls()) {
            if (call.operation == operation) {
                found.push_back(call);
            }
        }
        return found;
    }

    // Objects created (vertex buffers, textures, image surfaces) whose last reference has not
    // gone, over everything recorded since the last ForgetCalls.
    std::set<DWORD> ObjectsStillHeld() const {
        std::set<DWORD> held;
        for (const RecordedCall& call : Calls()) {
            const bool creates = call.operation == "CreateVertexBuffer" || call.operation == "CreateTexture" ||
                                 call.operation == "CreateImageSurface";
            if (creates && call.result == D3D_OK && !call.arguments.empty() && call.arguments[0] != 0) {
                held.insert(call.arguments[0]);
            } else if (call.operation == "Release" && !call.arguments.empty()) {
                held.erase(call.arguments[0]);
            }
        }
        return held;
    }

    static HMODULE pictures_;
    HWND window_ = nullptr;
    IDirect3D8* direct3d_ = nullptr;
    IDirect3DDevice8* device_ = nullptr;
    zq::d3d8::testing::FrameCollector collector_;
    std::vector<PresentedFrame>& frames_ = collector_.frames;  // in the order presented
};

inline HMODULE EffectDeviceTest::pictures_ = nullptr;

// A float argument of a recorded call.
inline float FloatArg(const RecordedCall& call, size_t index) {
    return zq::d3d8::FloatArgument(call.arguments.at(index));
}

}  // namespace effect_testing
