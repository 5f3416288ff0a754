// Device profiles: the formats CheckDeviceFormat accepts and the capabilities the device reports,
// and CreateTexture keeping to both.
#include <algorithm>

#include "tests/platform_d3d8/device_fixture.h"

namespace zq::d3d8::testing {
namespace {

using ProfileTest = DeviceTest;

// Asks whether a format can back a texture on the default adapter under an X8R8G8B8 desktop. The
// usage of 0 means a plain texture, so a test passes it only to ask about another use.
HRESULT CheckTextureFormat(IDirect3D8* direct3d, D3DFORMAT format, DWORD usage = 0) {
    return direct3d->CheckDeviceFormat(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, usage, D3DRTYPE_TEXTURE,
                                       format);
}

TEST_F(ProfileTest, DefaultProfileAcceptsEveryStorableFormat) {
    CreateDevice();
    // The count is pinned first, since the loop below would pass on a list that was empty or had
    // lost entries.
    ASSERT_EQ(StorableFormats().size(), 29u);
    for (const D3DFORMAT format : StorableFormats()) {
        EXPECT_EQ(CheckTextureFormat(direct3d_, format), D3D_OK) << format;
    }
    // Depth, index and unknown formats, and a colour format outside the list, are refused as
    // unavailable, not as bad calls.
    for (const D3DFORMAT format : {D3DFMT_D16, D3DFMT_INDEX16, D3DFMT_A2B10G10R10, D3DFMT_UNKNOWN}) {
        EXPECT_EQ(CheckTextureFormat(direct3d_, format), D3DERR_NOTAVAILABLE) << format;
    }
    // The answer depends on the usage as well as the format: A8R8G8B8 is accepted as a plain
    // texture but not as a render target.
    EXPECT_EQ(CheckTextureFormat(direct3d_, D3DFMT_A8R8G8B8, D3DUSAGE_RENDERTARGET), D3DERR_NOTAVAILABLE);
    EXPECT_EQ(direct3d_->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, 0, D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8),
              D3DERR_NOTAVAILABLE)
        << "only the desktop's format is an adapter format";
    // An adapter index with no adapter behind it is a bad call, so the result differs from that of
    // an unsupported format.
    EXPECT_EQ(direct3d_->CheckDeviceFormat(1, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8),
              D3DERR_INVALIDCALL);

