// Pitches and level sizes of every storable format, as Direct3D lays them out.
#include "tests/platform_d3d8/device_fixture.h"

namespace zq::d3d8::testing {
namespace {

// A 10x6 texture has four levels: 10x6, 5x3, 2x1, 1x1. Pitches per level, by hand: rows of
// ordinary formats are padded to four bytes, YUV rows hold 2-pixel macro-pixels of 4 bytes, and
// DXT rows are rows of 4x4 blocks (8 bytes for DXT1, 16 for the others).
struct LayoutCase {
    // Also serves as the label of the case when a check fails.
    D3DFORMAT format;
    // Bytes from one row to the next at each level, padding included; for DXT formats a row is a
    // row of blocks.
    UINT pitches[4];
    // Stored rows per level: pixel rows for ordinary formats, block rows for DXT, where 6 pixel
    // rows need 2 block rows and 3 need 1. Pitch times this count gives the level's size.
    UINT blockRows[4];
};

// Level heights in pixels. These hold for the DXT formats too, whose descriptions report pixels
// although their memory is counted in block rows.
constexpr UINT PixelRows[4] = {6, 3, 1, 1};

// R8G8B8 at level 0 needs 10 * 3 = 30 bytes, padded to 32. UYVY at level 1 rounds 5 pixels up to 3
// macro-pixels, 12 bytes. DXT1 at level 0 rounds 10 pixels up to 3 blocks of 8 bytes, 24.
const LayoutCase LayoutCases[] = {
    {D3DFMT_A8R8G8B8, {40, 20, 8, 4}, {6, 3, 1, 1}}, {D3DFMT_X8R8G8B8, {40, 20, 8, 4}, {6, 3, 1, 1}},
    {D3DFMT_X8L8V8U8, {40, 20, 8, 4}, {6, 3, 1, 1}}, {D3DFMT_Q8W8V8U8, {40, 20, 8, 4}, {6, 3, 1, 1}},
    {D3DFMT_V16U16, {40, 20, 8, 4}, {6, 3, 1, 1}},   {D3DFMT_W11V11U10, {40, 20, 8, 4}, {6, 3, 1, 1}},
    {D3DFMT_R8G8B8, {32, 16, 8, 4}, {6, 3, 1, 1}},   {D3DFMT_R5G6B5, {20, 12, 4, 4}, {6, 3, 1, 1}},
    {D3DFMT_X1R5G5B5, {20, 12, 4, 4}, {6, 3, 1, 1}}, {D3DFMT_A1R5G5B5, {20, 12, 4, 4}, {6, 3, 1, 1}},
    {D3DFMT_A4R4G4B4, {20, 12, 4, 4}, {6, 3, 1, 1}}, {D3DFMT_X4R4G4B4, {20, 12, 4, 4}, {6, 3, 1, 1}},
    {D3DFMT_A8R3G3B2, {20, 12, 4, 4}, {6, 3, 1, 1}}, {D3DFMT_A8P8, {20, 12, 4, 4}, {6, 3, 1, 1}},
    {D3DFMT_A8L8, {20, 12, 4, 4}, {6, 3, 1, 1}},     {D3DFMT_V8U8, {20, 12, 4, 4}, {6, 3, 1, 1}},
    {D3DFMT_L6V5U5, {20, 12, 4, 4}, {6, 3, 1, 1}},   {D3DFMT_R3G3B2, {12, 8, 4, 4}, {6, 3, 1, 1}},
    {D3DFMT_A8, {12, 8, 4, 4}, {6, 3, 1, 1}},        {D3DFMT_P8, {12, 8, 4, 4}, {6, 3, 1, 1}},
    {D3DFMT_L8, {12, 8, 4, 4}, {6, 3, 1, 1}},        {D3DFMT_A4L4, {12, 8, 4, 4}, {6, 3, 1, 1}},
    {D3DFMT_UYVY, {20, 12, 4, 4}, {6, 3, 1, 1}},     {D3DFMT_YUY2, {20, 12, 4, 4}, {6, 3, 1, 1}},
    {D3DFMT_DXT1, {24, 16, 8, 8}, {2, 1, 1, 1}},     {D3DFMT_DXT2, {48, 32, 16, 16}, {2, 1, 1, 1}},
    {D3DFMT_DXT3, {48, 32, 16, 16}, {2, 1, 1, 1}},   {D3DFMT_DXT4, {48, 32, 16, 16}, {2, 1, 1, 1}},
    {D3DFMT_DXT5, {48, 32, 16, 16}, {2, 1, 1, 1}},
};

using TextureLayoutTest = DeviceTest;

TEST_F(TextureLayoutTest, EveryFormatHasItsPitchAndLevelSizes) {
    CreateDevice();
    // Ties the table to the list of storable formats: a format added there needs a row here.
    ASSERT_EQ(std::size(LayoutCases), StorableFormats().size());
    for (const LayoutCase& c : LayoutCases) {
        SCOPED_TRACE(::testing::Message() << "format " << c.format);
        IDirect3DTexture8* texture = MakeTexture(10, 6, 0, c.format, D3DPOOL_SYSTEMMEM);
        ASSERT_NE(texture, nullptr);
        ASSERT_EQ(texture->GetLevelCount(), 4u);
        // Each level halves the width and rounds down, so 5 becomes 2.
        const UINT widths[4] = {10, 5, 2, 1};
        for (UINT level = 0; level < 4; ++level) {
            D3DSURFACE_DESC desc{};
            ASSERT_EQ(texture->GetLevelDesc(level, &desc), D3D_OK);
            EXPECT_EQ(desc.Width, widths[level]);
            EXPECT_EQ(desc.Height, PixelRows[level]);
            EXPECT_EQ(desc.Format, c.format);
            EXPECT_EQ(desc.Pool, D3DPOOL_SYSTEMMEM);
            // For DXT5 at level 0 this is 48 * 2 = 96 bytes.
            EXPECT_EQ(desc.Size, c.pitches[level] * c.blockRows[level]) << "level " << level;
            D3DLOCKED_RECT locked{};
            ASSERT_EQ(texture->LockRect(level, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
            EXPECT_EQ(static_cast<UINT>(locked.Pitch), c.pitches[level]) << "level " << level;
            EXPECT_EQ(texture->UnlockRect(level), D3D_OK);
        }
        texture->Release();
    }
}

TEST_F(TextureLayoutTest, FullChainReachesOneByOne) {
    CreateDevice();
    // The longer side sets the count, and halving rounds down: 200, 100, 50, 25, 12, 6, 3, 1 makes
    // 8 levels for 3x200. In 256x64 the height reaches 1 two levels before the width and stays
    // there.
    const struct {
        UINT width, height, levels;
    } chains[] = {{1, 1, 1}, {256, 256, 9}, {256, 64, 9}, {3, 200, 8}, {300, 300, 9}};
    for (const auto& chain : chains) {
        IDirect3DTexture8* texture = MakeTexture(chain.width, chain.height, 0, D3DFMT_X8R8G8B8);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->GetLevelCount(), chain.levels) << chain.width << "x" << chain.height;
        D3DSURFACE_DESC last{};
        ASSERT_EQ(texture->GetLevelDesc(chain.levels - 1, &last), D3D_OK);
        EXPECT_EQ(last.Width, 1u);
        EXPECT_EQ(last.Height, 1u);
        D3DSURFACE_DESC beyond{};
        // Levels count from 0, so the level count itself is the first index past the end.
        EXPECT_EQ(texture->GetLevelDesc(chain.levels, &beyond), D3DERR_INVALIDCALL);
        texture->Release();
    }
    IDirect3DTexture8* texture = nullptr;
    // A 16x16 chain ends after 5 levels (16, 8, 4, 2, 1), so a sixth is refused and no texture is
    // returned.
    EXPECT_EQ(device_->CreateTexture(16, 16, 6, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &texture), D3DERR_INVALIDCALL);
    EXPECT_EQ(texture, nullptr);
}

TEST_F(TextureLayoutTest, ProfileRowAlignmentPadsUncompressedRowsOnly) {
    DeviceProfile profile = DefaultDeviceProfile();
    // Has to be set before CreateDevice, because the device keeps the profile it was made with.
    profile.rowAlignment = 64;
    ASSERT_TRUE(SetDeviceProfile(profile));
    CreateDevice();
    // At 10 pixels wide, R8G8B8 needs 30 bytes and L8 needs 10, and both are padded to 64. DXT1
    // keeps its 3 blocks of 8 bytes, 24, which the alignment leaves alone.
    const std::pair<D3DFORMAT, INT> cases[] = {{D3DFMT_R8G8B8, 64}, {D3DFMT_L8, 64}, {D3DFMT_DXT1, 24}};
    for (const auto& [format, pitch] : cases) {
        IDirect3DTexture8* texture = MakeTexture(10, 8, 1, format);
        ASSERT_NE(texture, nullptr);
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
        EXPECT_EQ(locked.Pitch, pitch) << format;
        texture->UnlockRect(0);
        texture->Release();
    }
    // Not every alignment is accepted: 3 makes SetDeviceProfile refuse the profile.
    profile.rowAlignment = 3;
    EXPECT_FALSE(SetDeviceProfile(profile));
}

TEST_F(TextureLayoutTest, ImageSurfacesUseTheSameLayout) {
    CreateDevice();
    IDirect3DSurface8* surface = nullptr;
    // The size is chosen off the block grid: 9x5 pixels take up 3x2 blocks, so both directions
    // have to round up.
    ASSERT_EQ(device_->CreateImageSurface(9, 5, D3DFMT_DXT5, &surface), D3D_OK);
    D3DSURFACE_DESC desc{};
    ASSERT_EQ(surface->GetDesc(&desc), D3D_OK);
    EXPECT_EQ(desc.Pool, D3DPOOL_SYSTEMMEM);
    EXPECT_EQ(desc.Size, 3u * 16u * 2u);  // 3 blocks across, 2 block rows
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(surface->LockRect(&locked, nullptr, 0), D3D_OK);
    EXPECT_EQ(locked.Pitch, 48);
    EXPECT_EQ(surface->UnlockRect(), D3D_OK);
    surface->Release();
    EXPECT_EQ(device_->CreateImageSurface(0, 5, D3DFMT_DXT5, &surface), D3DERR_INVALIDCALL);
    EXPECT_EQ(device_->CreateImageSurface(4, 4, D3DFMT_D16, &surface), D3DERR_INVALIDCALL);
    // The variable still held the released surface's address before the two refused calls, so null
    // here shows that a failed creation clears the output pointer.
    EXPECT_EQ(surface, nullptr);
}

}  // namespace
}  // namespace zq::d3d8::testing
