/*
 * Exercises DecodeImage, which has to find out a file's container from its bytes, on small
 * pictures built in memory. Parameterised suites put them through a plain decode, through
 * truncation at each shorter length and through damage to single bytes; the last two share one
 * case record. Separate tests look at what a refused file leaves in the record and the info. A
 * reader's failure surfaces as E_UNRECOGNISED_IMAGE, the same result as for bytes that match no
 * container.
 */
#include <gtest/gtest.h>

#include "tests/texture/case_name.h"

#include <cstring>
#include <png.h>

#include "tests/texture/codec_writers.h"
#include "tests/texture/image_bytes.h"
#include "texture/decoded_image.h"

namespace {

Bytes SmallDib() {
    DibFields fields;
    fields.width = 3;
    fields.height = 2;
    fields.tableEntries = 256;
    // Rows are padded to four bytes, so each holds three pixel indices and a zero.
    return MakeDib(fields, {1, 2, 3, 0, 4, 5, 6, 0});
}

Bytes SmallRleDib() {
    DibFields fields;
    fields.width = 3;
    fields.height = 2;
    fields.compression = 1;
    fields.tableEntries = 256;
    // Read in pairs: 3 1 is three pixels of index 1 and 0 0 ends the row. Then 0 3 announces three
    // literal pixels, 4 5 6, with a zero to keep the length even, and 0 1 ends the bitmap.
    return MakeDib(fields, {3, 1, 0, 0, 0, 3, 4, 5, 6, 0, 0, 1});
}

Bytes SmallTga() {
    TgaFields fields;
    fields.imageType = 10;
    fields.width = 2;
    fields.height = 2;
    fields.depth = 32;
    fields.descriptor = 8;
    // Type 10 is run-length true colour. 0x81 repeats the next four-byte pixel twice, and 0x01
    // introduces two literal pixels, which makes the four of a 2x2 picture.
    return MakeTga(fields, {0x81, 1, 2, 3, 4, 0x01, 5, 6, 7, 8, 9, 10, 11, 12});
}

// The data holds all four levels whatever `mips` says, and six such chains as soon as `caps2` is
// not zero.
Bytes SmallDds(uint32_t mips, uint32_t caps2) {
    DdsFields fields;
    fields.width = 8;
    fields.height = 8;
    fields.mipCount = mips;
    fields.caps2 = caps2;
    const size_t chain = 32 + 8 + 8 + 8;  // 8x8, 4x4, 2x2 and 1x1 DXT1 levels
    return MakeDds(fields, (caps2 != 0 ? 6 : 1) * chain);
}

struct Container {
    const char* name;
    Bytes file;
    D3DFORMAT format;
    UINT width;
    UINT height;
    // Counted along one face: the cube file stores 24 levels but is expected to report 4.
    UINT mipLevels;
};

class DecodeEveryContainer : public testing::TestWithParam<Container> {};

TEST_P(DecodeEveryContainer, IsRecognisedFromItsBytesAlone) {
    const Container& c = GetParam();
    DecodedImage image;
    ImageInfo info = {};
    ASSERT_EQ(DecodeImage(&image, c.file.data(), static_cast<UINT>(c.file.size()), &info), D3D_OK);
    EXPECT_EQ(info.Format, c.format);
    EXPECT_EQ(info.Width, c.width);
    EXPECT_EQ(info.Height, c.height);
    EXPECT_EQ(info.Depth, 1u);
    EXPECT_EQ(info.MipLevels, c.mipLevels);
}

Bytes Gradient(int components) {
    Bytes samples;
    // Sized for the 16x8 JPEG case. Samples wrap at 256, so index 86 gives 258 and is stored as 2.
    for (int i = 0; i < 16 * 8 * components; ++i) {
        samples.push_back(static_cast<uint8_t>(i * 3));
    }
    return samples;
}

Bytes SmallPng() {
    PngFields fields;
    fields.width = 5;
    fields.height = 2;
    fields.colourType = PNG_COLOR_TYPE_GRAY_ALPHA;
    // Five pixels of two samples, grey and alpha, in two rows make 20 bytes.
    fields.rows = Bytes(20, 9);
    return EncodePng(fields);
}

INSTANTIATE_TEST_SUITE_P(
    Containers, DecodeEveryContainer,
    testing::Values(Container{"BmpFile", MakeBmpFile(SmallDib()), D3DFMT_P8, 3, 2, 1},
                    Container{"HeaderlessBitmap", SmallDib(), D3DFMT_P8, 3, 2, 1},
                    Container{"HeaderlessRle8Bitmap", SmallRleDib(), D3DFMT_P8, 3, 2, 1},
                    Container{"Ppm", FromString("P3 2 1 255 1 2 3 4 5 6"), D3DFMT_X8R8G8B8, 2, 1, 1},
                    Container{"DdsWithMipChain", SmallDds(4, 0), D3DFMT_DXT1, 8, 8, 4},
                    Container{"DdsCubeCountsOneFace", SmallDds(4, 0xFE00), D3DFMT_DXT1, 8, 8, 4},
                    Container{"Jpeg", EncodeJpeg(16, 8, 3, Gradient(3)), D3DFMT_X8R8G8B8, 16, 8, 1},
                    Container{"Png", SmallPng(), D3DFMT_A8L8, 5, 2, 1},
                    Container{"Tga", SmallTga(), D3DFMT_A8R8G8B8, 2, 2, 1}),
    CaseName());

TEST(DecodeImage, UnrecognisedBytesLeaveTheInfoUntouched) {
    const Bytes noise = {0x13, 0x37, 0x00, 0x42, 0x99, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                         0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x11, 0x12, 0x13};
    // Filled with recognisable values beforehand, so that a write by a reader that then gives up
    // would show.
    ImageInfo info = {7, 7, 7, 7, D3DFMT_A8};
    DecodedImage image;
    EXPECT_EQ(DecodeImage(&image, noise.data(), static_cast<UINT>(noise.size()), &info), E_UNRECOGNISED_IMAGE);
    EXPECT_EQ(info.Width, 7u);
    EXPECT_EQ(info.Format, D3DFMT_A8);
    EXPECT_EQ(image.Pixels, nullptr);
    EXPECT_EQ(image.Palette, nullptr);
    EXPECT_EQ(image.NextLevel, nullptr);
}

TEST(DecodeImage, BmpFileWithAFileSizePastTheDataIsNotRecognised) {
    Bytes file = MakeBmpFile(SmallDib());
    // Offset 2 of a BMP file header holds the file size; here it claims one byte more than is
    // passed in.
    SetLe32(file, 2, static_cast<uint32_t>(file.size() + 1));
    DecodedImage image;
    EXPECT_EQ(DecodeImage(&image, file.data(), static_cast<UINT>(file.size()), nullptr), E_UNRECOGNISED_IMAGE);
}

TEST(DecodeImage, BmpFileAndHeaderlessBitmapGiveIdenticalPixels) {
    const Bytes dib = SmallDib();
    const Bytes file = MakeBmpFile(dib);
    DecodedImage a;
    DecodedImage b;
    ASSERT_EQ(DecodeImage(&a, file.data(), static_cast<UINT>(file.size()), nullptr), D3D_OK);
    ASSERT_EQ(DecodeImage(&b, dib.data(), static_cast<UINT>(dib.size()), nullptr), D3D_OK);
    ASSERT_EQ(a.Pitch, b.Pitch);
    // Twice the pitch covers both rows, including their padding.
    EXPECT_EQ(std::memcmp(a.Pixels, b.Pixels, a.Pitch * 2), 0);
}

TEST(DecodeImage, ReaderOutputOfAFailedAttemptIsFreedBeforeTheNextReader) {
    // A PNG whose pixel buffer exists when libpng fails on the cut image data; the later readers
    // run on a cleared record (the sanitizer build would report the lost buffer).
    PngFields fields;
    fields.width = 64;
    fields.height = 64;
    fields.colourType = PNG_COLOR_TYPE_RGB;
    for (int i = 0; i < 64 * 64 * 3; ++i) {
        fields.rows.push_back(static_cast<uint8_t>(i * 31 + (i >> 7)));
    }
    Bytes file = EncodePng(fields);
    // The closing IEND chunk takes only 12 bytes, so a cut of 200 reaches back into the compressed
    // image data.
    file.resize(file.size() - 200);
    DecodedImage image;
    EXPECT_EQ(DecodeImage(&image, file.data(), static_cast<UINT>(file.size()), nullptr), E_UNRECOGNISED_IMAGE);
    EXPECT_EQ(image.Pixels, nullptr);
    EXPECT_FALSE(image.OwnsPixels);
}

struct Truncation {
    const char* name;
    Bytes file;
    size_t essential;  // bytes the reader needs; every shorter prefix must fail
};

class DecodeTruncated : public testing::TestWithParam<Truncation> {};

TEST_P(DecodeTruncated, EveryShorterPrefixIsRefused) {
    const Truncation& c = GetParam();
    ASSERT_LE(c.essential, c.file.size());
    {
        DecodedImage whole;
        // Decoding exactly the essential bytes shows that the count is enough; the loop below
        // shows that nothing less is, so together they pin the exact minimum.
        ASSERT_EQ(DecodeImage(&whole, c.file.data(), static_cast<UINT>(c.essential), nullptr), D3D_OK);
    }
    // Starts at 1, so empty input is not covered here.
    for (size_t length = 1; length < c.essential; ++length) {
        // A fresh copy of exactly `length` bytes, so that any read past it is an address error.
        const Bytes prefix(c.file.begin(), c.file.begin() + static_cast<std::ptrdiff_t>(length));
        DecodedImage image;
        ASSERT_EQ(DecodeImage(&image, prefix.data(), static_cast<UINT>(prefix.size()), nullptr), E_UNRECOGNISED_IMAGE)
            << length;
    }
}

// Takes the file by value, so a freshly built one can be changed and returned in a single
// expression.
Bytes BmpWithSizeField(Bytes file, size_t size) {
    SetLe32(file, 2, static_cast<uint32_t>(size));
    return file;
}

// The text PPM has 22 characters, and losing the last one loses the sixth sample. The raw PPM has
// 9 bytes of header and 3 of samples. For the other files every byte built is essential.
INSTANTIATE_TEST_SUITE_P(
    Files, DecodeTruncated,
    testing::Values(Truncation{"Dib", SmallDib(), SmallDib().size()},
                    Truncation{"RleDib", SmallRleDib(), SmallRleDib().size()},
                    // The file-size field is lowered with the cut, so that the bitmap reader itself meets it.
                    Truncation{"BmpFile", BmpWithSizeField(MakeBmpFile(SmallDib()), 14),
                               MakeBmpFile(SmallDib()).size()},
                    Truncation{"Tga", SmallTga(), SmallTga().size()},
                    Truncation{"PpmText", FromString("P3 2 1 255 1 2 3 4 5 6"), 22},
                    Truncation{"PpmRaw", Bytes{'P', '6', ' ', '1', ' ', '1', ' ', '9', ' ', 1, 2, 3}, 12},
                    Truncation{"Dds", SmallDds(4, 0), SmallDds(4, 0).size()},
                    Truncation{"DdsCube", SmallDds(4, 0xFE00), SmallDds(4, 0xFE00).size()}),
    CaseName());

}  // namespace

