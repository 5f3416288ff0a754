/*
 * Checks the pixel format table by single rows, by walking it as a whole, and by comparing each
 * row with the memory layout reported for its format. A lookup returns a reference to the table's
 * own row, or to one shared default row when the number is unknown. The tests therefore compare
 * addresses to tell a hit from a miss.
 */
#include "pixels/pixel_format_table.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>

namespace {

TEST(PixelFormatTable, RowsOfKnownFormats) {
    struct Case {
        std::uint32_t format;
        PixelFormatInfo expected;
    };
    // These rows are filled by position, so reordering the fields of PixelFormatInfo would shift
    // the numbers. P8 takes 8 bits per pixel yet lists 8 bits for each channel. Signed formats
    // with two components keep them in green and blue: V8U8 has 0 red bits, and L6V5U5 adds 6 luma
    // bits.
    const Case cases[] = {
        {D3DFMT_R8G8B8, {20, FormatClass::Color, 24, 0, 0, 8, 8, 8, 0, 1}},
        {D3DFMT_P8, {41, FormatClass::Palettized, 8, 0, 8, 8, 8, 8, 1, 1}},
        {D3DFMT_L8, {50, FormatClass::Luminance, 8, 0, 0, 8, 8, 8, 1, 1}},
        {D3DFMT_V8U8, {60, FormatClass::Signed, 16, 0, 0, 0, 8, 8, 1, 1}},
        {D3DFMT_L6V5U5, {61, FormatClass::Signed, 16, 6, 0, 0, 5, 5, 1, 1}},
        {D3DFMT_W11V11U10, {65, FormatClass::Signed, 32, 0, 0, 11, 11, 10, 1, 1}},
        {D3DFMT_YUY2, {0x32595559, FormatClass::Color, 16, 0, 0, 8, 8, 8, 0, 1}},
        {D3DFMT_DXT4, {0x34545844, FormatClass::Color, 16, 0, 3, 5, 6, 5, 0, 1}},
    };
    for (const Case& c : cases) {
        const PixelFormatInfo& row = FindPixelFormat(c.format);
        SCOPED_TRACE(c.format);
        // A miss also yields a readable row, so only the address proves that the table has this
        // format.
        EXPECT_NE(&row, &DefaultFormatInfo);
        EXPECT_EQ(row.Format, c.expected.Format);
        EXPECT_EQ(row.Class, c.expected.Class);
        EXPECT_EQ(row.BitsPerPixel, c.expected.BitsPerPixel);
        EXPECT_EQ(row.LumaBits, c.expected.LumaBits);
        EXPECT_EQ(row.AlphaBits, c.expected.AlphaBits);
        EXPECT_EQ(row.RedBits, c.expected.RedBits);
        EXPECT_EQ(row.GreenBits, c.expected.GreenBits);
        EXPECT_EQ(row.BlueBits, c.expected.BlueBits);
        EXPECT_EQ(row.CanSubstitute, c.expected.CanSubstitute);
        EXPECT_EQ(row.IsTextureFormat, c.expected.IsTextureFormat);
    }
}

TEST(PixelFormatTable, FormatsOutsideTheTableGiveTheDefaultRow) {
    // 0 lies below the smallest number in the table, 80 and 101 fall in the gap between 65 and the
    // large codes, and the last two lie above them all.
    for (std::uint32_t format : {0u, 80u, 101u, 0x7fffffffu, 0xFFFFFFFFu}) {
        const PixelFormatInfo& row = FindPixelFormat(format);
        EXPECT_EQ(&row, &DefaultFormatInfo) << format;
    }
    EXPECT_EQ(DefaultFormatInfo.Class, FormatClass::Color);
    EXPECT_EQ(DefaultFormatInfo.BitsPerPixel, 32u);
    EXPECT_EQ(DefaultFormatInfo.AlphaBits, 8u);
    EXPECT_EQ(DefaultFormatInfo.RedBits, 8u);
    EXPECT_EQ(DefaultFormatInfo.IsTextureFormat, 0u);
    EXPECT_EQ(DefaultFormatInfo.CanSubstitute, 0u);
    const auto table = PixelFormatTable();
    // The default row must lie outside the table's storage; otherwise a walk would meet it, and
    // its address could no longer mark a miss.
    EXPECT_TRUE(&DefaultFormatInfo < table.data() || &DefaultFormatInfo >= table.data() + table.size());
}

TEST(PixelFormatTable, WalkMeetsEveryFormatOnceInTableOrder) {
    // The order is not numeric: 40 and 41 stand between 24 and 25. A row added, removed or moved
    // in the table needs the same change here.
    const std::uint32_t expectedOrder[] = {20,         21,         22,         23,         24,         40,
                                           41,         25,         26,         27,         28,         29,
                                           30,         50,         51,         52,         60,         61,
                                           62,         63,         64,         65,         0x59565955, 0x32595559,
                                           0x31545844, 0x32545844, 0x33545844, 0x34545844, 0x35545844};
    const auto table = PixelFormatTable();
    ASSERT_EQ(table.size(), std::size(expectedOrder));
    std::set<std::uint32_t> seen;
    for (std::size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(table[i].Format, expectedOrder[i]) << "row " << i;
        // The insertion fails for a number already seen, so a duplicate row is caught here.
        EXPECT_TRUE(seen.insert(table[i].Format).second);
        // The lookup must give back this very element, not an equal row elsewhere.
        EXPECT_EQ(&FindPixelFormat(table[i].Format), &table[i]);
    }
}

TEST(PixelFormatTable, OnlyExactRequestsChooseTheNonSubstitutes) {
    std::set<std::uint32_t> notSubstitutes;
    for (const PixelFormatInfo& row : PixelFormatTable()) {
        if (row.CanSubstitute == 0) {
            notSubstitutes.insert(row.Format);
        }
    }
    // Comparing whole sets works both ways: a format missing from this list fails the test just as
    // an extra one does, so every other row must have a nonzero CanSubstitute.
    const std::set<std::uint32_t> expected = {D3DFMT_R8G8B8, D3DFMT_UYVY, D3DFMT_YUY2, D3DFMT_DXT1,
                                              D3DFMT_DXT2,   D3DFMT_DXT3, D3DFMT_DXT4, D3DFMT_DXT5};
    EXPECT_EQ(notSubstitutes, expected);
}

// Every row is a format some surface can hold, and where the table's bits per pixel describe
// storage (all but the DXT rows, whose figure only ranks substitutes) they agree with the
// platform's description of its memory: one pixel, one pair (YUV) or one 4x4 block (DXT).
TEST(PixelFormatTable, EveryRowLiesInMemoryAsThePlatformDescribesIt) {
    const std::set<std::uint32_t> dxtFormats = {D3DFMT_DXT1, D3DFMT_DXT2, D3DFMT_DXT3, D3DFMT_DXT4, D3DFMT_DXT5};
    for (const PixelFormatInfo& row : PixelFormatTable()) {
        const auto format = static_cast<D3DFORMAT>(row.Format);
        SCOPED_TRACE(::testing::Message() << "format " << row.Format);
        const std::optional<FormatLayout> layout = FindFormatLayout(format);
        // The layout is dereferenced below, so a format without one has to end the test here.
        ASSERT_TRUE(layout.has_value());
        const bool dxt = dxtFormats.count(row.Format) != 0;
        EXPECT_EQ(IsDxtFormat(format), dxt);
        if (dxt) {
            EXPECT_EQ(layout->blockWidth * layout->blockHeight, 16u);
            // 8 bytes for 16 pixels are 4 bits per pixel and 16 bytes are 8, which is why
            // BitsPerPixel is not compared for these rows.
            EXPECT_EQ(layout->bytesPerBlock, row.Format == D3DFMT_DXT1 ? 8u : 16u);
            EXPECT_EQ(BytesPerPixel(format), 0u);
        } else {
            EXPECT_EQ(layout->blockHeight, 1u);
            // For a YUV pair, 16 bits times 2 pixels make 32 bits, or 4 bytes per block.
            // BytesPerPixel then gives 0, as it does for DXT, because it has a figure only where a
            // block is a single pixel.
            EXPECT_EQ(layout->bytesPerBlock * 8, row.BitsPerPixel * layout->blockWidth);
            EXPECT_EQ(BytesPerPixel(format), layout->blockWidth == 1 ? row.BitsPerPixel / 8 : 0u);
        }
    }
    // The default row's own Format has no layout, so it cannot be taken for a format that a
    // surface is stored in.
    EXPECT_FALSE(FindFormatLayout(static_cast<D3DFORMAT>(DefaultFormatInfo.Format)).has_value());
}

}  // namespace
