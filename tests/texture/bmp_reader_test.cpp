/*
 * Builds small bitmaps in memory, decodes them with DecodedImage and checks pixels, format,
 * palette, ownership and refusals. MakeDib joins header fields, colour table and pixel bytes into
 * a headerless bitmap for ReadDib; MakeBmpFile puts a file header in front for ReadBmpFile. Stored
 * rows usually run bottom-up while decoded rows run top-down, so expected pixels are listed in the
 * opposite order to the stored ones. The source bytes must outlive the image, because some layouts
 * are used in place instead of copied.
 */
#include <gtest/gtest.h>

#include "tests/texture/case_name.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "tests/texture/image_bytes.h"
#include "texture/decoded_image.h"

namespace {

// The first `count` bytes of row y of a decoded image.
Bytes RowOf(const DecodedImage& image, UINT y, size_t count) {
    // Pitch counts the bytes from one row to the next, padding included, so it can exceed the
    // bytes of real pixels. The row is copied out and stays valid after the image is gone.
    const BYTE* row = image.Pixels + static_cast<size_t>(y) * image.Pitch;
    return Bytes(row, row + count);
}

struct UncompressedCase {
    const char* name;
    uint16_t bits;
    int32_t width;
    Bytes storedRows;  // bottom row first, each padded to 4 bytes
    D3DFORMAT format;
    // Bytes per decoded row, not per stored row. The 33-pixel 1-bit row is stored in 8 bytes but
    // decodes to one byte per pixel, 33 rounded up to 36.
    UINT pitch;
    Bytes topRow;
    Bytes bottomRow;
};

class UncompressedBitmap : public testing::TestWithParam<UncompressedCase> {};

// The height is positive, which in a bitmap means bottom-up storage. The reader has to reverse the
// rows, so the image must own a new buffer at every depth tried here.
TEST_P(UncompressedBitmap, UnpacksAndTurnsRowsTopDown) {
    const UncompressedCase& c = GetParam();
    DibFields fields;
    fields.width = c.width;
    fields.height = 2;
    fields.bits = c.bits;
    // Depths up to 8 bits get a full table: 2, 16 or 256 entries. Deeper pixels hold their colour
    // directly and get none.
    fields.tableEntries = c.bits <= 8 ? (1u << c.bits) : 0;
    const Bytes dib = MakeDib(fields, c.storedRows);

    DecodedImage image;
    ASSERT_EQ(image.ReadDib(dib.data(), static_cast<UINT>(dib.size())), S_OK);
    EXPECT_EQ(image.Format, c.format);
    EXPECT_EQ(image.Pitch, c.pitch);
    EXPECT_EQ(image.Rect.right, c.width);
    EXPECT_EQ(image.Rect.bottom, 2);
    EXPECT_TRUE(image.OwnsPixels);
    EXPECT_EQ(RowOf(image, 0, c.topRow.size()), c.topRow);
    EXPECT_EQ(RowOf(image, 1, c.bottomRow.size()), c.bottomRow);
}

Bytes OneBitRows33() {
    // 33 pixels take 5 bytes, stored in 8. Bottom row: only pixel 32 set; top row: only pixel 0.
    Bytes rows(16, 0);
    // The leftmost pixel is the high bit of its byte. Pixel 32 is the first of byte 4, as 4 * 8 =
    // 32, hence 0x80; byte 8 begins the second stored row, which is the top one.
    rows[4] = 0x80;
    rows[8] = 0x80;
    return rows;
}

// The decoded counterpart of such a row: one palette index per byte, without the padding.
Bytes OneBitRow(size_t setPixel) {
    Bytes row(33, 0);
    row[setPixel] = 1;
    return row;
}

// In the 4-bit case 0x12 0x30 gives 1, 2, 3: the high nibble comes first, and the last low nibble
// is unused because the width is 3. The 24-bit rows hold 9 bytes and are padded to 12. Plain
// 16-bit pixels are taken as 5 bits per colour.
INSTANTIATE_TEST_SUITE_P(
    Depths, UncompressedBitmap,
    testing::Values(
        UncompressedCase{"OneBit33Wide", 1, 33, OneBitRows33(), D3DFMT_P8, 36, OneBitRow(0), OneBitRow(32)},
        UncompressedCase{"FourBit", 4, 3, {0x12, 0x30, 0, 0, 0x45, 0x6F, 0, 0}, D3DFMT_P8, 4, {4, 5, 6}, {1, 2, 3}},
        UncompressedCase{"EightBit", 8, 3, {1, 2, 3, 0, 4, 5, 6, 0}, D3DFMT_P8, 4, {4, 5, 6}, {1, 2, 3}},
        UncompressedCase{"SixteenBit",
                         16,
                         1,
                         {0x11, 0x22, 0, 0, 0x33, 0x44, 0, 0},
                         D3DFMT_X1R5G5B5,
                         4,
                         {0x33, 0x44},
                         {0x11, 0x22}},
        UncompressedCase{"TwentyFourBit",
                         24,
                         3,
                         {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0, 11, 12, 13, 14, 15, 16, 17, 18, 19, 0, 0, 0},
                         D3DFMT_R8G8B8,
                         12,
                         {11, 12, 13, 14, 15, 16, 17, 18, 19},
                         {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        UncompressedCase{"ThirtyTwoBit",
                         32,
                         1,
                         {1, 2, 3, 4, 5, 6, 7, 8},
                         D3DFMT_X8R8G8B8,
                         4,
                         {5, 6, 7, 8},
                         {1, 2, 3, 4}}),
    CaseName());

// A negative height marks rows stored top row first. At 24 bits they already have the decoded
// layout, so the image points straight at them, and the reported height is still positive.
TEST(BmpReader, TopDownRowsOfEightBitsAndMoreStayInTheCallersBytes) {
    DibFields fields;
    fields.width = 3;
    fields.height = -2;
    fields.bits = 24;
    const Bytes pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0, 11, 12, 13, 14, 15, 16, 17, 18, 19, 0, 0, 0};
    const Bytes dib = MakeDib(fields, pixels);
    DecodedImage image;
    ASSERT_EQ(image.ReadDib(dib.data(), static_cast<UINT>(dib.size())), S_OK);
    EXPECT_FALSE(image.OwnsPixels);
    // The header is 40 bytes and 24-bit pixels have no colour table, so the pixels begin at byte
    // 40.
    EXPECT_EQ(image.Pixels, dib.data() + 40);
    EXPECT_EQ(image.Rect.bottom, 2);
    EXPECT_EQ(RowOf(image, 1, 3), (Bytes{11, 12, 13}));
}

// The row order needs no change here, but two pixels share a byte, so unpacking still forces an
// owned buffer.
TEST(BmpReader, TopDownFourBitRowsAreUnpackedInStoredOrder) {
    DibFields fields;
    fields.width = 2;
    fields.height = -2;
    fields.bits = 4;
    fields.tableEntries = 16;
    const Bytes dib = MakeDib(fields, {0x12, 0, 0, 0, 0x34, 0, 0, 0});
    DecodedImage image;
    ASSERT_EQ(image.ReadDib(dib.data(), static_cast<UINT>(dib.size())), S_OK);
    EXPECT_TRUE(image.OwnsPixels);
    EXPECT_EQ(RowOf(image, 0, 2), (Bytes{1, 2}));
    EXPECT_EQ(RowOf(image, 1, 2), (Bytes{3, 4}));
}

TEST(BmpReader, PaletteTakesTheListedColoursAndFillsTheRestWithOpaqueWhite) {
    DibFields fields;
    fields.bits = 8;
    // The table holds two colours although 8-bit pixels could index 256. The palette always has
    // its full size, so an index beyond the stored table still finds a defined colour.
    fields.coloursUsed = 2;
    fields.tableEntries = 2;
    const Bytes dib = MakeDib(fields, {1, 0, 0, 0});
    DecodedImage image;
    ASSERT_EQ(image.ReadDib(dib.data(), static_cast<UINT>(dib.size())), S_OK);
    ASSERT_NE(image.Palette, nullptr);
    EXPECT_TRUE(image.OwnsPalette);
    // Table entry 1 is stored blue 1, green 2, red 3.
    EXPECT_EQ(image.Palette[1].Red, 3);
    EXPECT_EQ(image.Palette[1].Green, 2);
    EXPECT_EQ(image.Palette[1].Blue, 1);
    EXPECT_EQ(image.Palette[1].Alpha, 0xFF);
    for (UINT i = 2; i < PaletteSize; ++i) {
        const PaletteEntry& e = image.Palette[i];
        ASSERT_TRUE(e.Red == 0xFF && e.Green == 0xFF && e.Blue == 0xFF && e.Alpha == 0xFF) << i;
    }
}

// If the count of 0 were taken as no table, the pixels would be read from the table's own bytes
// instead of from 0xF1, which unpacks to 15 and 1.
TEST(BmpReader, ColourCountZeroMeansTheFullTableAndPixelsFollowIt) {
    // A 4-bit bitmap with count 0 has 16 entries; its pixels start after them.
    DibFields fields;
    fields.width = 2;
    fields.bits = 4;
    fields.tableEntries = 16;
    const Bytes dib = MakeDib(fields, {0xF1, 0, 0, 0});
    DecodedImage image;
    ASSERT_EQ(image.ReadDib(dib.data(), static_cast<UINT>(dib.size())), S_OK);
    EXPECT_EQ(RowOf(image, 0, 2), (Bytes{15, 1}));
    // Red in the test table is three times the index: 3 for entry 1 above, 45 for entry 15. Entry
    // 16 is the first one past the table and must be the white filler.
    EXPECT_EQ(image.Palette[15].Red, 45);
    EXPECT_EQ(image.Palette[16].Red, 0xFF);
}

struct BitFieldCase {
    uint16_t bits;
    uint32_t red, green, blue, alpha;
    D3DFORMAT format;  // D3DFMT_UNKNOWN: refused
};

class BitFieldBitmap : public testing::TestWithParam<BitFieldCase> {};

// Compression 3 says the header's channel masks describe the pixels. Known mask sets select a
// Direct3D format and the pixel bytes pass through unchanged; other sets are refused, not
// converted.
TEST_P(BitFieldBitmap, MasksDecideTheFormat) {
    const BitFieldCase& c = GetParam();
    DibFields fields;
    fields.bits = c.bits;
    fields.compression = 3;
    // A 108-byte header has room for all four masks, and the pixels follow it directly.
    fields.headerSize = 108;
    fields.masks[0] = c.red;
    fields.masks[1] = c.green;
    fields.masks[2] = c.blue;
    fields.masks[3] = c.alpha;
    // Four bytes make one complete padded row at 16, 24 and 32 bits alike, so the same data serves
    // all cases and only the first bits / 8 bytes are compared.
    const Bytes dib = MakeDib(fields, {1, 2, 3, 4});
    DecodedImage image;
    const HRESULT result = image.ReadDib(dib.data(), static_cast<UINT>(dib.size()));
    if (c.format == D3DFMT_UNKNOWN) {
        EXPECT_EQ(result, E_FAIL);
        return;
    }
    ASSERT_EQ(result, S_OK);
    EXPECT_EQ(image.Format, c.format);
    EXPECT_EQ(RowOf(image, 0, c.bits / 8), Bytes(dib.begin() + 108, dib.begin() + 108 + c.bits / 8));
}

// Three equal colour masks with a separate alpha mean luminance. Of the two refused sets, one has
// an alpha mask of 0xFF00 that overlaps red's 0xF800, and the other has red and blue swapped in a
// 32-bit pixel.
INSTANTIATE_TEST_SUITE_P(Masks, BitFieldBitmap,
                         testing::Values(BitFieldCase{32, 0xFF0000, 0xFF00, 0xFF, 0, D3DFMT_X8R8G8B8},
                                         BitFieldCase{32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, D3DFMT_A8R8G8B8},
                                         BitFieldCase{24, 0xFF0000, 0xFF00, 0xFF, 0, D3DFMT_R8G8B8},
                                         BitFieldCase{16, 0xFF, 0xFF, 0xFF, 0xFF00, D3DFMT_A8L8},
                                         BitFieldCase{16, 0xF800, 0x7E0, 0x1F, 0, D3DFMT_R5G6B5},
                                         BitFieldCase{16, 0x7C00, 0x3E0, 0x1F, 0, D3DFMT_X1R5G5B5},
                                         BitFieldCase{16, 0x7C00, 0x3E0, 0x1F, 0x8000, D3DFMT_A1R5G5B5},
                                         BitFieldCase{16, 0xF00, 0xF0, 0xF, 0xF000, D3DFMT_A4R4G4B4},
                                         BitFieldCase{16, 0xE0, 0x1C, 0x3, 0xFF00, D3DFMT_A8R3G3B2},
                                         BitFieldCase{16, 0xF800, 0x7E0, 0x1F, 0xFF00, D3DFMT_UNKNOWN},
                                         BitFieldCase{32, 0xFF, 0xFF00, 0xFF0000, 0, D3DFMT_UNKNOWN}),
                         [](const testing::TestParamInfo<BitFieldCase>& p) {
                             // The depth alone repeats, so the masks go into the name as well.
                             // With a five-digit depth and eight digits per mask the text is 49
                             // characters, which fits with its terminator.
                             char name[64];
                             std::snprintf(name, sizeof name, "Bits%u_R%X_G%X_B%X_A%X", p.param.bits, p.param.red,
                                           p.param.green, p.param.blue, p.param.alpha);
                             return std::string(name);
                         });

// The header keeps its plain 40-byte size, which ends before the mask fields. The bitmap is
// refused even though more bytes follow the header.
TEST(BmpReader, BitFieldsNeedAHeaderThatHoldsTheMasks) {
    DibFields fields;
    fields.bits = 16;
    fields.compression = 3;
    const Bytes dib = MakeDib(fields, {0xF8, 0x00, 0xE0, 0x07, 0x1F, 0x00, 0, 0});
    DecodedImage image;
    EXPECT_EQ(image.ReadDib(dib.data(), static_cast<UINT>(dib.size())), E_FAIL);
}

// Lets the run-length streams be written as plain numbers; each value is reduced to its low byte.
Bytes Stream(std::initializer_list<int> values) {
    Bytes out;
    for (int v : values) {
        out.push_back(static_cast<uint8_t>(v));
    }
    return out;
}

// Gives the decoded rows top first, joined without their padding, so a test can compare the whole
// picture with one list. On failure the list stays empty and only the result tells why. The height
// must be positive, since it also counts the rows to copy.
Bytes DecodeRle(uint16_t bits, int32_t width, int32_t height, const Bytes& stream, HRESULT* result) {
    DibFields fields;
    fields.width = width;
    fields.height = height;
    fields.bits = bits;
    // Compression 1 is the 8-bit run-length form and 2 the 4-bit one; the stream's codes are read
    // differently in each.
    fields.compression = bits == 8 ? 1 : 2;
    fields.tableEntries = 1u << bits;
    const Bytes dib = MakeDib(fields, stream);
    DecodedImage image;
    *result = image.ReadDib(dib.data(), static_cast<UINT>(dib.size()));
    Bytes pixels;
    if (SUCCEEDED(*result)) {
        for (UINT y = 0; y < static_cast<UINT>(height); ++y) {
            Append(pixels, RowOf(image, y, static_cast<size_t>(width)));
        }
    }
    return pixels;
}

// Streams are written in stored order, bottom row first, while the expected pixels start at the
// top. Refused streams expect an empty list, as DecodeRle returns no pixels for them.
struct RleCase {
    const char* name;
    uint16_t bits;
    int32_t width;
    int32_t height;
    Bytes stream;
    HRESULT result;
    Bytes topDownPixels;  // the picture, top row first
};

class RunLengthBitmap : public testing::TestWithParam<RleCase> {};

TEST_P(RunLengthBitmap, Decodes) {
    const RleCase& c = GetParam();
    HRESULT result = S_OK;
    const Bytes pixels = DecodeRle(c.bits, c.width, c.height, c.stream, &result);
    ASSERT_EQ(result, c.result);
    EXPECT_EQ(pixels, c.topDownPixels);
}

// A pair with a nonzero first byte repeats a value; after a zero, 0 ends the line, 1 ends the
// bitmap, 2 moves by the next two bytes, and 3 or more counts literal pixels. In the delta case, 5
// lands at x 0, then 1 right and 2 up puts 6 at x 2 of the third row from the bottom; the line end
// puts 7 at the start of the top row. Skipped pixels read as 0. Overlong runs are cut, but a
// stream that stops too early fails.
INSTANTIATE_TEST_SUITE_P(
    Streams, RunLengthBitmap,
    testing::Values(
        // Encoded run, absolute run with its pad byte, end of line, end of bitmap.
        RleCase{"Rle8RunsAndAbsolute",
                8,
                5,
                2,
                Stream({2, 9, 0, 3, 1, 2, 3, 0, 0, 0, 5, 4, 0, 0, 1}),
                S_OK,
                {4, 4, 4, 4, 4, 9, 9, 1, 2, 3}},
        // A delta two rows on, then an end of line: the next pixel lands on the row after it.
        RleCase{"Rle8DeltaThenEndOfLine",
                8,
                3,
                4,
                Stream({1, 5, 0, 2, 1, 2, 1, 6, 0, 0, 1, 7, 0, 1}),
                S_OK,
                {7, 0, 0, 0, 0, 6, 0, 0, 0, 5, 0, 0}},
        // Decoding stops once the rows are used up, whatever follows.
        RleCase{"Rle8StopsAfterTheLastRow", 8, 2, 1, Stream({2, 3, 0, 0, 0xFF}), S_OK, {3, 3}},
        // Runs alternate nibbles; an absolute run of 5 takes 3 bytes and one pad byte.
        RleCase{"Rle4RunsAndAbsolute",
                4,
                6,
                2,
                Stream({6, 0xAB, 0, 0, 0, 5, 0x12, 0x34, 0x50, 0, 1, 0x70, 0, 1}),
                S_OK,
                {1, 2, 3, 4, 5, 7, 0xA, 0xB, 0xA, 0xB, 0xA, 0xB}},
        // Pixels past the row's end (row padding written as pixels) are dropped.
        RleCase{"RunPastTheRowEndIsCut", 8, 3, 2, Stream({4, 1, 0, 0, 2, 2, 0, 1}), S_OK, {2, 2, 0, 1, 1, 1}},
        RleCase{"AbsoluteRunPastTheRowEndIsCut", 8, 2, 1, Stream({0, 3, 1, 2, 3, 0, 0, 1}), S_OK, {1, 2}},
        RleCase{"DeltaPastTheRowThenARun", 8, 2, 1, Stream({0, 2, 200, 0, 9, 9, 0, 1}), S_OK, {0, 0}},
        RleCase{"AbsoluteRunPastTheData", 8, 8, 1, Stream({0, 5, 1, 2}), E_FAIL, {}},
        RleCase{"DeltaCutShort", 8, 8, 2, Stream({0, 2, 1}), E_FAIL, {}},
        RleCase{"StreamEndsWithoutEndOfBitmap", 8, 4, 2, Stream({2, 1, 0, 0}), E_FAIL, {}},
        RleCase{"Rle4RunTakesTheHighNibbleFirst", 4, 2, 1, Stream({2, 1, 0, 1}), S_OK, {0, 1}}),
    CaseName());

// Decoding these codes as 8-bit runs would produce indexes that a 16-entry table does not cover,
// so the mismatch is refused up front.
TEST(BmpReader, RunLengthStreamMustMatchItsBitCount) {
    DibFields fields;
    fields.bits = 4;
    fields.compression = 1;  // RLE8 over 4-bit pixels
    fields.tableEntries = 16;
    const Bytes dib = MakeDib(fields, Stream({1, 1, 0, 1}));
    DecodedImage image;
    EXPECT_EQ(image.ReadDib(dib.data(), static_cast<UINT>(dib.size())), E_FAIL);
}

// Both forms must agree after the rows are turned. In the stream, 3 1 gives 1 1 1, then 0 3
// introduces the literals 2 3 4 and a pad byte; after the line end, 6 5 fills the top row.
TEST(BmpReader, RunLengthBitmapShowsTheSamePictureAsItsUncompressedForm) {
    // Two rows of 6: bottom 1 1 1 2 3 4, top 5 5 5 5 5 5.
    HRESULT result = S_OK;
    const Bytes compressed = DecodeRle(8, 6, 2, Stream({3, 1, 0, 3, 2, 3, 4, 0, 0, 0, 6, 5, 0, 1}), &result);
    ASSERT_EQ(result, S_OK);
    DibFields fields;
    fields.width = 6;
    fields.height = 2;
    fields.tableEntries = 256;
    // Rows of 6 are padded to 8 bytes in the uncompressed form.
    const Bytes dib = MakeDib(fields, {1, 1, 1, 2, 3, 4, 0, 0, 5, 5, 5, 5, 5, 5, 0, 0});
    DecodedImage image;
    ASSERT_EQ(image.ReadDib(dib.data(), static_cast<UINT>(dib.size())), S_OK);
    Bytes uncompressed = RowOf(image, 0, 6);
    Append(uncompressed, RowOf(image, 1, 6));
    EXPECT_EQ(compressed, uncompressed);
}

// The bitmap is built from the fields and then shortened, so its header can promise more than the
// data holds.
struct RefusedCase {
    const char* name;
    DibFields fields;
    size_t pixelBytes;
    size_t cutTo;  // 0: keep everything
    HRESULT result;
};

// Starts from a 4 by 4 bitmap with a full table that needs 16 pixel bytes, then lets the case
// spoil it. Lambdas passed here must capture nothing, because the parameter is a plain function
// pointer.
DibFields With(void (*change)(DibFields&)) {
    DibFields fields;
    fields.width = 4;
    fields.height = 4;
    fields.tableEntries = 256;
    change(fields);
    return fields;
}

class RefusedBitmap : public testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedBitmap, Fails) {
    const RefusedCase& c = GetParam();
    Bytes dib = MakeDib(c.fields, Bytes(c.pixelBytes, 1));
    if (c.cutTo != 0) {
        dib.resize(c.cutTo);
    }
    DecodedImage image;
    EXPECT_EQ(image.ReadDib(dib.data(), static_cast<UINT>(dib.size())), c.result);
}

// Several cases sit right at a limit: 39 bytes of a 40-byte header, 15 of 16 pixel bytes. The
// short table has 10 entries while a colour count of 0 asks for 256. A width of 0x7FFFFFFF at 32
// bits needs nearly 8 GB per row, more than 32 bits can hold. Embedded JPEG data is the one case
// told apart by its own result, E_NOTIMPL.
INSTANTIATE_TEST_SUITE_P(
    Headers, RefusedBitmap,
    testing::Values(
        RefusedCase{"ShorterThanTheHeader", With([](DibFields&) {}), 16, 39, E_FAIL},
        RefusedCase{"HeaderSizeBelow40", With([](DibFields& s) { s.headerSize = 12; }), 16, 0, E_FAIL},
        RefusedCase{"ColourTablePastTheData", With([](DibFields& s) { s.tableEntries = 10; }), 0, 0, E_FAIL},
        RefusedCase{"TwoPlanes", With([](DibFields& s) { s.planes = 2; }), 16, 0, E_FAIL},
        RefusedCase{"TopDownRle8", With([](DibFields& s) { s.height = -4, s.compression = 1; }), 16, 0, E_FAIL},
        RefusedCase{"EmbeddedJpeg", With([](DibFields& s) { s.compression = 4; }), 16, 0, E_NOTIMPL},
        RefusedCase{"TwoBitPixels", With([](DibFields& s) { s.bits = 2; }), 16, 0, E_FAIL},
        RefusedCase{"ZeroWidth", With([](DibFields& s) { s.width = 0; }), 16, 0, E_FAIL},
        RefusedCase{"NegativeWidth", With([](DibFields& s) { s.width = -4; }), 16, 0, E_FAIL},
        RefusedCase{"PixelRowsCutShort", With([](DibFields&) {}), 15, 0, E_FAIL},
        RefusedCase{"HugeSizeOverflowsThePitch",
                    With([](DibFields& s) { s.width = 0x7FFFFFFF, s.height = 0x7FFFFFFF, s.bits = 32; }), 16, 0,
                    E_FAIL}),
    CaseName());

// The file header should change nothing but where reading begins. Contents are compared rather
// than pointers, as each image is read from a separate buffer.
TEST(BmpReader, FileAndHeaderlessFormGiveTheSameRecord) {
    DibFields fields;
    fields.width = 3;
    fields.height = 2;
    fields.tableEntries = 256;
    const Bytes dib = MakeDib(fields, {1, 2, 3, 0, 4, 5, 6, 0});
    const Bytes file = MakeBmpFile(dib);
    DecodedImage fromFile;
    DecodedImage fromDib;
    ASSERT_EQ(fromFile.ReadBmpFile(file.data(), static_cast<UINT>(file.size())), S_OK);
    ASSERT_EQ(fromDib.ReadDib(dib.data(), static_cast<UINT>(dib.size())), S_OK);
    EXPECT_EQ(fromFile.Format, fromDib.Format);
    EXPECT_EQ(fromFile.Pitch, fromDib.Pitch);
    EXPECT_EQ(std::memcmp(&fromFile.Rect, &fromDib.Rect, sizeof(RECT)), 0);
    // Two full rows, padding bytes included.
    EXPECT_EQ(std::memcmp(fromFile.Pixels, fromDib.Pixels, fromDib.Pitch * 2), 0);
    EXPECT_EQ(std::memcmp(fromFile.Palette, fromDib.Palette, PaletteSize * sizeof(PaletteEntry)), 0);
}

// Each broken file differs from the good one in a single respect. The size field at byte 2 claims
// one byte more than there is, and 13 bytes is one short of the 14-byte file header.
TEST(BmpReader, FileHeaderMustBeBmWithAFileSizeWithinTheData) {
    DibFields fields;
    fields.tableEntries = 256;
    const Bytes good = MakeBmpFile(MakeDib(fields, {1, 0, 0, 0}));
    Bytes wrongMagic = good;
    wrongMagic.at(1) = 'A';
    Bytes sizeTooLarge = good;
    SetLe32(sizeTooLarge, 2, static_cast<uint32_t>(good.size() + 1));
    const Bytes tooShort(good.begin(), good.begin() + 13);
    for (const Bytes* bytes : std::initializer_list<const Bytes*>{&wrongMagic, &sizeTooLarge, &tooShort}) {
        DecodedImage image;
        EXPECT_EQ(image.ReadBmpFile(bytes->data(), static_cast<UINT>(bytes->size())), E_FAIL);
    }
}

// The file header's pixel offset counts when it lies inside the file and not before the end
// of the headers and colour table; otherwise the pixels follow the table.
struct PixelOffsetCase {
    const char* name;
    bool maskHeader;     // a 124-byte header with masks and 32-bit pixels, else 40 bytes and 24
    uint32_t gap;        // bytes of 0xEE between the table and the pixels
    // Signed and wide, so that an offset can be given relative to the true start before it is
    // narrowed to the 32-bit field.
    int64_t offsetFrom;  // the offset field: this many bytes after the pixels' true start...
    bool absolute;       // ...or this value itself
};

class BmpPixelOffset : public testing::TestWithParam<PixelOffsetCase> {};

// The reader must find the same pixels whether the offset is right, zero or unusable. The gap
// bytes differ from the pixel bytes, so starting too early shows at once.
TEST_P(BmpPixelOffset, DecidesWhereThePixelsStart) {
    const PixelOffsetCase& c = GetParam();
    DibFields fields;
    fields.width = 2;
    fields.height = 1;
    fields.bits = c.maskHeader ? 32 : 24;
    fields.compression = c.maskHeader ? 3u : 0u;  // BI_BITFIELDS or BI_RGB
    fields.headerSize = c.maskHeader ? 124 : 40;
    if (c.maskHeader) {
        fields.masks[0] = 0xFF0000;
        fields.masks[1] = 0xFF00;
        fields.masks[2] = 0xFF;
    }
    const Bytes pixels = c.maskHeader ? Bytes{1, 2, 3, 0, 4, 5, 6, 0} : Bytes{1, 2, 3, 4, 5, 6, 0, 0};
    Bytes stored(c.gap, 0xEE);
    Append(stored, pixels);
    const Bytes dib = MakeDib(fields, stored);
    // Neither depth has a colour table, so the pixels begin after both headers and the gap: 14 +
    // 40 + 6 = 60 in the first case, 14 + 124 + 12 = 150 with masks.
    const int64_t start = 14 + fields.headerSize + c.gap;
    const Bytes file = MakeBmpFile(dib, static_cast<uint32_t>(c.absolute ? c.offsetFrom : start + c.offsetFrom));
    DecodedImage image;
    ASSERT_EQ(image.ReadBmpFile(file.data(), static_cast<UINT>(file.size())), S_OK);
    // Two 24-bit pixels use 6 of the row's 8 bytes, so the 2 padding bytes are left out; two
    // 32-bit pixels use all 8.
    EXPECT_EQ(RowOf(image, 0, pixels.size() - (c.maskHeader ? 0 : 2)),
              Bytes(pixels.begin(), pixels.end() - (c.maskHeader ? 0 : 2)));
    if (c.gap != 0) {
        // Without a file header there is no offset: the pixels follow the table.
        DecodedImage headerless;
        ASSERT_EQ(headerless.ReadDib(dib.data(), static_cast<UINT>(dib.size())), S_OK);
        EXPECT_EQ(RowOf(headerless, 0, 2), (Bytes{0xEE, 0xEE}));
    }
}

// Without a gap the small file is 14 + 40 + 8 = 62 bytes with pixels at 54. An offset of 34 falls
// inside the headers and 54 + 100 = 154 lies past the end, so both fall back to 54, as 0 does.
INSTANTIATE_TEST_SUITE_P(Files, BmpPixelOffset,
                         testing::Values(PixelOffsetCase{"GapAfterTheHeaderIsSkipped", false, 6, 0, false},
                                         PixelOffsetCase{"MasksRepeatedAfterAVersionFiveHeader", true, 12, 0, false},
                                         PixelOffsetCase{"OffsetAtTheTableEnd", false, 0, 0, false},
                                         PixelOffsetCase{"ZeroOffsetMeansAfterTheTable", false, 0, 0, true},
                                         PixelOffsetCase{"OffsetInsideTheHeaderIsIgnored", false, 0, 34, true},
                                         PixelOffsetCase{"OffsetPastTheFileIsIgnored", false, 0, 100, false}),
                         CaseName());

}  // namespace
