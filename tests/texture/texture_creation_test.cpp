/*
 * Creates Direct3D 8 textures from image files held in memory and checks formats, level counts,
 * texels and failure results. Helpers build BMP, DDS, PNG and PPM bytes, the fixture passes them
 * to CreateTextureFromImageMemory, and the tests read the resulting levels back or query their
 * descriptions. Each test calls MakeDevice first, since the fixture's Create goes through the
 * device held in device_. The failure tests also arm faults that make a chosen device call fail.
 * Textures made successfully are released by the test that asked for them.
 */
#include <gtest/gtest.h>

#include <png.h>

#include <cstring>
#include <string>

#include "tests/texture/case_name.h"
#include "tests/texture/codec_writers.h"
#include "tests/texture/hostile_images.h"
#include "tests/texture/image_bytes.h"
#include "tests/texture/texture_test_support.h"
#include "texture/mip_generation.h"
#include "texture/texture_from_memory.h"

namespace {

// A bottom-up 8-bit bitmap of size x size whose index is (x + 3y) & 63; table entry i is
// (red 3i, green 2i, blue i). Entry 0 is black.
Bytes PalettisedBitmap(int32_t size) {
    DibFields fields;
    fields.width = size;
    fields.height = size;
    // The pixels use only indices 0 to 63, but the table is full length, so a test can also look
    // at an entry no pixel refers to.
    fields.tableEntries = 256;
    Bytes pixels;
    for (int32_t stored = 0; stored < size; ++stored) {
        // The file stores the bottom row first: with size 4, stored row 0 holds y = 3 and stored
        // row 3 holds y = 0.
        const int32_t y = size - 1 - stored;
        for (int32_t x = 0; x < size; ++x) {
            pixels.push_back(static_cast<uint8_t>((x + 3 * y) & 63));
        }
        // BMP rows are padded to a multiple of four bytes. Rounding the total length is enough
        // because the earlier rows are already aligned: with size 5 the length goes 5 to 8, then
        // 13 to 16. Sizes divisible by four gain no padding.
        pixels.resize((pixels.size() + 3) & ~size_t{3}, 0);
    }
    return MakeBmpFile(MakeDib(fields, pixels));
}

// Matches the bitmap's table entry as an opaque ARGB value. Channels wrap at 8 bits, which matters
// from index 86 on, where 3 * 86 = 258 becomes 2; the indices in use reach at most 189.
uint32_t PaletteColour(uint32_t index) {
    return 0xFF000000u | ((3 * index & 0xFF) << 16) | ((2 * index & 0xFF) << 8) | (index & 0xFF);
}

// The 2x2 box average of four ARGB values, per channel.
uint32_t Average(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const uint32_t sum = ((a >> shift) & 0xFF) + ((b >> shift) & 0xFF) + ((c >> shift) & 0xFF) +
                             ((d >> shift) & 0xFF);
        // Adding 2 before the division rounds to nearest with halves upward: 1, 2, 2, 1 sum to 6
        // and give 2. Four channels of 255 give 1022 / 4 = 255, so a result cannot spill into the
        // next channel.
        out |= ((sum + 2) / 4) << shift;
    }
    return out;
}

// Tests that also take parameters derive from this class, so they share the same device handling
// and Create helper.
class TextureCreation : public TextureDeviceTest {
protected:
    // Calls the overload that takes options. It dereferences device_, so MakeDevice must have
    // succeeded beforehand.
    HRESULT Create(const Bytes& file, const TextureLoadOptions& options, IDirect3DTexture8** texture) {
        return CreateTextureFromImageMemory(device_->Device(), file.data(), static_cast<UINT>(file.size()), options,
                                            texture);
    }
};