namespace {

// Bytes of a pixel in each format a reader can produce (DXT: bytes of a block row per 4 pixels).
size_t RowBytes(D3DFORMAT format, LONG width) {
    const auto w = static_cast<size_t>(width);
    switch (format) {
    case D3DFMT_P8:
    case D3DFMT_L8: return w;
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_R5G6B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_A8L8:
    case D3DFMT_A8R3G3B2: return 2 * w;
    case D3DFMT_R8G8B8: return 3 * w;
    // Partial blocks round up: a width of 5 takes (5 + 3) / 4 = 2 blocks, or 16 bytes.
    case D3DFMT_DXT1: return (w + 3) / 4 * 8;
    case D3DFMT_DXT2:
    case D3DFMT_DXT3:
    case D3DFMT_DXT4:
    case D3DFMT_DXT5: return (w + 3) / 4 * 16;
    // Whatever is not listed counts as 32-bit, so a format of another size needs a case here or
    // the span below comes out wrong.
    default: return 4 * w;
    }
}

// Rows as they lie in memory: block formats store four picture rows in one, so a height of 2 is
// one stored row and a height of 8 is two.
size_t StoredRows(D3DFORMAT format, LONG height) {
    const bool blocks = format == D3DFMT_DXT1 || format == D3DFMT_DXT2 || format == D3DFMT_DXT3 ||
                        format == D3DFMT_DXT4 || format == D3DFMT_DXT5;
    return blocks ? (static_cast<size_t>(height) + 3) / 4 : static_cast<size_t>(height);
}

class DecodeDamaged : public testing::TestWithParam<Truncation> {};

// Every byte of the file replaced in turn by three values: whatever the reader then makes of
// it, a record it accepts describes pixels that lie inside the memory it points at (the
// sanitizer build checks the reads; this checks what the record claims).
TEST_P(DecodeDamaged, AcceptedRecordsStayInsideTheirMemory) {
    const Bytes& original = GetParam().file;
    for (size_t at = 0; at < original.size(); ++at) {
        // The two extremes of a byte, and its top bit flipped: 0x03 becomes 0x83, which in a count
        // or length is a large jump.
        for (uint8_t value : {uint8_t{0x00}, uint8_t{0xFF}, static_cast<uint8_t>(original[at] ^ 0x80)}) {
            Bytes damaged = original;
            damaged[at] = value;
            DecodedImage image;
            const HRESULT result = DecodeImage(&image, damaged.data(), static_cast<UINT>(damaged.size()), nullptr);
            ASSERT_TRUE(result == D3D_OK || result == E_UNRECOGNISED_IMAGE) << at;
            // A refused file starts the walk at null, so only accepted records are examined.
            for (const DecodedImage* face = result == D3D_OK ? &image : nullptr; face != nullptr;
                 face = face->NextFace) {
                for (const DecodedImage* level = face; level != nullptr; level = level->NextLevel) {
                    // Checked before the span is computed: with no rows, `rows - 1` would wrap
                    // round to a huge value.
                    ASSERT_GT(level->Rect.right, 0) << at;
                    ASSERT_GT(level->Rect.bottom, 0) << at;
                    ASSERT_NE(level->Pixels, nullptr) << at;
                    const size_t rows = StoredRows(level->Format, level->Rect.bottom);
                    // The last row needs only its pixels, not a full pitch: a 3x2 P8 picture with
                    // pitch 4 spans 4 + 3 = 7 bytes.
                    const size_t span = (rows - 1) * level->Pitch + RowBytes(level->Format, level->Rect.right);
                    ASSERT_GE(level->Pitch, RowBytes(level->Format, level->Rect.right)) << at;
                    // Pixels the record does not own must lie within the damaged file itself, from
                    // its first byte to its end.
                    if (!level->OwnsPixels) {
                        ASSERT_GE(level->Pixels, damaged.data()) << at;
                        ASSERT_LE(level->Pixels + span, damaged.data() + damaged.size()) << at;
                    } else {
                        // The size of an owned buffer is not recorded, so its last byte is read
                        // instead; volatile keeps the compiler from dropping the read, and the
                        // sanitizer build would report one outside the allocation.
                        volatile BYTE last = level->Pixels[span - 1];  // inside the allocation
                        (void)last;
                    }
                    // A palette must be present for P8 and absent for other formats.
                    ASSERT_EQ(level->Palette != nullptr, level->Format == D3DFMT_P8) << at;
                }
            }
        }
    }
}

Bytes TopDownDib() {
    DibFields fields;
    fields.width = 3;
    // A negative height means the rows run from top to bottom. Three 24-bit pixels are 9 bytes,
    // padded to 12, so two rows take 24.
    fields.height = -2;
    fields.bits = 24;
    return MakeDib(fields, Bytes(24, 7));
}

Bytes TopFirstTga() {
    TgaFields fields;
    fields.width = 2;
    fields.height = 2;
    // Bit 0x20 places the first row at the top; without it a TGA starts at the bottom.
    fields.descriptor = 0x20;
    return MakeTga(fields, Bytes(12, 5));
}

// Kept tiny because the damage suite decodes a file three times for each of its bytes.
Bytes SmallJpeg() { return EncodeJpeg(8, 8, 3, Bytes(8 * 8 * 3, 90), 50); }

// `essential` is 0 throughout, since this suite reads only the file and the name.
INSTANTIATE_TEST_SUITE_P(Files, DecodeDamaged,
                         testing::Values(Truncation{"Dib", SmallDib(), 0}, Truncation{"TopDownDib", TopDownDib(), 0},
                                         Truncation{"RleDib", SmallRleDib(), 0}, Truncation{"Tga", SmallTga(), 0},
                                         Truncation{"TopFirstTga", TopFirstTga(), 0},
                                         Truncation{"Ppm", FromString("P3 2 1 255 1 2 3 4 5 6"), 0},
                                         Truncation{"Dds", SmallDds(4, 0), 0}, Truncation{"Png", SmallPng(), 0},
                                         Truncation{"Jpeg", SmallJpeg(), 0}),
                         CaseName());

}  // namespace
