/*
 * Turns pictures stored as module resources into textures on a test device and checks format,
 * size, level count, orientation and failure results. The module is registered before a suite's
 * first test and unregistered after its last; the tests reach it through the shared static handle
 * or by file name. Each test makes its own device, so limits set in one do not carry over.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "resources/module_pictures.h"
#include "resources/resource_ids.h"
#include "tests/texture/texture_test_support.h"
#include "texture/bitmap_resource.h"
#include "texture/texture_from_memory.h"

namespace {

// The derived parameterised fixtures inherit these static hooks, so the register and unregister
// pair runs again for each suite and module_ holds the handle of the suite now running.
class PictureTextures : public TextureDeviceTest {
protected:
    static void SetUpTestSuite() { module_ = RegisterModulePictures(nullptr); }
    static void TearDownTestSuite() { UnregisterModuleResources(module_); }

    static HMODULE module_;
};

HMODULE PictureTextures::module_ = nullptr;

struct PictureCase {
    uint16_t id;
    bool powerOfTwoDevice;
    // Expected width and height of level 0, after any rounding up to a power of two.
    UINT side;
    UINT levels;
};

class BitmapPictureTexture : public PictureTextures, public testing::WithParamInterface<PictureCase> {};

TEST_P(BitmapPictureTexture, HasTheExpectedFormatSizeAndLevels) {
    const PictureCase& c = GetParam();
    DeviceLimits limits;
    limits.powerOfTwo = c.powerOfTwoDevice;
    IDirect3DDevice8* device = MakeDevice(limits);
    ASSERT_NE(device, nullptr);
    // As the effects call it: the module found by its file name, the bitmap by number.
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(CreateTextureFromBitmapResource(device, GetModuleHandleA("zq_visual.dll"), MAKEINTRESOURCEA(c.id),
                                              &texture),
              D3D_OK);
    D3DSURFACE_DESC description = {};
    ASSERT_EQ(texture->GetLevelDesc(0, &description), D3D_OK);
    EXPECT_EQ(description.Format, D3DFMT_X8R8G8B8);
    EXPECT_EQ(description.Width, c.side);
    EXPECT_EQ(description.Height, c.side);
    EXPECT_EQ(texture->GetLevelCount(), c.levels);
    texture->Release();
}

// A power-of-two side gets a full chain: 128 halves down to 1 in 8 levels. A side of 300 stays 300
// with one level, but a power-of-two device raises it to 512 and 10 levels; likewise 48 becomes 64
// with 7.
INSTANTIATE_TEST_SUITE_P(
    Pictures, BitmapPictureTexture,
    testing::Values(PictureCase{IDB_PARTICLE_BRIGHT, false, 128, 8}, PictureCase{IDB_PARTICLE_DIM, false, 128, 8},
                    PictureCase{IDB_CURTAIN_NEBULA, false, 300, 1}, PictureCase{IDB_CURTAIN_NEBULA, true, 512, 10},
                    PictureCase{IDB_CURTAIN_AURORA, false, 300, 1}, PictureCase{IDB_AFTERIMAGE_EMBLEM, false, 48, 1},
                    PictureCase{IDB_AFTERIMAGE_EMBLEM, true, 64, 7}),
    [](const testing::TestParamInfo<PictureCase>& p) {
        // Two ids occur twice, so the suffix is needed to keep the test names unique.
        return "Bitmap" + std::to_string(p.param.id) + (p.param.powerOfTwoDevice ? "OnAPowerOfTwoDevice" : "");
    });

TEST_F(PictureTextures, TargaPictureBecomesAnArgbTexture) {
    IDirect3DDevice8* device = MakeDevice();
    ASSERT_NE(device, nullptr);
    HRSRC resource = FindResourceA(module_, MAKEINTRESOURCEA(IDT_AFTERIMAGE_FLOWER), ZQ_TGA_RESOURCE_TYPE);
    ASSERT_NE(resource, nullptr);
    const void* data = LockResource(LoadResource(module_, resource));
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(CreateTextureFromImageMemory(device, data, SizeofResource(module_, resource), &texture), D3D_OK);
    const Level top = ReadLevel(texture, 0);
    EXPECT_EQ(top.format, D3DFMT_A8R8G8B8);
    EXPECT_EQ(top.width, 500u);
    EXPECT_EQ(texture->GetLevelCount(), 1u);
    // The shift leaves just the alpha byte: the corner must be transparent and the centre opaque,
    // which shows that alpha comes from the picture.
    EXPECT_EQ(top.At(0, 0) >> 24, 0u);
    EXPECT_EQ(top.At(250, 250) >> 24, 255u);
    texture->Release();
}

class PictureOrientation : public PictureTextures, public testing::WithParamInterface<uint16_t> {};

TEST_P(PictureOrientation, LevelZeroShowsTheBitmapTheRightWayUp) {
    IDirect3DDevice8* device = MakeDevice();
    ASSERT_NE(device, nullptr);
    ResourceBlock block;
    ASSERT_EQ(LoadBitmapResource(&block, module_, MAKEINTRESOURCEA(GetParam())), S_OK);
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(CreateTextureFromBitmapResource(device, module_, MAKEINTRESOURCEA(GetParam()), &texture), D3D_OK);
    const Level top = ReadLevel(texture, 0);
    texture->Release();

    // The stored rows run bottom-up: the last stored row is the picture's top row.
    DecodedImage image;
    // The image may point into the block's bytes; declared after the block, it is destroyed first.
    ASSERT_EQ(DecodeImage(&image, block.Data, block.Size, nullptr), D3D_OK);
    const auto* header = static_cast<const uint8_t*>(block.Data);
    const UINT width = top.width;
    const UINT height = top.height;
    // Texel and source pixel share coordinates, which holds only while the texture keeps the
    // bitmap's own size.
    for (UINT y = 0; y < height; ++y) {
        for (UINT x = 0; x < width; ++x) {
            const PaletteEntry& e = image.Palette[image.Pixels[static_cast<size_t>(y) * image.Pitch + x]];
            const uint32_t expected = 0xFF000000u | (uint32_t{e.Red} << 16) | (uint32_t{e.Green} << 8) | e.Blue;
            // The texture format has no alpha, so that byte is forced to 0xFF before comparing.
            ASSERT_TRUE(Near(top.At(x, y) | 0xFF000000u, expected, 1)) << x << "," << y;
        }
    }
    // And the decoded top row is the file's last stored row (uncompressed bitmaps only).
    if (header[16] == 0) {
        const size_t tableBytes = 4 * 256;
        // Stored rows are padded to 4 bytes: a width of 5 would take 8, while 300 stays 300.
        const size_t storedRow = (width + 3) & ~3u;
        const uint8_t* lastStored = header + 40 + tableBytes + (height - 1) * storedRow;
        EXPECT_EQ(std::memcmp(image.Pixels, lastStored, width), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Bitmaps, PictureOrientation, testing::Values(IDB_PARTICLE_BRIGHT, IDB_CURTAIN_AURORA),
                         [](const testing::TestParamInfo<uint16_t>& p) { return "Bitmap" + std::to_string(p.param); });

TEST_F(PictureTextures, MissingBitmapFailsWithThePlatformsErrorAndNoTexture) {
    IDirect3DDevice8* device = MakeDevice();
    ASSERT_NE(device, nullptr);
    // A marker that is never dereferenced; a failed call that wrote null or anything else would
    // show.
    auto* untouched = reinterpret_cast<IDirect3DTexture8*>(0x4321);
    IDirect3DTexture8* texture = untouched;
    // A Win32 error code wrapped as an HRESULT: 1814 (0x716) becomes 0x80070716.
    const HRESULT notFound = static_cast<HRESULT>(0x80070000u | ERROR_RESOURCE_NAME_NOT_FOUND);
    EXPECT_EQ(CreateTextureFromBitmapResource(device, module_, MAKEINTRESOURCEA(4242), &texture), notFound);
    EXPECT_EQ(texture, untouched);
    // The Targa picture is not a bitmap.
    EXPECT_LT(CreateTextureFromBitmapResource(device, module_, MAKEINTRESOURCEA(IDT_AFTERIMAGE_FLOWER), &texture), 0);
    EXPECT_EQ(texture, untouched);
}

// A failed second load must not leave the first bitmap's pointer and size behind.
TEST_F(PictureTextures, LoadingAgainEmptiesTheBlockFirst) {
    ResourceBlock block;
    ASSERT_EQ(LoadBitmapResource(&block, module_, MAKEINTRESOURCEA(IDB_PARTICLE_DIM)), S_OK);
    EXPECT_NE(block.Data, nullptr);
    EXPECT_NE(block.Handle, nullptr);
    EXPECT_GT(block.Size, 0u);
    EXPECT_LT(LoadBitmapResource(&block, module_, MAKEINTRESOURCEA(4242)), 0);
    EXPECT_EQ(block.Data, nullptr);
    EXPECT_EQ(block.Handle, nullptr);
    EXPECT_EQ(block.Size, 0u);
}

}  // namespace