TEST_F(TextureCreation, PalettisedBitmapBecomesAFullChainOfXrgb) {
    ASSERT_NE(MakeDevice(), nullptr);
    const Bytes file = PalettisedBitmap(128);
    IDirect3DTexture8* texture = nullptr;
    // The overload without options is called here, so the full chain and the X8R8G8B8 format below
    // are what the defaults give. A side of 128 halves down to 1 in eight levels.
    ASSERT_EQ(CreateTextureFromImageMemory(device_->Device(), file.data(), static_cast<UINT>(file.size()), &texture),
              D3D_OK);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetLevelCount(), 8u);
    const Level top = ReadLevel(texture, 0);
    EXPECT_EQ(top.format, D3DFMT_X8R8G8B8);
    EXPECT_EQ(top.width, 128u);
    // Level 0 shows the bitmap the right way up: row 0 is the picture's top row.
    for (UINT y = 0; y < 128; y += 9) {
        // The steps of 7 and 9 sample the picture sparsely while still meeting many different
        // indices.
        for (UINT x = 0; x < 128; x += 7) {
            ASSERT_TRUE(Near(top.At(x, y) | 0xFF000000u, PaletteColour((x + 3 * y) & 63), 1)) << x << "," << y;
        }
    }
    // Each further level is the box average of the level above it.
    Level above = top;
    for (UINT level = 1; level < 8; ++level) {
        const Level current = ReadLevel(texture, level);
        // Stops before the loops below could read outside the level above, should the sizes not
        // halve.
        ASSERT_EQ(current.width, above.width / 2);
        for (UINT y = 0; y < current.height; ++y) {
            for (UINT x = 0; x < current.width; ++x) {
                // The inputs are the texels actually read back from the previous level, not ideal
                // values. Rounding error therefore does not build up down the chain, and a
                // tolerance of 1 is enough at each level.
                const uint32_t expected = Average(above.At(2 * x, 2 * y), above.At(2 * x + 1, 2 * y),
                                                  above.At(2 * x, 2 * y + 1), above.At(2 * x + 1, 2 * y + 1));
                ASSERT_TRUE(Near(current.At(x, y) | 0xFF000000u, expected | 0xFF000000u, 1))
                    << "level " << level << " at " << x << "," << y;
            }
        }
        above = current;
    }
    texture->Release();
}

TEST_F(TextureCreation, TranslucentPaletteEntryGivesArgb) {
    ASSERT_NE(MakeDevice(), nullptr);
    PngFields fields;
    fields.width = 4;
    fields.height = 4;
    fields.colourType = PNG_COLOR_TYPE_PALETTE;
    // Sixteen one-byte indices, all selecting entry 1, so the whole picture has that entry's
    // colour and alpha.
    fields.rows = Bytes(16, 1);
    fields.paletteRgb = {0, 0, 0, 200, 100, 50};
    // Entry 1 is (200, 100, 50) with alpha 128, which is 0x80C86432 as ARGB. An alpha below 255 is
    // what calls for A8R8G8B8 instead of X8R8G8B8.
    fields.paletteAlphas = {255, 128};
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(Create(EncodePng(fields), TextureLoadOptions{}, &texture), D3D_OK);
    const Level top = ReadLevel(texture, 0);
    EXPECT_EQ(top.format, D3DFMT_A8R8G8B8);
    EXPECT_TRUE(Near(top.At(0, 0), 0x80C86432u, 1));
    texture->Release();
}

struct KeyCase {
    const char* name;
    D3DCOLOR key;
    D3DFORMAT format;
    uint32_t texel0;  // what palette entry 0 (black) becomes
    uint32_t texel1;  // what palette entry 1 becomes
};

// Uses WithParamInterface because TextureCreation already derives from testing::Test;
// TestWithParam would bring in that base a second time.
class PaletteColourKey : public TextureCreation, public testing::WithParamInterface<KeyCase> {};

TEST_P(PaletteColourKey, KeysEntriesIncludingTheirAlpha) {
    ASSERT_NE(MakeDevice(), nullptr);
    TextureLoadOptions options;
    options.ColorKey = GetParam().key;
    // Only level 0 is examined, so no further levels are requested.
    options.MipLevels = 1;
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(Create(PalettisedBitmap(8), options, &texture), D3D_OK);
    const Level top = ReadLevel(texture, 0);
    EXPECT_EQ(top.format, GetParam().format);
    // An X8 texel's top byte means nothing.
    const uint32_t opaque = top.format == D3DFMT_X8R8G8B8 ? 0xFF000000u : 0;
    // In the top row the index equals x, so texels 0 and 1 show palette entries 0 and 1 directly.
    EXPECT_TRUE(Near(top.At(0, 0) | opaque, GetParam().texel0, 1));
    EXPECT_TRUE(Near(top.At(1, 0) | opaque, GetParam().texel1, 1));
    texture->Release();
}

