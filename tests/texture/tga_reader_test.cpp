/*
 * Feeds hand-made TGA files to DecodedImage::ReadTga and checks the resulting format, palette,
 * pixel order and ownership. MakeTga turns a set of header fields and the bytes after them into a
 * file, and Read passes it straight to the TGA reader. Uncompressed top-first pixels are used
 * inside the caller's buffer, so a test that looks at such pixels must keep its file alive;
 * run-length pictures are unpacked into memory of the image's own. The later suites cover damaged
 * or truncated data, which must end in E_FAIL.
 */
#include <gtest/gtest.h>

#include "tests/texture/case_name.h"

#include "tests/texture/image_bytes.h"
#include "texture/decoded_image.h"

namespace {

// Calls the TGA reader directly, so a refusal shows as its own E_FAIL. `bytes` must outlive any
// use of image.Pixels when the picture is used in place.
HRESULT Read(DecodedImage& image, const Bytes& bytes) {
    return image.ReadTga(bytes.data(), static_cast<UINT>(bytes.size()));
}

// Copies Pitch x bottom bytes from the first row on, so it suits whole pictures whose rows run
// top-down.
Bytes PixelsOf(const DecodedImage& image) {
    const size_t bytes = static_cast<size_t>(image.Pitch) * static_cast<size_t>(image.Rect.bottom);
    return Bytes(image.Pixels, image.Pixels + bytes);
}

// In a packet header the top bit marks a run and the low seven bits hold the count less one: 0x82
// is a run of 3, 0x01 two literal pixels and 0x80 a run of 1.
TEST(TgaReader, RunLengthTrueColourFromTheBottomLeftEndsTopDown) {
    TgaFields fields;
    fields.imageType = 10;
    fields.width = 3;
    fields.height = 2;
    fields.depth = 32;
    fields.descriptor = 8;  // 8 alpha bits, first stored row at the bottom
    // Bottom row: a run of 3 of (1,2,3,4). Top row: 2 literal pixels, then a run of 1.
    const Bytes rest = {0x82, 1, 2, 3, 4, 0x01, 5, 6, 7, 8, 9, 10, 11, 12, 0x80, 13, 14, 15, 16};
    const Bytes file = MakeTga(fields, rest);
    DecodedImage image;
    ASSERT_EQ(Read(image, file), S_OK);
    EXPECT_EQ(image.Format, D3DFMT_A8R8G8B8);
    // 3 pixels of 4 bytes.
    EXPECT_EQ(image.Pitch, 12u);
    EXPECT_TRUE(image.OwnsPixels);
    // The row stored second comes out first, and the run of (1,2,3,4) fills the row below it.
    EXPECT_EQ(PixelsOf(image), (Bytes{5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4}));
}

TEST(TgaReader, UncompressedTopFirstImageIsUsedWhereItLies) {
    TgaFields fields;
    fields.idLength = 3;
    fields.width = 2;
    fields.height = 1;
    // 0x20 marks the first stored row as the top one, so no reordering is needed and the pixels
    // can stay in the file.
    fields.descriptor = 0x20;
    const Bytes file = MakeTga(fields, {1, 2, 3, 4, 5, 6});
    DecodedImage image;
    ASSERT_EQ(Read(image, file), S_OK);
    EXPECT_EQ(image.Format, D3DFMT_R8G8B8);
    EXPECT_FALSE(image.OwnsPixels);
    EXPECT_EQ(image.Pixels, file.data() + 18 + 3);  // after the header and the ID
    // 2 pixels of 3 bytes: rows lie packed, with no padding to a multiple of four.
    EXPECT_EQ(image.Pitch, 6u);
}

struct OrderCase {
    const char* name;
    uint8_t descriptor;
    Bytes expected;  // stored pixels 1..4 of a 2x2 grey image, as they land top-down
};

class TgaPixelOrder : public testing::TestWithParam<OrderCase> {};

// Bit 0x20 set means the top row is stored first, and bit 0x10 that each row runs from right to
// left. The two act independently.
TEST_P(TgaPixelOrder, RowsAndColumnsFollowTheDescriptor) {
    TgaFields fields;
    fields.imageType = 3;
    fields.width = 2;
    fields.height = 2;
    fields.depth = 8;
    fields.descriptor = GetParam().descriptor;
    // Kept alive: a top-first image is read where it lies.
    const Bytes file = MakeTga(fields, {1, 2, 3, 4});
    DecodedImage image;
    ASSERT_EQ(Read(image, file), S_OK);
    EXPECT_EQ(image.Format, D3DFMT_L8);
    EXPECT_EQ(PixelsOf(image), GetParam().expected);
}

// The stored rows are 1 2 and 3 4. With 0x00 the rows swap, with 0x30 only the columns do, with
// 0x10 both do, and with 0x20 nothing moves.
INSTANTIATE_TEST_SUITE_P(Descriptors, TgaPixelOrder,
                         testing::Values(OrderCase{"BottomLeft", 0x00, {3, 4, 1, 2}},
                                         OrderCase{"BottomRight", 0x10, {4, 3, 2, 1}},
                                         OrderCase{"TopRight", 0x30, {2, 1, 4, 3}},
                                         OrderCase{"TopLeft", 0x20, {1, 2, 3, 4}}),
                         CaseName());

// 6 entries from index 250 end exactly at 255, the last index an 8-bit pixel can name.
TEST(TgaReader, ColourMapEntriesLandFromTheirFirstIndex) {
    TgaFields fields;
    fields.mapType = 1;
    fields.imageType = 1;
    fields.mapFirst = 250;
    fields.mapLength = 6;
    fields.mapEntryBits = 16;
    fields.depth = 8;
    fields.descriptor = 0x21;  // one attribute bit: the entries' top bit is alpha
    Bytes rest;
    // Each word holds five bits each of red, green and blue from high to low under the top bit,
    // and is stored low byte first.
    for (uint32_t word : {0x7FFFu, 0x8000u, 0x001Fu, 0x03E0u, 0x7C00u, 0x0000u}) {
        PutLe16(rest, word);
    }
    // A pixel holds the full palette index, not an offset from mapFirst: 251 means the map's
    // second entry.
    rest.push_back(251);  // the one pixel
    const Bytes file = MakeTga(fields, rest);
    DecodedImage image;
    ASSERT_EQ(Read(image, file), S_OK);
    // Format and palette are asserted, not just expected, because the checks below read through
    // the palette pointer.
    ASSERT_EQ(image.Format, D3DFMT_P8);
    ASSERT_NE(image.Palette, nullptr);
    auto same = [](const PaletteEntry& e, BYTE r, BYTE g, BYTE b, BYTE a) {
        return e.Red == r && e.Green == g && e.Blue == b && e.Alpha == a;
    };
    // Indices below mapFirst have no entry in the file and come out opaque white.
    for (int i = 0; i < 250; ++i) {
        ASSERT_TRUE(same(image.Palette[i], 255, 255, 255, 255)) << i;
    }
    EXPECT_TRUE(same(image.Palette[250], 255, 255, 255, 0));  // 0x7FFF: white, alpha bit clear
    EXPECT_TRUE(same(image.Palette[251], 0, 0, 0, 255));      // 0x8000: black, alpha bit set
    // 0x001F has only the five blue bits set; 31, the largest five-bit value, widens to 255.
    EXPECT_TRUE(same(image.Palette[252], 0, 0, 255, 0));
    EXPECT_TRUE(same(image.Palette[253], 0, 255, 0, 0));
    EXPECT_TRUE(same(image.Palette[254], 255, 0, 0, 0));
    EXPECT_TRUE(same(image.Palette[255], 0, 0, 0, 0));
    EXPECT_EQ(image.Pixels[0], 251);
}

struct MapEntryCase {
    uint8_t bits;
    // In file order: low byte first for 15 and 16 bits, blue, green, red and then alpha for the
    // larger sizes.
    Bytes entry;
    PaletteEntry expected;
};

class TgaMapEntry : public testing::TestWithParam<MapEntryCase> {};

// The entry sizes differ in where alpha comes from: 15 and 24 bits have none and become opaque, 16
// bits use the top bit and 32 bits the fourth byte.
TEST_P(TgaMapEntry, BecomesRedGreenBlueAlpha) {
    const MapEntryCase& c = GetParam();
    TgaFields fields;
    fields.mapType = 1;
    fields.imageType = 9;
    fields.mapLength = 1;
    fields.mapEntryBits = c.bits;
    fields.depth = 8;
    fields.descriptor = 1;  // one attribute bit
    Bytes rest = c.entry;
    Append(rest, {0x80, 0});  // one run-length packet: pixel index 0
    DecodedImage image;
    // The file is a temporary that is gone after this line, so the palette read below has to be
    // held apart from it.
    ASSERT_EQ(Read(image, MakeTga(fields, rest)), S_OK);
    const PaletteEntry& e = image.Palette[0];
    EXPECT_EQ(e.Red, c.expected.Red);
    EXPECT_EQ(e.Green, c.expected.Green);
    EXPECT_EQ(e.Blue, c.expected.Blue);
    EXPECT_EQ(e.Alpha, c.expected.Alpha);
}

// Bytes 0x10, 0x42 form 0x4210, which has 16 in each five-bit channel, and 16 of 31 widens to 132
// of 255. The top bit is clear, hence alpha 0 at 16 bits and 255 at 15.
INSTANTIATE_TEST_SUITE_P(EntrySizes, TgaMapEntry,
                         testing::Values(MapEntryCase{15, {0x10, 0x42}, {132, 132, 132, 255}},
                                         MapEntryCase{16, {0x10, 0x42}, {132, 132, 132, 0}},
                                         MapEntryCase{24, {1, 2, 3}, {3, 2, 1, 255}},
                                         MapEntryCase{32, {1, 2, 3, 4}, {3, 2, 1, 4}}),
                         [](const testing::TestParamInfo<MapEntryCase>& p) {
                             // The names must be unique within the suite, which holds as each size
                             // occurs once. to_string promotes the uint8_t to int, so it prints a
                             // number and not a character.
                             return "Bits" + std::to_string(p.param.bits);
                         });

// The top bit of a 16-bit pixel or colour-map entry is alpha only when the descriptor declares
// attribute bits; many writers declare none and leave the bit clear.
struct AttributeCase {
    const char* name;
    uint8_t descriptor;
    bool colourMapped;
    D3DFORMAT format;
    BYTE alpha;  // of the pixel 0x7FFF (top bit clear)
};

class TgaSixteenBitAlpha : public testing::TestWithParam<AttributeCase> {};

// The same word 0x7FFF is given either as the one map entry or as the one pixel, so both paths are
// tested against the same rule.
TEST_P(TgaSixteenBitAlpha, FollowsTheAttributeBits) {
    const AttributeCase& c = GetParam();
    TgaFields fields;
    // The low four bits count the attribute bits; 0x20 only sets the row order and must not be
    // taken for a count.
    fields.descriptor = c.descriptor;
    Bytes rest;
    if (c.colourMapped) {
        fields.mapType = 1;
        fields.imageType = 1;
        fields.mapLength = 1;
        fields.mapEntryBits = 16;
        fields.depth = 8;
        PutLe16(rest, 0x7FFF);
        rest.push_back(0);
    } else {
        // The image type stays at the default 2, uncompressed true colour.
        fields.depth = 16;
        PutLe16(rest, 0x7FFF);
    }
    const Bytes file = MakeTga(fields, rest);  // a top-first picture is used where it lies
    DecodedImage image;
    ASSERT_EQ(Read(image, file), S_OK);
    ASSERT_EQ(image.Format, c.format);
    if (c.colourMapped) {
        EXPECT_EQ(image.Palette[0].Red, 255);
        EXPECT_EQ(image.Palette[0].Alpha, c.alpha);
    } else {
        // For a direct pixel the format alone says whether the top bit is alpha, so the case's
        // alpha value is compared only for map entries.
        EXPECT_EQ(image.Pixels[0] | (image.Pixels[1] << 8), 0x7FFF);  // the pixel itself is kept
    }
}

// A count of 8 is more than a 16-bit pixel has room for, yet it still selects A1R5G5B5.
INSTANTIATE_TEST_SUITE_P(
    Descriptors, TgaSixteenBitAlpha,
    testing::Values(AttributeCase{"PixelsWithoutAttributeBitsAreOpaque", 0x00, false, D3DFMT_X1R5G5B5, 255},
                    AttributeCase{"TopFirstPixelsWithoutAttributeBits", 0x20, false, D3DFMT_X1R5G5B5, 255},
                    AttributeCase{"PixelsWithOneAttributeBitHaveAlpha", 0x01, false, D3DFMT_A1R5G5B5, 0},
                    AttributeCase{"PixelsWithEightAttributeBitsHaveAlpha", 0x08, false, D3DFMT_A1R5G5B5, 0},
                    AttributeCase{"MapEntriesWithoutAttributeBitsAreOpaque", 0x00, true, D3DFMT_P8, 255},
                    AttributeCase{"MapEntriesWithOneAttributeBitHaveAlpha", 0x01, true, D3DFMT_P8, 0}),
    CaseName());

struct FormatCase {
    uint8_t mapType;
    uint8_t imageType;
    uint8_t depth;
    D3DFORMAT format;  // D3DFMT_UNKNOWN: refused
};

class TgaFormat : public testing::TestWithParam<FormatCase> {};

// Each picture is 1x1, so one small payload serves the stored and the run-length types alike.
TEST_P(TgaFormat, ComesFromTypeAndDepth) {
    const FormatCase& c = GetParam();
    TgaFields fields;
    fields.mapType = c.mapType;
    fields.imageType = c.imageType;
    fields.depth = c.depth;
    fields.descriptor = 1;  // one attribute bit
    Bytes rest;
    // A declared map needs its entry in front of the pixels, even for true colour, where the
    // reader has to step over it. Map type 2 gets none, as it is refused.
    if (c.mapType == 1) {
        fields.mapLength = 1;
        fields.mapEntryBits = 24;
        rest = {0, 0, 0};
    }
    // The largest need is a run-length packet of one 32-bit pixel: a header byte and 4 value
    // bytes.
    Append(rest, {0x80, 0, 0, 0, 0});  // enough for one pixel, packed or not
    DecodedImage image;
    // The file bytes are gone after this call; only the result and the format are looked at, not
    // the pixels.
    const HRESULT result = Read(image, MakeTga(fields, rest));
    if (c.format == D3DFMT_UNKNOWN) {
        EXPECT_EQ(result, E_FAIL);
    } else {
        ASSERT_EQ(result, S_OK);
        EXPECT_EQ(image.Format, c.format);
    }
}

// Types 9, 10 and 11 are the run-length forms of 1, 2 and 3 and give the same formats. Type 34
// shows that the type is compared whole: masked down to its low bits it would pass as 2. A 15-bit
// pixel has no alpha even though an attribute bit is declared, and type 1 without a map is
// refused.
INSTANTIATE_TEST_SUITE_P(Types, TgaFormat,
                         testing::Values(FormatCase{1, 1, 8, D3DFMT_P8}, FormatCase{1, 9, 8, D3DFMT_P8},
                                         FormatCase{0, 1, 8, D3DFMT_UNKNOWN}, FormatCase{0, 2, 15, D3DFMT_X1R5G5B5},
                                         FormatCase{0, 2, 16, D3DFMT_A1R5G5B5}, FormatCase{0, 10, 24, D3DFMT_R8G8B8},
                                         FormatCase{1, 2, 32, D3DFMT_A8R8G8B8}, FormatCase{0, 2, 8, D3DFMT_UNKNOWN},
                                         FormatCase{0, 3, 8, D3DFMT_L8}, FormatCase{0, 11, 8, D3DFMT_L8},
                                         FormatCase{0, 3, 16, D3DFMT_UNKNOWN}, FormatCase{0, 0, 8, D3DFMT_UNKNOWN},
                                         FormatCase{0, 8, 8, D3DFMT_UNKNOWN}, FormatCase{0, 6, 24, D3DFMT_UNKNOWN},
                                         FormatCase{0, 32 + 2, 24, D3DFMT_UNKNOWN},
                                         FormatCase{2, 2, 24, D3DFMT_UNKNOWN}),
                         [](const testing::TestParamInfo<FormatCase>& p) {
                             return "Map" + std::to_string(p.param.mapType) + "Type" +
                                    std::to_string(p.param.imageType) + "Depth" + std::to_string(p.param.depth);
                         });

// Shared by the two suites below, which differ in what they check after the refusal.
struct RefusedCase {
    const char* name;
    TgaFields fields;
    Bytes rest;
};

// Starts from the plain 1x1, 24-bit uncompressed header, so a case states just the fields that
// matter to it. The lambda may not capture anything.
TgaFields Fields(void (*change)(TgaFields&)) {
    TgaFields fields;
    change(fields);
    return fields;
}

class RefusedTga : public testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedTga, FailsWithoutReadingPastTheData) {
    const RefusedCase& c = GetParam();
    DecodedImage image;
    EXPECT_EQ(Read(image, MakeTga(c.fields, c.rest)), E_FAIL);
}

