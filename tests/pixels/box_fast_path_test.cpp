/*
 * Checks the Box filter of ConvertAndFilter, with source and destination in the same format,
 * against a slow reference that averages each bit field on its own. Random images in many formats
 * and sizes go through both and must agree bit for bit. A second test fixes the rounding of a
 * one-bit alpha field with hand-made pixels.
 */
#include <gtest/gtest.h>

#include <vector>

#include "pixels/surface_loading.h"
#include "tests/pixels/pixel_test_support.h"

namespace {

struct FieldLayout {
    unsigned shift, bits;
};

struct FormatFields {
    D3DFORMAT format;
    UINT bytes;
    std::vector<FieldLayout> fields;  // the X fields are not listed: they come out 0
};

// The rule itself, field by field: (s0 + s1 + s2 + s3 + 2) >> 2.
std::uint32_t AverageByFields(const FormatFields& f, std::uint32_t p0, std::uint32_t p1, std::uint32_t p2,
                              std::uint32_t p3) {
    std::uint32_t word = 0;
    for (const FieldLayout& field : f.fields) {
        const std::uint32_t mask = (1u << field.bits) - 1u;
        // Four 5-bit values 31, 31, 30 and 0 give (92 + 2) >> 2 = 23. Four full fields give (124 +
        // 2) >> 2 = 31, so the result never spills into the next field.
        const std::uint32_t sum = ((p0 >> field.shift) & mask) + ((p1 >> field.shift) & mask) +
                                  ((p2 >> field.shift) & mask) + ((p3 >> field.shift) & mask) + 2;
        word |= (sum >> 2) << field.shift;
    }
    return word;
}

// The integer path gives the rule's bits for every format that has it, on random pixels,
// over widths that exercise the wide loop and its remainder, and odd source sizes.
TEST(BoxFastPath, MatchesTheFieldRuleOnRandomImages) {
    const FormatFields formats[] = {
        {D3DFMT_A8R8G8B8, 4, {{0, 8}, {8, 8}, {16, 8}, {24, 8}}},
        {D3DFMT_X8R8G8B8, 4, {{0, 8}, {8, 8}, {16, 8}}},
        {D3DFMT_R5G6B5, 2, {{0, 5}, {5, 6}, {11, 5}}},
        {D3DFMT_X1R5G5B5, 2, {{0, 5}, {5, 5}, {10, 5}}},
        {D3DFMT_A1R5G5B5, 2, {{0, 5}, {5, 5}, {10, 5}, {15, 1}}},
        {D3DFMT_A4R4G4B4, 2, {{0, 4}, {4, 4}, {8, 4}, {12, 4}}},
        {D3DFMT_R3G3B2, 1, {{0, 2}, {2, 3}, {5, 3}}},
        {D3DFMT_A8, 1, {{0, 8}}},
        {D3DFMT_A8R3G3B2, 2, {{0, 2}, {2, 3}, {5, 3}, {8, 8}}},
        {D3DFMT_X4R4G4B4, 2, {{0, 4}, {4, 4}, {8, 4}}},
        {D3DFMT_L8, 1, {{0, 8}}},
        {D3DFMT_A8L8, 2, {{0, 8}, {8, 8}}},
        {D3DFMT_A4L4, 1, {{0, 4}, {4, 4}}},
    };
    struct Size {
        UINT width, height;
    };
    const Size sizes[] = {{2, 2}, {3, 3}, {8, 2}, {17, 5}, {64, 64}, {131, 6}};
    for (const FormatFields& f : formats) {
        for (const Size& size : sizes) {
            TestImage source(f.format, size.width, size.height, f.bytes, 3);
            source.FillRandom(size.width * 131 + f.format);
            // An odd last column or row is dropped: 17 x 5 becomes 8 x 2, and 3 x 3 a single
            // pixel.
            const UINT width = size.width / 2, height = size.height / 2;
            // The 0xEE fill is what the check after each row looks for, so a write past the last
            // pixel shows up.
            TestImage destination(f.format, width, height, f.bytes, 1, 0xEE);
            SurfaceRegion to = destination.Region();
            ASSERT_EQ(ConvertAndFilter(to, source.Region(), ImageFilter::Box), D3D_OK);
            for (UINT y = 0; y < height; ++y) {
                for (UINT x = 0; x < width; ++x) {
                    // Each destination pixel covers a 2 x 2 source block. For 17 x 5 the last one,
                    // (7, 1), reads columns 14 and 15 of rows 2 and 3, so column 16 and row 4 are
                    // never used.
                    const std::uint32_t expected =
                        AverageByFields(f, source.Pixel(2 * x, 2 * y), source.Pixel(2 * x + 1, 2 * y),
                                        source.Pixel(2 * x, 2 * y + 1), source.Pixel(2 * x + 1, 2 * y + 1));
                    ASSERT_EQ(destination.Pixel(x, y), expected) << "format " << f.format << " size " << size.width
                                                                 << "x" << size.height << " at " << x << ", " << y;
                }
                // The pitch padding after each row stays untouched.
                EXPECT_EQ(destination.bytes[std::size_t{y} * destination.pitch + width * f.bytes], 0xEE);
            }
        }
    }
}

// Two of four set alpha bits already set the average's bit.
TEST(BoxFastPath, AlphaBitNeedsTwoOfFour) {
    TestImage source(D3DFMT_A1R5G5B5, 4, 2, 2);
    // The first two pixels lie in the left block: (1 + 1 + 2) >> 2 = 1. The third is alone in the
    // right block: (1 + 2) >> 2 = 0.
    source.SetPixel(0, 0, 0x8000);
    source.SetPixel(1, 1, 0x8000);
    source.SetPixel(2, 0, 0x8000);
    TestImage destination(D3DFMT_A1R5G5B5, 2, 1, 2);
    SurfaceRegion to = destination.Region();
    ASSERT_EQ(ConvertAndFilter(to, source.Region(), ImageFilter::Box), D3D_OK);
    EXPECT_EQ(destination.Pixel(0, 0), 0x8000u);
    EXPECT_EQ(destination.Pixel(1, 0), 0x0000u);
}

}  // namespace