// Entry 1 is red 3, green 2, blue 1, that is 0xFF030201. The second key equals it in all four
// channels; the third differs only in alpha, so both texels stay opaque and no alpha channel is
// added.
INSTANTIATE_TEST_SUITE_P(Keys, PaletteColourKey,
                         testing::Values(
                             // Keyed entries turn transparent black, so the texture keeps an alpha channel for them.
                             KeyCase{"OpaqueBlack", 0xFF000000u, D3DFMT_A8R8G8B8, 0x00000000u, PaletteColour(1)},
                             KeyCase{"OpaqueEntryOne", 0xFF030201u, D3DFMT_A8R8G8B8, 0xFF000000u, 0x00000000u},
                             // With alpha 0 the key matches no entry of a decoded palette, whose entries are opaque.
                             KeyCase{"EntryOneWithAlphaZero", 0x00030201u, D3DFMT_X8R8G8B8, 0xFF000000u,
                                     PaletteColour(1)}),
                         CaseName());

TEST_F(TextureCreation, ColourKeyOnPixelsClearsMatchingTexels) {
    ASSERT_NE(MakeDevice(), nullptr);
    TextureLoadOptions options;
    // The key is (16, 32, 48) in hexadecimal, the first pixel exactly. The second pixel differs by
    // one in blue and must survive, so the match has no tolerance.
    options.ColorKey = 0xFF102030u;
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(Create(FromString("P3 2 1 255 16 32 48 16 32 49"), options, &texture), D3D_OK);
    const Level top = ReadLevel(texture, 0);
    EXPECT_EQ(top.format, D3DFMT_A8R8G8B8);  // the key asks for alpha
    EXPECT_EQ(top.At(0, 0), 0u);
    EXPECT_TRUE(Near(top.At(1, 0), 0xFF102031u, 1));
    texture->Release();
}

struct DefaultFormatCase {
    const char* name;
    Bytes file;
    // Zero stands for no colour key in this table.
    D3DCOLOR key;
    D3DFORMAT format;
};

// Sixteen bytes are enough for a 2x2 picture at the depths used: 32 bits needs two rows of 8
// bytes, 24 bits two rows of 6 padded to 8, and 16 bits only 8 bytes in total. The uniform 0x11
// fill makes every 24-bit pixel 0x111111.
Bytes BitmapOfDepth(uint16_t bits) {
    DibFields fields;
    fields.width = 2;
    fields.height = 2;
    fields.bits = bits;
    return MakeBmpFile(MakeDib(fields, Bytes(16, 0x11)));
}

Bytes GreyPng() {
    PngFields fields;
    fields.width = 2;
    fields.height = 2;
    // One byte per pixel, two rows of two. The first grey value, 1, is the one the GreyKeyed case
    // names.
    fields.rows = {1, 2, 3, 4};
    return EncodePng(fields);
}

class DefaultFormat : public TextureCreation, public testing::WithParamInterface<DefaultFormatCase> {};

TEST_P(DefaultFormat, FollowsTheImageAndTheKey) {
    ASSERT_NE(MakeDevice(), nullptr);
    // No format is requested, so the description shows what the loader picks from the file and the
    // key.
    TextureLoadOptions options;
    options.ColorKey = GetParam().key;
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(Create(GetParam().file, options, &texture), D3D_OK);
    D3DSURFACE_DESC description = {};
    ASSERT_EQ(texture->GetLevelDesc(0, &description), D3D_OK);
    EXPECT_EQ(description.Format, GetParam().format);
    texture->Release();
}

// A key moves each format to its relative with alpha, whether or not a pixel matches. The 16-bit
// and 32-bit cases key on black, yet their 0x11-filled pixels contain none. Grey behaves the same
// way, going from L8 to A8L8.
INSTANTIATE_TEST_SUITE_P(
    Images, DefaultFormat,
    testing::Values(DefaultFormatCase{"Rgb24", BitmapOfDepth(24), 0, D3DFMT_X8R8G8B8},
                    DefaultFormatCase{"Rgb24Keyed", BitmapOfDepth(24), 0xFF111111u, D3DFMT_A8R8G8B8},
                    DefaultFormatCase{"Xrgb1555", BitmapOfDepth(16), 0, D3DFMT_X1R5G5B5},
                    DefaultFormatCase{"Xrgb1555Keyed", BitmapOfDepth(16), 0xFF000000u, D3DFMT_A1R5G5B5},
                    DefaultFormatCase{"Xrgb32Keyed", BitmapOfDepth(32), 0xFF000000u, D3DFMT_A8R8G8B8},
                    DefaultFormatCase{"Grey", GreyPng(), 0, D3DFMT_L8},
                    DefaultFormatCase{"GreyKeyed", GreyPng(), 0xFF010101u, D3DFMT_A8L8}),
    CaseName());