// Several cases stop just short of enough data: two 24-bit pixels need 6 bytes and get 5, and a
// map of 4 entries needs 12 and gets 8. In the last one, 0x82 announces 3 pixels for a picture of
// 2, so a packet may not run past the end even when its value is complete.
INSTANTIATE_TEST_SUITE_P(
    Damaged, RefusedTga,
    testing::Values(RefusedCase{"MapPastTheIndexRange", Fields([](TgaFields& s) {
                                    // 250 + 10 passes the 256 indices. The 31 bytes cover 10
                                    // entries of 3 bytes and one pixel, so the index range is the
                                    // only ground for refusal.
                                    s.mapType = 1, s.imageType = 1, s.mapFirst = 250, s.mapLength = 10,
                                    s.mapEntryBits = 24, s.depth = 8;
                                }),
                                Bytes(31, 0)},
                    RefusedCase{"MapOfEightBitEntries",
                                Fields([](TgaFields& s) { s.mapType = 1, s.mapLength = 1, s.mapEntryBits = 8; }),
                                Bytes(8, 0)},
                    RefusedCase{"MapLongerThanTheData",
                                Fields([](TgaFields& s) { s.mapType = 1, s.mapLength = 4, s.mapEntryBits = 24; }),
                                Bytes(8, 0)},
                    RefusedCase{"ZeroWidth", Fields([](TgaFields& s) { s.width = 0; }), Bytes(3, 0)},
                    RefusedCase{"ZeroHeight", Fields([](TgaFields& s) { s.height = 0; }), Bytes(3, 0)},
                    RefusedCase{"UncompressedPixelsCutShort", Fields([](TgaFields& s) { s.width = 2; }), Bytes(5, 0)},
                    RefusedCase{"InPlacePixelsCutShort", Fields([](TgaFields& s) { s.width = 2, s.descriptor = 0x20; }),
                                Bytes(5, 0)},
                    RefusedCase{"RunValueCutShort", Fields([](TgaFields& s) { s.imageType = 10; }), Bytes{0x80, 1, 2}},
                    RefusedCase{"LiteralPacketCutShort", Fields([](TgaFields& s) { s.imageType = 10, s.width = 2; }),
                                Bytes{0x01, 1, 2, 3, 4}},
                    RefusedCase{"PacketHeaderMissing", Fields([](TgaFields& s) { s.imageType = 10, s.width = 2; }),
                                Bytes{0x80, 1, 2, 3}},
                    RefusedCase{"PacketPastTheLastPixel", Fields([](TgaFields& s) { s.imageType = 10, s.width = 2; }),
                                Bytes{0x82, 1, 2, 3}}),
    CaseName());