    D3DCAPS8 caps{};
    ASSERT_EQ(device_->GetDeviceCaps(&caps), D3D_OK);
    // POW2 and SQUAREONLY are restrictions, so a clear bit means more freedom, while MIPMAP is an
    // ability and has to be set.
    EXPECT_EQ(caps.TextureCaps & (D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_SQUAREONLY), 0u);
    EXPECT_NE(caps.TextureCaps & D3DPTEXTURECAPS_MIPMAP, 0u);
    EXPECT_EQ(caps.MaxTextureWidth, 4096u);
    EXPECT_EQ(caps.MaxTextureHeight, 4096u);
    // Zero stands for no limit: with the default profile a 3x200 texture can still be made.
    EXPECT_EQ(caps.MaxTextureAspectRatio, 0u);
}

TEST_F(ProfileTest, ProfilesDecideFormatsAndCapabilities) {
    struct Case {
        const char* name;
        DeviceProfile profile;
        // TextureCaps bits that must all be set under this profile.
        DWORD capsSet;
        // TextureCaps bits of which none may be set.
        DWORD capsClear;
    };
    DeviceProfile few = DefaultDeviceProfile();
    few.textureFormats = {D3DFMT_A8R8G8B8, D3DFMT_R5G6B5};
    DeviceProfile old = DefaultDeviceProfile();
    old.powerOfTwoOnly = true;
    old.squareOnly = true;
    old.mipmaps = false;
    old.maxTextureWidth = 256;
    old.maxTextureHeight = 128;
    old.maxTextureAspectRatio = 2;
    const Case cases[] = {
        {"few formats", few, D3DPTEXTURECAPS_MIPMAP, D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_SQUAREONLY},
        {"old card", old, D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_SQUAREONLY, D3DPTEXTURECAPS_MIPMAP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The profile has to be in force before Direct3DCreate8, because a factory answers from
        // the profile it was made with.
        ASSERT_TRUE(SetDeviceProfile(c.profile));
        // Each case makes its own factory and releases it at the end of the pass. No device is
        // needed, since the factory reports both formats and capabilities.
        IDirect3D8* direct3d = Direct3DCreate8(D3D_SDK_VERSION);
        ASSERT_NE(direct3d, nullptr);
        for (const D3DFORMAT format : StorableFormats()) {
            // The expected answer comes from the profile's own list: "few formats" accepts 2 of
            // the 29 and refuses 27, while "old card" keeps the default list and accepts them all.
            const bool listed = std::find(c.profile.textureFormats.begin(), c.profile.textureFormats.end(), format) !=
                                c.profile.textureFormats.end();
            EXPECT_EQ(CheckTextureFormat(direct3d, format), listed ? D3D_OK : D3DERR_NOTAVAILABLE) << format;
        }
        D3DCAPS8 caps{};
        ASSERT_EQ(direct3d->GetDeviceCaps(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, &caps), D3D_OK);
        // Comparing with the whole mask requires every bit in it; a test for nonzero would pass
        // with only one of POW2 and SQUAREONLY set.
        EXPECT_EQ(caps.TextureCaps & c.capsSet, c.capsSet);
        EXPECT_EQ(caps.TextureCaps & c.capsClear, 0u);
        EXPECT_EQ(caps.MaxTextureWidth, c.profile.maxTextureWidth);
        EXPECT_EQ(caps.MaxTextureHeight, c.profile.maxTextureHeight);
        EXPECT_EQ(caps.MaxTextureAspectRatio, c.profile.maxTextureAspectRatio);
        direct3d->Release();
    }
}

TEST_F(ProfileTest, FactoriesKeepTheProfileTheyWereMadeWith) {
    DeviceProfile few = DefaultDeviceProfile();
    few.textureFormats = {D3DFMT_L8};
    ASSERT_TRUE(SetDeviceProfile(few));
    CreateDevice();
    // If the factory or device looked up the current profile on each call, A8R8G8B8 would be
    // accepted again from here on.
    RestoreDefaultDeviceProfile();
    EXPECT_EQ(CheckTextureFormat(direct3d_, D3DFMT_A8R8G8B8), D3DERR_NOTAVAILABLE);
    IDirect3DTexture8* texture = nullptr;
    // The same missing format gives NOTAVAILABLE when asked about but INVALIDCALL when a texture
    // is created with it.
    EXPECT_EQ(device_->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3DERR_INVALIDCALL);
    EXPECT_EQ(device_->CreateTexture(4, 4, 1, 0, D3DFMT_L8, D3DPOOL_MANAGED, &texture), D3D_OK);
    texture->Release();
}

TEST_F(ProfileTest, CreateTextureKeepsToTheProfilesSizeRules) {
    DeviceProfile profile = DefaultDeviceProfile();
    profile.powerOfTwoOnly = true;
    profile.maxTextureWidth = 256;
    profile.maxTextureHeight = 128;
    profile.maxTextureAspectRatio = 4;
    ASSERT_TRUE(SetDeviceProfile(profile));
    CreateDevice();
    // Zero levels asks for the full chain, whose length follows the longer side: 256 halves down
    // to 1 in 9 levels, 128 in 8. The limits are inclusive: 256x128 sits on both size limits and
    // 128x32 has an aspect of exactly 4.
    const struct {
        UINT width, height, levels;
        HRESULT expected;
        UINT levelCount;
    } cases[] = {
        {256, 128, 0, D3D_OK, 9},
        {128, 32, 0, D3D_OK, 8},
        {300, 64, 1, D3DERR_INVALIDCALL, 0},   // not a power of two
        {512, 128, 1, D3DERR_INVALIDCALL, 0},  // too wide
        {256, 256, 1, D3DERR_INVALIDCALL, 0},  // too high
        {256, 32, 1, D3DERR_INVALIDCALL, 0},   // aspect 8 above 4
        {0, 32, 1, D3DERR_INVALIDCALL, 0},
    };
    for (const auto& c : cases) {
        IDirect3DTexture8* texture = nullptr;
        EXPECT_EQ(device_->CreateTexture(c.width, c.height, c.levels, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture),
                  c.expected)
            << c.width << "x" << c.height;
        // The pointer starts as null, so the level count is read only when a texture was made; the
        // 0 in the refused rows is not compared.
        if (texture != nullptr) {
            EXPECT_EQ(texture->GetLevelCount(), c.levelCount);
            texture->Release();
        }
    }
}

TEST_F(ProfileTest, WithoutMipmapsAFullChainIsOneLevel) {
    DeviceProfile profile = DefaultDeviceProfile();
    profile.mipmaps = false;
    profile.squareOnly = true;
    ASSERT_TRUE(SetDeviceProfile(profile));
    CreateDevice();
    // With mipmaps a full chain for 64x64 would have 7 levels; without them the request is met
    // with a single one.
    IDirect3DTexture8* texture = MakeTexture(64, 64, 0, D3DFMT_X8R8G8B8);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetLevelCount(), 1u);
    texture->Release();
    // Only a level count of 0 adapts to the profile. An explicit 2 is refused, not cut down to 1.
    EXPECT_EQ(device_->CreateTexture(64, 64, 2, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &texture), D3DERR_INVALIDCALL);
    // One level is allowed, so the only rule broken here is squareOnly.
    EXPECT_EQ(device_->CreateTexture(64, 32, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &texture), D3DERR_INVALIDCALL);
}

TEST_F(ProfileTest, ProfilesThatCannotBeMetAreRefused) {
    DeviceProfile profile = DefaultDeviceProfile();
    // D24S8 is a depth format that textures here cannot store, so one such entry makes the whole
    // profile unacceptable.
    profile.textureFormats.push_back(D3DFMT_D24S8);
    EXPECT_FALSE(SetDeviceProfile(profile));
    profile = DefaultDeviceProfile();
    profile.maxTextureWidth = 0;
    EXPECT_FALSE(SetDeviceProfile(profile));
    // Checked after both refusals, so neither the extra format nor the zero width may have reached
    // the current profile.
    EXPECT_EQ(CurrentDeviceProfile().textureFormats, StorableFormats()) << "a refused profile changes nothing";
    EXPECT_EQ(CurrentDeviceProfile().maxTextureWidth, 4096u);
}

}  // namespace
}  // namespace zq::d3d8::testing