TEST_F(TextureCreation, PaletteOutKeepsAPalettisedTextureAndReceivesTheKeyedPalette) {
    ASSERT_NE(MakeDevice(), nullptr);
    PaletteEntry palette[PaletteSize];
    // The fill pattern differs from the values expected below, so an entry that was not written
    // would fail its check.
    std::memset(palette, 0x5A, sizeof(palette));
    TextureLoadOptions options;
    // Asking for the palette keeps the texture at D3DFMT_P8. The same bitmap and key without
    // PaletteOut give A8R8G8B8, as the colour key table above shows.
    options.PaletteOut = palette;
    options.ColorKey = 0xFF000000u;
    options.MipLevels = 1;
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(Create(PalettisedBitmap(8), options, &texture), D3D_OK);
    D3DSURFACE_DESC description = {};
    texture->GetLevelDesc(0, &description);
    EXPECT_EQ(description.Format, D3DFMT_P8);
    EXPECT_EQ(palette[0].Alpha, 0);  // black, keyed
    EXPECT_EQ(palette[2].Red, 6);
    EXPECT_EQ(palette[2].Alpha, 0xFF);
    // The last entry proves that the whole table is handed over: 3 * 255 = 765 wraps to 253 in a
    // byte.
    EXPECT_EQ(palette[255].Red, static_cast<BYTE>(3 * 255));
    texture->Release();
}

// A size x size A8R8G8B8 DDS with `levels` levels; every texel of level k is 0xFF000000 | k * 0x111111.
Bytes DdsWithLevels(uint32_t size, uint32_t levels) {
    DdsFields fields;
    fields.width = size;
    fields.height = size;
    fields.mipCount = levels;
    fields.flags = 0x41;
    fields.fourCc = "";
    fields.bitCount = 32;
    fields.alphaMask = 0xFF000000u;
    Bytes file = MakeDds(fields, 0);
    // Writes the levels from largest to smallest, halving the side and stopping at 1. For size 8
    // with 4 levels that is 64 + 16 + 4 + 1 = 85 texels, or 340 bytes.
    for (uint32_t level = 0, side = size; level<levels; ++level, side = side> 1 ? side / 2 : 1) {
        for (uint32_t i = 0; i < side * side; ++i) {
            // The product stays below the alpha byte up to level 15, where it is 0xFFFFFF.
            PutLe32(file, 0xFF000000u | (level * 0x111111u));
        }
    }
    return file;
}

TEST_F(TextureCreation, DdsLevelsFillTheirLevelsAndTheRestAreGenerated) {
    ASSERT_NE(MakeDevice(), nullptr);
    ImageInfo info = {};
    TextureLoadOptions options;
    options.ImageInfoOut = &info;
    IDirect3DTexture8* texture = nullptr;
    // An 8x8 texture has four levels (8, 4, 2, 1), and the file supplies only the first two.
    // ImageInfoOut reports the file's count, while GetLevelCount reports the texture's.
    ASSERT_EQ(Create(DdsWithLevels(8, 2), options, &texture), D3D_OK);
    EXPECT_EQ(info.MipLevels, 2u);
    ASSERT_EQ(texture->GetLevelCount(), 4u);
    EXPECT_EQ(ReadLevel(texture, 0).At(3, 3), 0xFF000000u);
    EXPECT_EQ(ReadLevel(texture, 1).At(1, 2), 0xFF111111u);
    // Levels 2 and 3 come from level 1, the last the file supplies.
    EXPECT_EQ(ReadLevel(texture, 2).At(1, 1), 0xFF111111u);
    // The file's levels differ in colour so that the source shows: a level generated from level 0
    // would read 0xFF000000 here.
    EXPECT_EQ(ReadLevel(texture, 3).At(0, 0), 0xFF111111u);
    texture->Release();
}

TEST_F(TextureCreation, DdsLevelsBeyondTheTexturesAreIgnored) {
    ASSERT_NE(MakeDevice(), nullptr);
    TextureLoadOptions options;
    // Fewer levels than the file's four, so the file's last two have nowhere to go and creation
    // still succeeds.
    options.MipLevels = 2;
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(Create(DdsWithLevels(8, 4), options, &texture), D3D_OK);
    ASSERT_EQ(texture->GetLevelCount(), 2u);
    EXPECT_EQ(ReadLevel(texture, 1).At(0, 0), 0xFF111111u);
    texture->Release();
}