// A header alone must not buy a picture-sized buffer: such data is refused before one is taken.
class TgaTooShort : public testing::TestWithParam<RefusedCase> {};

// The null pointer and the cleared ownership flag after the failure show that the image was left
// without a buffer.
TEST_P(TgaTooShort, FailsWithoutTakingABuffer) {
    const RefusedCase& c = GetParam();
    DecodedImage image;
    EXPECT_EQ(Read(image, MakeTga(c.fields, c.rest)), E_FAIL);
    EXPECT_EQ(image.Pixels, nullptr);
    EXPECT_FALSE(image.OwnsPixels);
}

// 4000 x 4000 pixels of 3 bytes would take 48000000 bytes against the 12 given. Both uncompressed
// cases need reordering and so a buffer, which makes the length check come first. For run-length
// data the bound comes from the length alone: a packet with a 4-byte pixel takes at least 5 bytes
// and yields at most 128 pixels, so 15 bytes cannot fill 385.
INSTANTIATE_TEST_SUITE_P(
    HeaderClaimsMoreThanTheData, TgaTooShort,
    testing::Values(RefusedCase{"UncompressedBottomFirst",
                                Fields([](TgaFields& s) { s.width = 4000, s.height = 4000; }), Bytes(12, 0)},
                    RefusedCase{"UncompressedRightToLeft",
                                Fields([](TgaFields& s) { s.width = 4000, s.height = 4000, s.descriptor = 0x30; }),
                                Bytes(12, 0)},
                    // Three full packets give 384 pixels, one short of the picture.
                    RefusedCase{"RunLengthPacketsTooFew",
                                Fields([](TgaFields& s) { s.imageType = 10, s.width = 385, s.depth = 32; }),
                                Bytes(15, 0)}),
    CaseName());

TEST(TgaReader, IdLongerThanTheDataIsRefused) {
    Bytes file = MakeTga(TgaFields{}, {1, 2, 3});
    // Set in the finished file, because MakeTga would append 200 ID bytes if the field held this
    // value. Only 3 bytes follow the header.
    file[0] = 200;
    DecodedImage image;
    EXPECT_EQ(Read(image, file), E_FAIL);
}

// The run of 3 fills the first row and the first pixel of the second, and the literal 9 ends the
// picture. A reader that started a new packet at each row would lose its place.
TEST(TgaReader, RunLengthPacketMayCarryOnIntoTheNextRow) {
    TgaFields fields;
    fields.imageType = 11;
    fields.width = 2;
    fields.height = 2;
    fields.depth = 8;
    fields.descriptor = 0x20;
    DecodedImage image;
    // Unpacked pixels belong to the image, so they can be compared after the temporary file is
    // gone.
    ASSERT_EQ(Read(image, MakeTga(fields, {0x82, 7, 0x00, 9})), S_OK);
    EXPECT_EQ(PixelsOf(image), (Bytes{7, 7, 7, 9}));
}

}  // namespace
