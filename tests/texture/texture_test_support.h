// A headless software device with chosen limits, and read-back of texture levels, for the tests
// of texture creation.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "apps/zqtex/headless_device.h"
#include "platform/d3d8.h"
#include "platform/d3d8/device_profile.h"
#include "platform/d3d8/fault_injection.h"

class TextureDeviceTest : public testing::Test {
protected:
    void TearDown() override {
        device_.reset();
        zq::d3d8::ClearAllFaults();
        zq::d3d8::RestoreDefaultDeviceProfile();
    }

    // A device with these limits; the default limits offer every format, mipmaps and no size rules.
    IDirect3DDevice8* MakeDevice(const DeviceLimits& limits = DeviceLimits{}) {
        device_ = std::make_unique<HeadlessDevice>();
        std::string error;
        EXPECT_TRUE(device_->Create(limits, &error)) << error;
        return device_->Device();
    }

    std::unique_ptr<HeadlessDevice> device_;
};

struct Level {
    UINT width = 0;
    UINT height = 0;
    D3DFORMAT format = D3DFMT_UNKNOWN;
    std::vector<uint32_t> pixels;  // 32-bit formats only, rows packed

    uint32_t At(UINT x, UINT y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// Level `level` of a texture of a 32-bit format, read through a lock.
inline Level ReadLevel(IDirect3DTexture8* texture, UINT level) {
    Level out;
    D3DSURFACE_DESC description = {};
    EXPECT_EQ(texture->GetLevelDesc(level, &description), D3D_OK);
    out.width = description.Width;
    out.height = description.Height;
    out.format = description.Format;
    D3DLOCKED_RECT locked = {};
    if (texture->LockRect(level, &locked, nullptr, D3DLOCK_READONLY) != D3D_OK) {
        ADD_FAILURE() << "level " << level << " cannot be locked";
        return out;
    }
    for (UINT y = 0; y < out.height; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(locked.pBits) +
                                                            static_cast<size_t>(y) * static_cast<size_t>(locked.Pitch));
        out.pixels.insert(out.pixels.end(), row, row + out.width);
    }
    texture->UnlockRect(level);
    return out;
}

// Every channel of two ARGB values within `tolerance`.
inline bool Near(uint32_t a, uint32_t b, int tolerance) {
    for (int shift = 0; shift < 32; shift += 8) {
        const int difference = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
        if (difference > tolerance || difference < -tolerance) {
            return false;
        }
    }
    return true;
}