// The picture resampled straight from the decoded image with `filter`, as a level of `side`.
Level Resampled(IDirect3DDevice8* device, const Bytes& file, UINT side, DWORD filter) {
    // Builds the reference by decoding the file and loading it into a one-level texture, without
    // the mip chain code. The checks are EXPECT because the fatal ASSERT macros cannot be used in
    // a function that returns a value.
    DecodedImage image;
    EXPECT_EQ(DecodeImage(&image, file.data(), static_cast<UINT>(file.size()), nullptr), D3D_OK);
    IDirect3DTexture8* texture = nullptr;
    EXPECT_EQ(device->CreateTexture(side, side, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
    IDirect3DSurface8* surface = nullptr;
    texture->GetSurfaceLevel(0, &surface);
    EXPECT_EQ(LoadSurfaceFromMemory(surface, nullptr, nullptr, image.Pixels, image.Format, image.Pitch, image.Palette,
                                    &image.Rect, filter, 0),
              D3D_OK);
    // GetSurfaceLevel returned its own reference, which must be given back separately from the
    // texture's.
    surface->Release();
    Level level = ReadLevel(texture, 0);
    texture->Release();
    return level;
}

struct MipMethodCase {
    const char* name;
    // Applies when the image is loaded into level 0; mipFilter applies to the levels below it.
    DWORD filter;
    DWORD mipFilter;
};

class MipMethod : public TextureCreation, public testing::WithParamInterface<MipMethodCase> {};

TEST_P(MipMethod, LinearAndTriangleLevelsComeStraightFromTheImage) {
    // With these filters no level is made from the one above it, so each equals a direct
    // resampling of the image to its size.
    IDirect3DDevice8* device = MakeDevice();
    ASSERT_NE(device, nullptr);
    const Bytes file = PalettisedBitmap(16);
    TextureLoadOptions options;
    options.Filter = GetParam().filter;
    options.MipFilter = GetParam().mipFilter;
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(Create(file, options, &texture), D3D_OK);
    // A 16x16 image gives sides 16, 8, 4, 2 and 1.
    ASSERT_EQ(texture->GetLevelCount(), 5u);
    for (UINT level = 1; level < 5; ++level) {
        const Level made = ReadLevel(texture, level);
        // The shift gives the side of the level, so level 3 is compared with the image resampled
        // to 2x2. Level 0 is left out because it is made with the other filter.
        const Level expected = Resampled(device, file, 16u >> level, GetParam().mipFilter);
        for (size_t i = 0; i < made.pixels.size(); ++i) {
            // Compares colour exactly and masks the top byte, which carries no meaning in
            // X8R8G8B8.
            ASSERT_EQ(made.pixels[i] & 0xFFFFFF, expected.pixels[i] & 0xFFFFFF) << "level " << level << " texel " << i;
        }
    }
    texture->Release();
}

INSTANTIATE_TEST_SUITE_P(Filters, MipMethod,
                         testing::Values(MipMethodCase{"NoneThenTriangle", ImageFilter::None, ImageFilter::Triangle},
                                         MipMethodCase{"TriangleThenLinear", ImageFilter::Triangle,
                                                       ImageFilter::Linear}),
                         CaseName());

TEST_F(TextureCreation, DefaultFilterResizesTheImageWithTheDitheredTriangleFilter) {
    IDirect3DDevice8* device = MakeDevice();
    ASSERT_NE(device, nullptr);
    const Bytes file = PalettisedBitmap(16);
    // Filter keeps its default here; only the size is changed, to half the image's side, so that a
    // filter has to run.
    TextureLoadOptions options;
    options.Width = 8;
    options.Height = 8;
    options.MipLevels = 1;
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(Create(file, options, &texture), D3D_OK);
    const Level made = ReadLevel(texture, 0);
    const Level triangle = Resampled(device, file, 8, ImageFilter::Triangle | ImageFilter::Dither);
    const Level point = Resampled(device, file, 8, ImageFilter::Point);
    // Guards the loop below, which indexes both pixel lists with the same counter.
    ASSERT_EQ(made.pixels.size(), triangle.pixels.size());
    for (size_t i = 0; i < made.pixels.size(); ++i) {
        ASSERT_EQ(made.pixels[i] & 0xFFFFFF, triangle.pixels[i] & 0xFFFFFF) << i;
    }
    EXPECT_NE(made.pixels, point.pixels);  // the fixture tells the filters apart
    texture->Release();
}

// The limits of the options reach the decoder: a picture beyond them makes no texture, and
// a picture at the widest side the defaults allow is filtered down to the device's size.
TEST_F(TextureCreation, ImageLimitsOfTheOptionsBoundTheDecodedPicture) {
    ASSERT_NE(MakeDevice(), nullptr);
    TextureLoadOptions options;
    // One pixel fewer than the 256 of the 16x16 bitmap, so the picture is refused by the narrowest
    // margin.
    options.Limits.MaxPixels = 16 * 16 - 1;
    IDirect3DTexture8* texture = nullptr;
    EXPECT_EQ(Create(PalettisedBitmap(16), options, &texture), E_UNRECOGNISED_IMAGE);
    EXPECT_EQ(texture, nullptr);

    // Fresh options drop the pixel limit set above, so the next picture is judged by the defaults.
    options = TextureLoadOptions{};
    options.MipLevels = 1;
    // The picture is 65536 wide and 1 high. The width comes down to the device's 4096, a factor of
    // 16, while the height is already 1 and stays there.
    ASSERT_EQ(Create(EndingRunLengthBitmap(65536, 1, true), options, &texture), D3D_OK);
    D3DSURFACE_DESC description = {};
    ASSERT_EQ(texture->GetLevelDesc(0, &description), D3D_OK);
    EXPECT_EQ(description.Width, 4096u);  // the device's widest
    EXPECT_EQ(description.Height, 1u);
    texture->Release();
    // One pixel wider than the widest accepted picture, which puts the default limit at exactly
    // 65536.
    EXPECT_EQ(Create(EndingRunLengthBitmap(65537, 1, true), options, &texture), E_UNRECOGNISED_IMAGE);
}

TEST_F(TextureCreation, DefaultPoolTextureIsMadeInThatPool) {
    // Its pixels arrive through a system-memory staging texture and UpdateTexture; the failure
    // table below shows that both are used.
    ASSERT_NE(MakeDevice(), nullptr);
    TextureLoadOptions options;
    options.Pool = D3DPOOL_DEFAULT;
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(Create(PalettisedBitmap(16), options, &texture), D3D_OK);
    D3DSURFACE_DESC description = {};
    ASSERT_EQ(texture->GetLevelDesc(0, &description), D3D_OK);
    EXPECT_EQ(description.Pool, D3DPOOL_DEFAULT);
    // The full chain must exist in the default pool too, with the same five levels a managed 16x16
    // texture has.
    EXPECT_EQ(texture->GetLevelCount(), 5u);
    texture->Release();
}

struct FailureCase {
    const char* name;
    const char* operation;  // the device call made to fail, or null
    // Counts from 1, so a later call of the same operation can fail after earlier ones have
    // succeeded.
    unsigned nthCall;
    HRESULT injected;
    D3DPOOL pool;
    HRESULT result;
};

class CreationFailure : public TextureCreation, public testing::WithParamInterface<FailureCase> {};

TEST_P(CreationFailure, PassesTheResultOnAndLeavesTheOutputAlone) {
    ASSERT_NE(MakeDevice(), nullptr);
    const FailureCase& c = GetParam();
    // The fault is armed only after the device exists and just before the creation it is meant to
    // hit.
    ASSERT_TRUE(zq::d3d8::ArmFault(c.operation, c.nthCall, c.injected));
    ImageInfo info = {};
    TextureLoadOptions options;
    options.Pool = c.pool;
    options.ImageInfoOut = &info;
    // A marker address that is only compared, never dereferenced or released. Starting from null
    // could not tell an untouched output from one that was cleared.
    auto* untouched = reinterpret_cast<IDirect3DTexture8*>(0x1234);
    IDirect3DTexture8* texture = untouched;
    EXPECT_EQ(Create(PalettisedBitmap(16), options, &texture), c.result);
    EXPECT_EQ(texture, untouched);
    EXPECT_EQ(info.Width, 16u);  // written as soon as decoding succeeded
}

// The pool decides which calls occur. A second CreateTexture is armed only with D3DPOOL_DEFAULT,
// where a staging texture is made besides the final one, and so is UpdateTexture. In each row the
// expected result equals the injected one, so errors are passed on without translation.
INSTANTIATE_TEST_SUITE_P(
    DeviceCalls, CreationFailure,
    testing::Values(
        FailureCase{"CreateTexture", "CreateTexture", 1, D3DERR_OUTOFVIDEOMEMORY, D3DPOOL_MANAGED,
                    D3DERR_OUTOFVIDEOMEMORY},
        FailureCase{"StagingTexture", "CreateTexture", 2, E_OUTOFMEMORY, D3DPOOL_DEFAULT, E_OUTOFMEMORY},
        FailureCase{"FirstSurface", "GetSurfaceLevel", 1, D3DERR_INVALIDCALL, D3DPOOL_MANAGED, D3DERR_INVALIDCALL},
        FailureCase{"MipSurface", "GetSurfaceLevel", 3, D3DERR_DRIVERINTERNALERROR, D3DPOOL_MANAGED,
                    D3DERR_DRIVERINTERNALERROR},
        FailureCase{"Lock", "LockRect", 1, D3DERR_INVALIDCALL, D3DPOOL_MANAGED, D3DERR_INVALIDCALL},
        FailureCase{"UpdateTexture", "UpdateTexture", 1, D3DERR_DEVICELOST, D3DPOOL_DEFAULT, D3DERR_DEVICELOST}),
    CaseName());

// A level left locked could never be drawn from: a failed UnlockRect anywhere (a level written,
// a generated level's source, the staging copy) fails the creation with its result and lets go
// of every texture made, which the device's reference count shows.
TEST_F(TextureCreation, AFailedUnlockAnywhereFailsAndReleasesWhatWasMade) {
    IDirect3DDevice8* device = MakeDevice();
    ASSERT_NE(device, nullptr);
    const Bytes file = PalettisedBitmap(16);  // 5 levels: 1 written, 4 generated
    for (const D3DPOOL pool : {D3DPOOL_MANAGED, D3DPOOL_DEFAULT}) {
        TextureLoadOptions options;
        options.Pool = pool;
        unsigned failed = 0;
        // Fails the first unlock, then the second, and so on, until a creation finishes without
        // reaching the chosen call. The bound of 64 only keeps the loop finite.
        for (unsigned n = 1; n <= 64; ++n) {
            SCOPED_TRACE("pool " + std::to_string(pool) + ", UnlockRect #" + std::to_string(n));
            device->AddRef();
            // Release returns the count that remains, so an AddRef and Release pair reads the
            // device's reference count without changing it.
            const ULONG references = device->Release();
            ASSERT_TRUE(zq::d3d8::ArmFault("UnlockRect", n, D3DERR_INVALIDCALL));
            auto* untouched = reinterpret_cast<IDirect3DTexture8*>(0x1234);
            IDirect3DTexture8* texture = untouched;
            const HRESULT result = Create(file, options, &texture);
            // Asked before ClearFault, so the answer does not depend on what clearing does to the
            // count.
            const bool reached = zq::d3d8::InjectedFailures("UnlockRect") > 0;
            zq::d3d8::ClearFault("UnlockRect");
            // The creation made fewer than n unlocks, which means each of them has had its turn at
            // failing. This run must therefore succeed, and its texture is real and has to be
            // released.
            if (!reached) {
                ASSERT_EQ(result, D3D_OK);
                texture->Release();
                break;
            }
            ++failed;
            EXPECT_EQ(result, D3DERR_INVALIDCALL);
            EXPECT_EQ(texture, untouched);
            device->AddRef();
            // Textures hold a reference to their device, so one left over from the failed creation
            // would raise the count above the value read before it.
            EXPECT_EQ(device->Release(), references) << "a texture of the failed creation is still held";
        }
        // Five levels written plus four source levels read make nine. The check is a minimum
        // because the default pool may need further unlocks for its staging copy.
        EXPECT_GE(failed, 9u) << "each level's unlock and each generated level's source unlock";
    }
}

TEST_F(TextureCreation, RefusesMissingArgumentsAndUnknownBytes) {
    IDirect3DDevice8* device = MakeDevice();
    ASSERT_NE(device, nullptr);
    const Bytes file = PalettisedBitmap(4);
    // Valid arguments whose bytes match no image format, which must give the image error and not
    // D3DERR_INVALIDCALL.
    const Bytes noise(64, 0x77);
    IDirect3DTexture8* texture = nullptr;
    const auto size = static_cast<UINT>(file.size());
    EXPECT_EQ(CreateTextureFromImageMemory(nullptr, file.data(), size, &texture), D3DERR_INVALIDCALL);
    EXPECT_EQ(CreateTextureFromImageMemory(device, nullptr, size, &texture), D3DERR_INVALIDCALL);
    EXPECT_EQ(CreateTextureFromImageMemory(device, file.data(), 0, &texture), D3DERR_INVALIDCALL);
    EXPECT_EQ(CreateTextureFromImageMemory(device, file.data(), size, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(CreateTextureFromImageMemory(device, noise.data(), static_cast<UINT>(noise.size()), &texture),
              E_UNRECOGNISED_IMAGE);
    TextureLoadOptions badUsage;
    // The file and the other arguments are good, so the refusal can only come from the usage.
    badUsage.Usage = D3DUSAGE_DYNAMIC;
    EXPECT_EQ(CreateTextureFromImageMemory(device, file.data(), size, badUsage, &texture), D3DERR_INVALIDCALL);
    EXPECT_EQ(texture, nullptr);
}

TEST_F(TextureCreation, RefusalOutTellsWhyTheBytesWereNotDecoded) {
    IDirect3DDevice8* device = MakeDevice();
    ASSERT_NE(device, nullptr);
    Bytes cut = PalettisedBitmap(4);
    // The bitmap ends with its pixel data, so dropping three bytes leaves the headers and palette
    // whole and shortens only the last row.
    cut.resize(cut.size() - 3);
    ImageRefusal refusal;
    TextureLoadOptions options;
    options.RefusalOut = &refusal;
    IDirect3DTexture8* texture = nullptr;
    EXPECT_EQ(CreateTextureFromImageMemory(device, cut.data(), static_cast<UINT>(cut.size()), options, &texture),
              E_UNRECOGNISED_IMAGE);
    EXPECT_EQ(texture, nullptr);
    EXPECT_EQ(refusal.Container, ImageContainer::Bmp);
    EXPECT_EQ(refusal.Class, RefusalClass::CutShort);
    // At is the offset where the data ran out, here the shortened length, and Needed is the length
    // that would have been enough, three bytes more.
    EXPECT_EQ(refusal.At, cut.size());
    EXPECT_EQ(refusal.Needed, cut.size() + 3);
    // A decoded image leaves the record as it was.
    const Bytes whole = PalettisedBitmap(4);
    // The same options are used again, so RefusalOut still points at the record while this image
    // decodes.
    ASSERT_EQ(CreateTextureFromImageMemory(device, whole.data(), static_cast<UINT>(whole.size()), options, &texture),
              D3D_OK);
    texture->Release();
    EXPECT_EQ(refusal.Class, RefusalClass::CutShort);
}

TEST_F(TextureCreation, NoUsableFormatIsNotAvailable) {
    DeviceLimits limits;
    // The device offers only a bump-map format, which cannot stand in for a colour picture. The
    // file itself is good, so the error must concern the format and not the image.
    limits.formats = {D3DFMT_V8U8};
    ASSERT_NE(MakeDevice(limits), nullptr);
    IDirect3DTexture8* texture = nullptr;
    EXPECT_EQ(Create(PalettisedBitmap(4), TextureLoadOptions{}, &texture), D3DERR_NOTAVAILABLE);
    EXPECT_EQ(texture, nullptr);
}

TEST_F(TextureCreation, MipGenerationChecksItsSourceLevel) {
    IDirect3DDevice8* device = MakeDevice();
    ASSERT_NE(device, nullptr);
    IDirect3DTexture8* texture = nullptr;
    // Four levels have indices 0 to 3, so a source level of 4 is the first one out of range, while
    // 3 is valid but leaves nothing to generate.
    ASSERT_EQ(device->CreateTexture(8, 8, 4, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
    EXPECT_EQ(GenerateMipLevels(nullptr, nullptr, 0, ImageFilter::Box), D3DERR_INVALIDCALL);
    EXPECT_EQ(GenerateMipLevels(texture, nullptr, 4, ImageFilter::Box), D3DERR_INVALIDCALL);
    EXPECT_EQ(GenerateMipLevels(texture, nullptr, 3, ImageFilter::Box), D3D_OK);  // nothing below the last
    texture->Release();
}

}  // namespace
