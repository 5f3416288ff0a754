/*
 * Compares the built-in picture table with the picture files it should hold, then checks that the
 * entries decode to the expected images. Find gets an entry from the table and DecodeEntry turns
 * it into pixels, so most tests need no registered module. The last test registers the pictures
 * and reaches two of them through the Win32 resource calls, expecting the same sizes and addresses
 * as in the table.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "resources/module_pictures.h"
#include "resources/resource_ids.h"
#include "tests/texture/image_bytes.h"
#include "texture/decoded_image.h"

namespace {

Bytes ReadPictureFile(const char* name) { return ReadFile(std::string(ZQ_PICTURE_DIR) + "/" + name); }

// Searches by number alone and returns the first hit, so a number shared by two types would hide
// the later entry. An absent number gives null.
const ModuleResourceEntry* Find(uint16_t id) {
    for (uint32_t i = 0; i < ModulePictureCount(); ++i) {
        if (ModulePictureTable()[i].id == id) {
            return &ModulePictureTable()[i];
        }
    }
    return nullptr;
}

uint32_t Le32(const uint8_t* p) {
    // The lowest byte comes first: 44, 1, 0, 0 gives 44 + 256 = 300. The top byte is widened to
    // unsigned before its shift, because 128 or more shifted by 24 would not fit a signed int.
    return static_cast<uint32_t>(p[0] | (p[1] << 8) | (p[2] << 16)) | (static_cast<uint32_t>(p[3]) << 24);
}

// The expected header values of one bitmap, next to the file it was taken from.
struct Picture {
    uint16_t id;
    const char* file;
    int32_t width;
    int32_t height;
    uint16_t bits;
    uint32_t compression;
    // In a bitmap header, 0 here means the full palette for the bit depth, so 0 and 256 describe
    // the same palette size at 8 bits.
    uint32_t coloursListed;
};

class ModuleBitmap : public testing::TestWithParam<Picture> {};

TEST_P(ModuleBitmap, IsTheFileWithoutItsHeaderAndHasTheDescribedForm) {
    const Picture& p = GetParam();
    const ModuleResourceEntry* entry = Find(p.id);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->typeName, nullptr);
    EXPECT_EQ(entry->typeId, 2);  // RT_BITMAP
    EXPECT_EQ(entry->language, 1031);
    const Bytes file = ReadPictureFile(p.file);
    // Without this check a short file would make the subtraction below wrap round.
    ASSERT_GT(file.size(), 14u);
    // A .bmp file starts with a 14-byte file header that a bitmap resource does not carry, so the
    // entry must equal the file from byte 14 on.
    ASSERT_EQ(entry->size, file.size() - 14);
    EXPECT_EQ(std::memcmp(entry->data, file.data() + 14, entry->size), 0);

    const auto* header = static_cast<const uint8_t*>(entry->data);
    // 40 is the size of the standard info header. The offsets below follow its layout: width at 4,
    // height at 8, bit depth at 14, compression at 16 and colours used at 32.
    EXPECT_EQ(Le32(header), 40u);
    EXPECT_EQ(static_cast<int32_t>(Le32(header + 4)), p.width);
    EXPECT_EQ(static_cast<int32_t>(Le32(header + 8)), p.height);  // positive: stored bottom-up
    // Reading the low byte of this 16-bit field is enough for depths of 4 and 8.
    EXPECT_EQ(header[14], p.bits);
    EXPECT_EQ(Le32(header + 16), p.compression);
    EXPECT_EQ(Le32(header + 32), p.coloursListed);

    DecodedImage image;
    ImageInfo info = {};
    ASSERT_EQ(DecodeImage(&image, entry->data, entry->size, &info), D3D_OK);
    // This holds for the 4-bit picture too, so decoding must widen its pixels to one index per
    // byte.
    EXPECT_EQ(info.Format, D3DFMT_P8);
    EXPECT_EQ(info.Width, static_cast<UINT>(p.width));
    EXPECT_EQ(info.Height, static_cast<UINT>(p.height));
}

// The fifth value is the compression: 0 for plain rows, 1 for 8-bit run-length coding. Keeping one
// compressed and one 4-bit picture in the list covers those decoder paths.
INSTANTIATE_TEST_SUITE_P(Bitmaps, ModuleBitmap,
                         testing::Values(Picture{IDB_PARTICLE_BRIGHT, "bitmap_1001.bmp", 128, 128, 8, 0, 256},
                                         Picture{IDB_PARTICLE_DIM, "bitmap_1002.bmp", 128, 128, 8, 0, 0},
                                         Picture{IDB_CURTAIN_NEBULA, "bitmap_1003.bmp", 300, 300, 8, 0, 0},
                                         Picture{IDB_CURTAIN_AURORA, "bitmap_1005.bmp", 300, 300, 8, 1, 256},
                                         Picture{IDB_AFTERIMAGE_EMBLEM, "bitmap_1009.bmp", 48, 48, 4, 0, 0}),
                         [](const testing::TestParamInfo<Picture>& p) {
                             // GoogleTest needs suffixes that are unique and made of letters,
                             // digits or underscores, which the number provides.
                             return "Bitmap" + std::to_string(p.param.id);
                         });

// Returns its argument on success and null for a missing entry or a failed decode, so callers can
// cover both with one check.
DecodedImage* DecodeEntry(uint16_t id, DecodedImage* image) {
    const ModuleResourceEntry* entry = Find(id);
    if (entry == nullptr || FAILED(DecodeImage(image, entry->data, entry->size, nullptr))) {
        return nullptr;
    }
    return image;
}

TEST(ModulePictures, TargaIsTheWholeFileRunLengthArgbFromTheBottomLeft) {
    const ModuleResourceEntry* entry = Find(IDT_AFTERIMAGE_FLOWER);
    ASSERT_NE(entry, nullptr);
    ASSERT_NE(entry->typeName, nullptr);
    EXPECT_STREQ(entry->typeName, "TGA");
    const Bytes file = ReadPictureFile("tga_1007.tga");
    // The whole file is compared here, since a Targa resource loses no header, unlike the bitmaps.
    ASSERT_EQ(entry->size, file.size());
    EXPECT_EQ(std::memcmp(entry->data, file.data(), file.size()), 0);
    const auto* header = static_cast<const uint8_t*>(entry->data);
    EXPECT_EQ(header[2], 10);         // run-length true colour
    EXPECT_EQ(header[16], 32);        // bits per pixel
    EXPECT_EQ(header[17] & 0x0F, 8);  // alpha bits
    EXPECT_EQ(header[17] & 0x30, 0);  // origin bottom left

    DecodedImage image;
    ASSERT_NE(DecodeEntry(IDT_AFTERIMAGE_FLOWER, &image), nullptr);
    EXPECT_EQ(image.Format, D3DFMT_A8R8G8B8);
    EXPECT_EQ(image.Rect.right, 500);
    EXPECT_EQ(image.Rect.bottom, 500);
    // 500 pixels of 4 bytes give 2000, so the rows have no padding and the loop below can treat
    // the image as one run of pixels.
    EXPECT_EQ(image.Pitch, 2000u);
    EXPECT_TRUE(image.OwnsPixels);
    // A real alpha channel: clear corners, an opaque heart, and soft edges between.
    bool clear = false, opaque = false, partial = false;
    for (size_t i = 0; i < 500u * 500u; ++i) {
        // A8R8G8B8 lies in memory as blue, green, red, alpha, which puts alpha at byte 3 of a
        // pixel.
        const BYTE alpha = image.Pixels[4 * i + 3];
        clear |= alpha == 0;
        opaque |= alpha == 255;
        // The margins keep values that are nearly clear or nearly opaque from passing as soft
        // edges.
        partial |= alpha > 16 && alpha < 240;
    }
    EXPECT_TRUE(clear && opaque && partial);
    EXPECT_EQ(image.Pixels[3], 0);                           // top-left corner
    // Row 250 and column 250 give 500000 + 1000 + 3 = 501003.
    EXPECT_EQ(image.Pixels[250 * 2000 + 250 * 4 + 3], 255);  // centre
}

TEST(ModulePictures, EmblemUsesSixteenColoursAndOpaqueWhiteBeyond) {
    DecodedImage image;
    ASSERT_NE(DecodeEntry(IDB_AFTERIMAGE_EMBLEM, &image), nullptr);
    for (UINT y = 0; y < 48; ++y) {
        for (UINT x = 0; x < 48; ++x) {
            // A 4-bit source can name 16 colours, so a higher index would mean the two pixels in a
            // byte were not split properly.
            ASSERT_LT(image.Pixels[y * image.Pitch + x], 16) << x << "," << y;
        }
    }
    // The palette has PaletteSize entries whatever the source depth, and those the file does not
    // supply must be opaque white.
    for (UINT i = 16; i < PaletteSize; ++i) {
        const PaletteEntry& e = image.Palette[i];
        ASSERT_TRUE(e.Red == 255 && e.Green == 255 && e.Blue == 255 && e.Alpha == 255) << i;
    }
}

// Brightness of a palettised pixel: the sum of its palette entry's colour channels.
int Brightness(const DecodedImage& image, UINT x, UINT y) {
    const PaletteEntry& e = image.Palette[image.Pixels[y * image.Pitch + x]];
    return e.Red + e.Green + e.Blue;
}

TEST(ModulePictures, ParticleSpritesGlowFromABrightCentreToBlackEdges) {
    DecodedImage bright;
    DecodedImage dim;
    ASSERT_NE(DecodeEntry(IDB_PARTICLE_BRIGHT, &bright), nullptr);
    ASSERT_NE(DecodeEntry(IDB_PARTICLE_DIM, &dim), nullptr);
    for (const DecodedImage* sprite : {&bright, &dim}) {
        EXPECT_EQ(Brightness(*sprite, 0, 0), 0);
        // The middle of the right edge, which shows that the glow has faded out before the border
        // and not just in the corner.
        EXPECT_EQ(Brightness(*sprite, 127, 64), 0);
        // The centre is compared with a point about halfway to the bottom edge, which must be
        // darker but not yet black.
        EXPECT_GT(Brightness(*sprite, 64, 64), Brightness(*sprite, 64, 96));
        EXPECT_GT(Brightness(*sprite, 64, 96), 0);
    }
    EXPECT_GT(Brightness(bright, 64, 64), Brightness(dim, 64, 64));
}

TEST(ModulePictures, RegisteredUnderTheModulesFileName) {
    const HMODULE module = RegisterModulePictures(nullptr);
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(GetModuleHandleA("zq_visual.dll"), module);
    const ModuleResourceEntry* aurora = Find(IDB_CURTAIN_AURORA);
    const ModuleResourceEntry* flower = Find(IDT_AFTERIMAGE_FLOWER);
    ASSERT_TRUE(aurora != nullptr && flower != nullptr);
    HRSRC bitmap = FindResourceA(module, MAKEINTRESOURCEA(IDB_CURTAIN_AURORA), MAKEINTRESOURCEA(2));
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(SizeofResource(module, bitmap), aurora->size);
    // Equal addresses show that registering hands out the table's own data, not a copy.
    EXPECT_EQ(LockResource(LoadResource(module, bitmap)), aurora->data);
    HRSRC targa = FindResourceA(module, MAKEINTRESOURCEA(IDT_AFTERIMAGE_FLOWER), "TGA");
    ASSERT_NE(targa, nullptr);
    EXPECT_EQ(SizeofResource(module, targa), flower->size);
    // The registration is process-wide, so leaving it would keep the name taken for later tests in
    // the same run.
    UnregisterModuleResources(module);
}

}  // namespace
