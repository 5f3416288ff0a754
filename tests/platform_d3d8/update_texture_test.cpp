// UpdateTexture: system-memory staging copies into default-pool textures.
#include "tests/platform_d3d8/device_fixture.h"

namespace zq::d3d8::testing {
namespace {

using UpdateTextureTest = DeviceTest;

// Writes a byte pattern that differs per level and per row into every level.
void FillLevels(IDirect3DTexture8* texture) {
    // The loop trusts the texture's own level count, so a texture made with a full chain is filled
    // down to its 1x1 level. The ASSERT macros return from this void helper alone: after a failure
    // here the calling test still runs on.
    for (UINT level = 0; level < texture->GetLevelCount(); ++level) {
        D3DSURFACE_DESC desc{};
        ASSERT_EQ(texture->GetLevelDesc(level, &desc), D3D_OK);
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(texture->LockRect(level, &locked, nullptr, 0), D3D_OK);
        auto* bytes = static_cast<BYTE*>(locked.pBits);
        // Size counts the whole level's bytes, so one flat loop fills rows of texels and rows of
        // DXT blocks alike without using the pitch.
        for (UINT i = 0; i < desc.Size; ++i) {
            // The cast keeps the low eight bits. Level 1 starts 37, 44, 51 where level 0 starts 0,
            // 7, 14, so a level copied to the wrong place shows.
            bytes[i] = static_cast<BYTE>(level * 37 + i * 7);
        }
        // A source with a locked level is refused by UpdateTexture, so the lock must be gone
        // before the copy.
        ASSERT_EQ(texture->UnlockRect(level), D3D_OK);
    }
}

// Returns a copy because the locked pointer is good only until UnlockRect. The checks are EXPECT,
// since ASSERT cannot be used in a function that returns a value.
std::vector<BYTE> LevelBytes(IDirect3DTexture8* texture, UINT level) {
    D3DSURFACE_DESC desc{};
    EXPECT_EQ(texture->GetLevelDesc(level, &desc), D3D_OK);
    D3DLOCKED_RECT locked{};
    EXPECT_EQ(texture->LockRect(level, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    const auto* bytes = static_cast<const BYTE*>(locked.pBits);
    std::vector<BYTE> copy(bytes, bytes + desc.Size);
    texture->UnlockRect(level);
    return copy;
}

TEST_F(UpdateTextureTest, CopiesEveryLevelOfTheSameFormatAndSize) {
    CreateDevice();
    for (const D3DFORMAT format : {D3DFMT_X8R8G8B8, D3DFMT_DXT1, D3DFMT_R8G8B8}) {
        // Zero levels asks for the full chain: 16x8, 8x4, 4x2, 2x1 and 1x1. For DXT1 the last
        // three are smaller than a 4x4 block and still take a whole one.
        IDirect3DTexture8* staging = MakeTexture(16, 8, 0, format, D3DPOOL_SYSTEMMEM);
        // A dynamic default-pool texture can be read back, so the copy can be seen.
        IDirect3DTexture8* target = MakeTexture(16, 8, 0, format, D3DPOOL_DEFAULT, D3DUSAGE_DYNAMIC);
        ASSERT_NE(staging, nullptr);
        ASSERT_NE(target, nullptr);
        FillLevels(staging);
        ASSERT_EQ(device_->UpdateTexture(staging, target), D3D_OK);
        for (UINT level = 0; level < target->GetLevelCount(); ++level) {
            EXPECT_EQ(LevelBytes(target, level), LevelBytes(staging, level)) << format << " level " << level;
        }
        staging->Release();
        target->Release();
    }
}

TEST_F(UpdateTextureTest, RefusesMismatchedPoolsFormatsSizesAndLocks) {
    CreateDevice();
    IDirect3DTexture8* staging = MakeTexture(16, 16, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM);
    IDirect3DTexture8* target = MakeTexture(16, 16, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT);
    IDirect3DTexture8* managed = MakeTexture(16, 16, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    IDirect3DTexture8* otherFormat = MakeTexture(16, 16, 0, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT);
    IDirect3DTexture8* otherSize = MakeTexture(8, 8, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT);
    IDirect3DTexture8* fewerLevels = MakeTexture(16, 16, 2, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM);
    // Each pair departs from the good pair, staging to target, in the one respect its name gives,
    // so a refusal can be put down to that.
    const struct {
        const char* name;
        IDirect3DTexture8* source;
        IDirect3DTexture8* destination;
    } cases[] = {
        {"null source", nullptr, target},
        {"null destination", staging, nullptr},
        {"source not in system memory", managed, target},
        {"destination not in the default pool", staging, managed},
        {"formats differ", staging, otherFormat},
        {"sizes differ", staging, otherSize},
        {"source has fewer levels", fewerLevels, target},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(device_->UpdateTexture(c.source, c.destination), D3DERR_INVALIDCALL) << c.name;
    }

    D3DLOCKED_RECT locked{};
    ASSERT_EQ(staging->LockRect(0, &locked, nullptr, 0), D3D_OK);
    EXPECT_EQ(device_->UpdateTexture(staging, target), D3DERR_INVALIDCALL) << "source locked";
    staging->UnlockRect(0);
    // The same pair succeeds once unlocked, which shows that the lock caused the refusal and that
    // the pair the cases vary is a good one.
    EXPECT_EQ(device_->UpdateTexture(staging, target), D3D_OK);

    for (IDirect3DTexture8* texture : {staging, target, managed, otherFormat, otherSize, fewerLevels}) {
        texture->Release();
    }
}

TEST_F(UpdateTextureTest, DestinationWithFewerLevelsTakesTheTopOnes) {
    CreateDevice();
    IDirect3DTexture8* staging = MakeTexture(8, 8, 0, D3DFMT_L8, D3DPOOL_SYSTEMMEM);
    // The source has four levels (8x8, 4x4, 2x2, 1x1) and the target the first two. Levels pair up
    // from the largest down, so the target's level 1 must hold the source's 4x4 level.
    IDirect3DTexture8* target = MakeTexture(8, 8, 2, D3DFMT_L8, D3DPOOL_DEFAULT, D3DUSAGE_DYNAMIC);
    FillLevels(staging);
    ASSERT_EQ(device_->UpdateTexture(staging, target), D3D_OK);
    EXPECT_EQ(LevelBytes(target, 1), LevelBytes(staging, 1));
    staging->Release();
    target->Release();
}

}  // namespace
}  // namespace zq::d3d8::testing
