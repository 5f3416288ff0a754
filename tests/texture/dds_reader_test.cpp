/*
 * Checks how DecodedImage::ReadDds turns DDS bytes into linked records: the pixel format, the
 * lists of levels and faces, and the files it must refuse. The tests describe a header in
 * DdsFields, let MakeDds build a file with a chosen number of pixel bytes, and read it back. Pixel
 * pointers are compared with addresses inside the file's own vector, since the reader is expected
 * to refer to the caller's bytes instead of copying them. A file must therefore outlive the
 * records whose pixels are looked at.
 */
#include <gtest/gtest.h>

#include "tests/texture/case_name.h"

#include "tests/texture/image_bytes.h"
#include "texture/decoded_image.h"

namespace {

HRESULT Read(DecodedImage& image, const Bytes& bytes) {
    return image.ReadDds(bytes.data(), static_cast<UINT>(bytes.size()));
}

// Size and mip count keep their defaults, so a test that depends on them sets them on the result.
DdsFields Uncompressed(uint32_t flags, uint32_t bits, uint32_t green, uint32_t alpha) {
    DdsFields fields;
    fields.flags = flags;
    fields.fourCc = "";
    fields.bitCount = bits;
    fields.greenMask = green;
    fields.alphaMask = alpha;
    return fields;
}

TEST(DdsReader, Dxt1MipChainNeedsEveryLevelsBytes) {
    DdsFields fields;
    fields.width = 256;
    fields.height = 256;
    fields.mipCount = 9;
    // A DXT1 block is 8 bytes for 4x4 pixels, so the 256-pixel level has 64 x 64 blocks, or 32768
    // bytes. From 4x4 down a level still takes one whole block, hence the three 8s.
    const size_t chain = 32768 + 8192 + 2048 + 512 + 128 + 32 + 8 + 8 + 8;
    const Bytes file = MakeDds(fields, chain);
    DecodedImage image;
    ASSERT_EQ(Read(image, file), S_OK);
    UINT levels = 0;
    UINT expectedSide = 256;
    // The pixels follow the 4-byte magic and the 124-byte header.
    const BYTE* expectedPixels = file.data() + 128;
    for (const DecodedImage* level = &image; level != nullptr; level = level->NextLevel, ++levels) {
        EXPECT_EQ(level->Format, D3DFMT_DXT1);
        EXPECT_EQ(level->Rect.right, static_cast<LONG>(expectedSide));
        // The pitch spans a row of blocks, not of pixels: a side of 2 gives (2 + 3) / 4 = 1 block,
        // so 8 bytes.
        EXPECT_EQ(level->Pitch, (expectedSide + 3) / 4 * 8);
        EXPECT_EQ(level->Pixels, expectedPixels);
        EXPECT_FALSE(level->OwnsPixels);
        expectedPixels += static_cast<size_t>(level->Pitch) * ((expectedSide + 3) / 4);
        expectedSide = expectedSide > 1 ? expectedSide / 2 : 1;
    }
    EXPECT_EQ(levels, 9u);
    EXPECT_EQ(image.NextFace, nullptr);

    // One byte missing from the smallest level must fail the whole file, not just shorten the
    // chain.
    const Bytes oneShort(file.begin(), file.end() - 1);
    DecodedImage cut;
    EXPECT_EQ(Read(cut, oneShort), E_FAIL);
}

TEST(DdsReader, MipCountZeroGivesOneLevel) {
    DdsFields fields = Uncompressed(0x41, 32, 0xFF00, 0xFF000000);
    fields.width = 64;
    fields.height = 16;
    DecodedImage image;
    ASSERT_EQ(Read(image, MakeDds(fields, 64 * 16 * 4)), S_OK);
    EXPECT_EQ(image.Format, D3DFMT_A8R8G8B8);
    EXPECT_EQ(image.Pitch, 256u);
    EXPECT_EQ(image.NextLevel, nullptr);
}

TEST(DdsReader, CubeMapGivesSixFacesOfFullChains) {
    DdsFields fields;
    fields.fourCc = "DXT5";
    fields.width = 4;
    fields.height = 4;
    fields.mipCount = 3;
    fields.caps2 = 0xFE00;  // the cube bit and all six faces
    // The 4x4, 2x2 and 1x1 levels take one 16-byte DXT5 block apiece.
    const Bytes file = MakeDds(fields, 6 * 3 * 16);
    DecodedImage image;
    ASSERT_EQ(Read(image, file), S_OK);
    UINT faces = 0;
    for (const DecodedImage* face = &image; face != nullptr; face = face->NextFace, ++faces) {
        UINT levels = 0;
        for (const DecodedImage* level = face; level != nullptr; level = level->NextLevel, ++levels) {
            // A face's whole chain is stored before the next face: face 2, level 1 lies (2 * 3 +
            // 1) * 16 = 112 bytes into the pixel data.
            EXPECT_EQ(level->Pixels, file.data() + 128 + (faces * 3 + levels) * 16);
        }
        EXPECT_EQ(levels, 3u);
        EXPECT_EQ(face->Rect.right, 4);
    }
    EXPECT_EQ(faces, 6u);
}

struct FormatCase {
    const char* name;
    DdsFields fields;
    D3DFORMAT format;  // D3DFMT_UNKNOWN: refused
};

DdsFields Code(const char* fourCc) {
    DdsFields fields;
    fields.fourCc = fourCc;
    return fields;
}

class DdsFormat : public testing::TestWithParam<FormatCase> {};

TEST_P(DdsFormat, ComesFromTheCodeOrTheMasks) {
    DecodedImage image;
    // 64 bytes cover 4x4 pixels of 32 bits, the largest pixel among these cases.
    const HRESULT result = Read(image, MakeDds(GetParam().fields, 4 * 4 * 4));
    if (GetParam().format == D3DFMT_UNKNOWN) {
        EXPECT_EQ(result, E_FAIL);
        return;
    }
    ASSERT_EQ(result, S_OK);
    EXPECT_EQ(image.Format, GetParam().format);
}

// The green mask separates formats of equal bit count: 0x7E0 is six bits wide, 0x3E0 five and 0xF0
// four. Flag 0x40 marks RGB data and 0x1 an alpha mask. Adding 0x200 to a combination that is
// otherwise accepted as X8R8G8B8 must lead to refusal.
INSTANTIATE_TEST_SUITE_P(
    Formats, DdsFormat,
    testing::Values(FormatCase{"Dxt1", Code("DXT1"), D3DFMT_DXT1}, FormatCase{"Dxt2", Code("DXT2"), D3DFMT_DXT2},
                    FormatCase{"Dxt3", Code("DXT3"), D3DFMT_DXT3}, FormatCase{"Dxt4", Code("DXT4"), D3DFMT_DXT4},
                    FormatCase{"Dxt5", Code("DXT5"), D3DFMT_DXT5},
                    FormatCase{"Argb32", Uncompressed(0x41, 32, 0xFF00, 0xFF000000), D3DFMT_A8R8G8B8},
                    FormatCase{"Xrgb32", Uncompressed(0x40, 32, 0xFF00, 0), D3DFMT_X8R8G8B8},
                    FormatCase{"Rgb565", Uncompressed(0x40, 16, 0x7E0, 0), D3DFMT_R5G6B5},
                    FormatCase{"Xrgb1555", Uncompressed(0x40, 16, 0x3E0, 0), D3DFMT_X1R5G5B5},
                    FormatCase{"Argb1555", Uncompressed(0x41, 16, 0x3E0, 0x8000), D3DFMT_A1R5G5B5},
                    FormatCase{"Argb4444", Uncompressed(0x41, 16, 0xF0, 0xF000), D3DFMT_A4R4G4B4},
                    FormatCase{"AlphaMaskNotTheTopByte", Uncompressed(0x41, 32, 0xFF00, 0xFF), D3DFMT_UNKNOWN},
                    FormatCase{"TwentyFourBits", Uncompressed(0x40, 24, 0xFF00, 0), D3DFMT_UNKNOWN},
                    FormatCase{"FlagsNotComparedWhole", Uncompressed(0x40 | 0x200, 32, 0xFF00, 0), D3DFMT_UNKNOWN},
                    FormatCase{"OtherCode", Code("ATI2"), D3DFMT_UNKNOWN}),
    CaseName());

TEST(DdsReader, RefusesDamagedHeaders) {
    DdsFields partialCube;
    // The cube bit 0x200 with a single face bit, 0x400; a cube map needs all six.
    partialCube.caps2 = 0x0600;
    DdsFields zeroWidth;
    zeroWidth.width = 0;
    Bytes badMagic = MakeDds(DdsFields{}, 8);
    badMagic[3] = 'X';
    const Bytes good = MakeDds(DdsFields{}, 8);
    // One byte short of the 128 that the magic and the header take together.
    const Bytes shortHeader(good.begin(), good.begin() + 127);
    for (const Bytes& file : {MakeDds(partialCube, 8), MakeDds(zeroWidth, 8), badMagic, shortHeader}) {
        DecodedImage image;
        EXPECT_EQ(Read(image, file), E_FAIL);
    }
}

TEST(DdsReader, OneByOneDxt5LevelIsOneBlock) {
    DdsFields fields;
    fields.fourCc = "DXT5";
    fields.width = 1;
    fields.height = 1;
    DecodedImage image;
    ASSERT_EQ(Read(image, MakeDds(fields, 16)), S_OK);
    EXPECT_EQ(image.Pitch, 16u);
    DecodedImage cut;
    // The level cannot be smaller than a block, so 15 bytes are too few even for one pixel.
    EXPECT_EQ(Read(cut, MakeDds(fields, 15)), E_FAIL);
}

}  // namespace
