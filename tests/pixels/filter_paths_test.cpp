/*
 * Runs ConvertAndFilter on small images and checks which path a request takes: raw copy, same-size
 * conversion, or the None, Point, Linear, Triangle and Box filters. Most tests go through Convert,
 * which turns two TestImages into regions; the rectangle tests build their own regions to control
 * bounds. Paths are told apart by their output, such as X bits that survive a raw copy or a Box
 * result equal to the Triangle one. Expected values come from worked arithmetic or from a second
 * conversion that must agree or differ.
 */
#include <gtest/gtest.h>

#include <cfenv>
#include <vector>

#include "pixels/surface_loading.h"
#include "tests/pixels/pixel_test_support.h"

namespace {

using namespace ImageFilter;

// A key of 0 means no colour key: the raw-copy cases pass it and expect black pixels to keep their
// X bits.
HRESULT Convert(TestImage& destination, TestImage& source, DWORD filter, D3DCOLOR key = 0,
                const PaletteEntry* destinationPalette = nullptr, const PaletteEntry* sourcePalette = nullptr) {
    SurfaceRegion to = destination.Region(0, destinationPalette);
    return ConvertAndFilter(to, source.Region(key, sourcePalette), filter);
}

// Equal format and size copy the bytes, X bits included; anything else converts and writes X as 0.
TEST(ConvertAndFilter, RawCopyOrConversion) {
    struct Case {
        DWORD filter;
        D3DCOLOR key;
        bool copiesRaw;
    };
    // At equal size and format the filter makes no difference, nor does Dither. A colour key does,
    // since each pixel then has to be examined.
    const Case cases[] = {
        {None, 0, true},
        {Point, 0, true},
        {Linear, 0, true},
        {Triangle, 0, true},
        {Box, 0, true},
        {Triangle | Dither, 0, true},
        {Triangle, 0xFF000000, false},
    };
    for (const Case& c : cases) {
        TestImage source(D3DFMT_X8R8G8B8, 128, 128, 4);
        source.FillRandom(7);
        source.SetPixel(5, 6, 0x12000000);  // black with X bits: keyed by 0xFF000000
        TestImage destination(D3DFMT_X8R8G8B8, 128, 128, 4, 0, 0xEE);
        ASSERT_EQ(Convert(destination, source, c.filter, c.key), D3D_OK);
        if (c.copiesRaw) {
            EXPECT_EQ(destination.bytes, source.bytes) << std::hex << c.filter;
        } else {
            for (UINT y = 0; y < 128; ++y) {
                for (UINT x = 0; x < 128; ++x) {
                    const std::uint32_t expected = (source.Pixel(x, y) & 0xFFFFFF) == 0 ? 0
                                                                                        : source.Pixel(x, y) & 0xFFFFFF;
                    ASSERT_EQ(destination.Pixel(x, y), expected) << x << ", " << y;
                }
            }
        }
    }
}

// An X8R8G8B8 pixel counts as opaque whatever its X bits hold, so 0x55000000 matches the key
// 0xFF000000. The match is exact: one step of blue is enough to keep the second pixel, which comes
// out with alpha 0xFF.
TEST(ConvertAndFilter, ColourKeyedPixelsBecomeTransparentBlack) {
    TestImage source(D3DFMT_X8R8G8B8, 3, 1, 4);
    source.SetPixel(0, 0, 0x55000000);
    source.SetPixel(1, 0, 0x00000001);
    source.SetPixel(2, 0, 0x00102030);
    TestImage destination(D3DFMT_A8R8G8B8, 3, 1, 4);
    ASSERT_EQ(Convert(destination, source, Point, 0xFF000000), D3D_OK);
    EXPECT_EQ(destination.Pixel(0, 0), 0x00000000u);
    EXPECT_EQ(destination.Pixel(1, 0), 0xFF000001u);
    EXPECT_EQ(destination.Pixel(2, 0), 0xFF102030u);
}

TEST(ConvertAndFilter, SameSizeConversionDithersOnlyWhenAsked) {
    TestImage source(D3DFMT_X8R8G8B8, 16, 4, 4);
    for (UINT y = 0; y < 4; ++y) {
        for (UINT x = 0; x < 16; ++x) {
            source.SetPixel(x, y, 0x00040404);  // 4/255: between two 5-bit steps
        }
    }
    TestImage plain(D3DFMT_R5G6B5, 16, 4, 2);
    TestImage dithered(D3DFMT_R5G6B5, 16, 4, 2);
    ASSERT_EQ(Convert(plain, source, Triangle), D3D_OK);
    ASSERT_EQ(Convert(dithered, source, Triangle | Dither), D3D_OK);
    // 4/255 x 31 = 0.486: 0 with the 0.5 offset, 1 where the offset exceeds 0.514.
    for (UINT y = 0; y < 4; ++y) {
        for (UINT x = 0; x < 16; ++x) {
            EXPECT_EQ(plain.Pixel(x, y) >> 11, 0u);
        }
    }
    // The red field is trunc(0.486 + offset). The four pixels checked give 1.455, 0.955, 1.205 and
    // 0.518, hence 1, 0, 1, 0.
    EXPECT_EQ(dithered.Pixel(0, 0) >> 11, 1u);  // offset 31/32
    EXPECT_EQ(dithered.Pixel(1, 0) >> 11, 0u);  // 15/32
    EXPECT_EQ(dithered.Pixel(1, 1) >> 11, 1u);  // 23/32
    EXPECT_EQ(dithered.Pixel(0, 3) >> 11, 0u);  // 1/32
}

TEST(ConvertAndFilter, PalettisedCopiesOnlyWithTheSamePalette) {
    std::vector<PaletteEntry> palette(PaletteSize, PaletteEntry{1, 2, 3, 255});
    palette[2] = {10, 20, 30, 255};
    palette[9] = {10, 20, 30, 255};  // the same colour as entry 2
    std::vector<PaletteEntry> other = palette;
    // Entry 200 is not the one the checked pixel uses, yet a palette that differs only there must
    // still lead to a conversion.
    other[200] = {0, 0, 0, 0};
    TestImage source(D3DFMT_P8, 4, 1, 1);
    source.SetPixel(0, 0, 9);
    TestImage copied(D3DFMT_P8, 4, 1, 1);
    TestImage converted(D3DFMT_P8, 4, 1, 1);
    ASSERT_EQ(Convert(copied, source, Point, 0, palette.data(), palette.data()), D3D_OK);
    ASSERT_EQ(Convert(converted, source, Point, 0, other.data(), palette.data()), D3D_OK);
    EXPECT_EQ(copied.Pixel(0, 0), 9u);
    // Index 9 is looked up as 10, 20, 30 and then searched for in the other palette, where entries
    // 2 and 9 match equally well.
    EXPECT_EQ(converted.Pixel(0, 0), 2u);  // the nearest entry, lowest index first
}

TEST(ConvertAndFilter, SignedDataResizesOnlyWithNoneOrPoint) {
    struct Case {
        D3DFORMAT destinationFormat;
        UINT destinationSize;
        DWORD filter;
        HRESULT expected;
    };
    // The source is 8x8 V8U8, so size 4 means resizing and size 8 does not. That is why Triangle
    // passes at size 8 and fails at size 4. Another signed format is accepted, while an unsigned
    // one fails even with Point and at equal size.
    const Case cases[] = {
        {D3DFMT_V8U8, 4, Point | Dither, D3D_OK},
        {D3DFMT_V8U8, 4, None, D3D_OK},
        {D3DFMT_V8U8, 4, Triangle, E_FAIL},
        {D3DFMT_V8U8, 4, Linear, E_FAIL},
        {D3DFMT_V8U8, 4, Box, E_FAIL},
        {D3DFMT_V8U8, 8, Triangle, D3D_OK},
        {D3DFMT_Q8W8V8U8, 4, Point, D3D_OK},
        {D3DFMT_A8R8G8B8, 8, Point, E_FAIL},
        {D3DFMT_A8R8G8B8, 4, Point, E_FAIL},
    };
    for (const Case& c : cases) {
        TestImage source(D3DFMT_V8U8, 8, 8, 2);
        source.FillRandom(3);
        // V8U8 takes two bytes per pixel; the other two formats in the table take four.
        const UINT bpp = c.destinationFormat == D3DFMT_V8U8 ? 2 : 4;
        TestImage destination(c.destinationFormat, c.destinationSize, c.destinationSize, bpp);
        EXPECT_EQ(Convert(destination, source, c.filter), c.expected)
            << c.destinationFormat << " " << c.destinationSize << " filter " << c.filter;
    }
    // Unsigned into signed fails just the same.
    TestImage colour(D3DFMT_A8R8G8B8, 8, 8, 4);
    TestImage bump(D3DFMT_V8U8, 8, 8, 2);
    EXPECT_EQ(Convert(bump, colour, Point), E_FAIL);
}

TEST(ConvertAndFilter, InvalidFilterWordsAndMissingCodecs) {
    TestImage source(D3DFMT_A8R8G8B8, 4, 4, 4);
    TestImage destination(D3DFMT_A8R8G8B8, 2, 2, 4);
    // A bad filter word gives D3DERR_INVALIDCALL, distinct from the E_FAIL that an unsupported
    // format gives below.
    for (DWORD filter : {0u, 6u, 0x100004u, 0x10000u, 0xFFFFu, USE_DEFAULT}) {
        EXPECT_EQ(Convert(destination, source, filter), D3DERR_INVALIDCALL) << std::hex << filter;
    }
    // The address flags and Dither combine freely with a filter, ClampW included, although these
    // images have no depth.
    EXPECT_EQ(Convert(destination, source, Triangle | ClampU | ClampV | ClampW | Dither), D3D_OK);
    // D16 has to be refused on either side of the conversion.
    TestImage depth(D3DFMT_D16, 2, 2, 2);
    EXPECT_EQ(Convert(depth, source, Point), E_FAIL);
    EXPECT_EQ(Convert(destination, depth, Point), E_FAIL);
}

// A8 writes its alpha as a byte: trunc(0.5 + 255 a), so an alpha of v/255 comes back as v.
std::vector<std::uint32_t> ResampleA8(const std::vector<BYTE>& values, UINT sourceWidth, UINT sourceHeight, UINT width,
                                      UINT height, DWORD filter) {
    TestImage source(D3DFMT_A8, sourceWidth, sourceHeight, 1);
    // Replaces the whole buffer, so values must hold sourceWidth * sourceHeight bytes, row after
    // row without padding.
    source.bytes = values;
    TestImage destination(D3DFMT_A8, width, height, 1, 0, 0xEE);
    EXPECT_EQ(Convert(destination, source, filter), D3D_OK);
    return std::vector<std::uint32_t>(destination.bytes.begin(), destination.bytes.end());
}

// Point takes source column floor(x * source / destination): from 3 to 2 columns that is 0 and 1,
// giving 10 and 20. Linear from 4 to 2 blends columns 2x - 1 and 2x. For x = 0 that is -1 and 0:
// wrapping reads column 3, (0 + 40) / 2 = 20, while clamping reads column 0 twice and gives 40.
// For x = 1 both give (100 + 200) / 2 = 150.
TEST(ConvertAndFilter, FiltersOnSmallImages) {
    struct Case {
        const char* what;
        std::vector<BYTE> source;
        UINT sourceWidth, sourceHeight, width, height;
        DWORD filter;
        std::vector<std::uint32_t> expected;
    };
    // Triangle from 4 to 2 weighs four neighbouring columns 1/16, 7/16, 7/16, 1/16. With wrapping
    // the first result is (255 + 7 * 0 + 7 * 64 + 128) / 16 = 51.9, stored as 52. In the clamped
    // case column -1 repeats column 0, so (0 + 0 + 448 + 128) / 16 = 36.
    const std::vector<BYTE> row4 = {0, 64, 128, 255};
    // Box averages 2x2 source pixels: (0 + 4 + 1 + 2) / 4 = 1.75 is stored as 2, and (8 + 9 + 3 +
    // 100) / 4 = 30. Along a side of length 1 it averages pairs only. None copies the overlap at
    // the top left, so a larger destination is filled up with 0 and a smaller one crops.
    const Case cases[] = {
        {"point 3 to 2 columns", {10, 20, 30}, 3, 1, 2, 1, Point, {10, 20}},
        {"point 2 to 4 columns", {10, 20}, 2, 1, 4, 1, Point, {10, 10, 20, 20}},
        {"point 3 to 2 rows", {10, 20, 30}, 1, 3, 1, 2, Point, {10, 20}},
        {"linear 4 to 2 wraps", {40, 100, 200, 0}, 4, 1, 2, 1, Linear, {20, 150}},
        {"linear 4 to 2 clamps", {40, 100, 200, 0}, 4, 1, 2, 1, Linear | ClampU, {40, 150}},
        {"triangle 4 to 2 wraps", row4, 4, 1, 2, 1, Triangle, {52, 172}},
        {"triangle 4 to 2 clamps", {0, 64, 128, 254}, 4, 1, 2, 1, Triangle | ClampU, {36, 187}},
        {"triangle 2 to 4 clamps", {0, 200}, 2, 1, 4, 1, Triangle | ClampU, {0, 50, 150, 200}},
        {"box 4x2 to 2x1", {0, 4, 8, 9, 1, 2, 3, 100}, 4, 2, 2, 1, Box, {2, 30}},
        {"box 1x4 to 1x2", {10, 20, 30, 42}, 1, 4, 1, 2, Box, {15, 36}},
        {"box 2x1 to 1x1", {10, 20}, 2, 1, 1, 1, Box, {15}},
        {"none 2x2 into 3x3", {1, 2, 3, 4}, 2, 2, 3, 3, None, {1, 2, 0, 3, 4, 0, 0, 0, 0}},
        {"none 3x2 into 2x1", {1, 2, 3, 4, 5, 6}, 3, 2, 2, 1, None, {1, 2}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ResampleA8(c.source, c.sourceWidth, c.sourceHeight, c.width, c.height, c.filter), c.expected)
            << c.what;
    }
}

TEST(ConvertAndFilter, NoneClearsToTransparentBlack) {
    TestImage source(D3DFMT_A8R8G8B8, 2, 2, 4);
    source.FillRandom(11);
    for (D3DFORMAT format : {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8}) {
        TestImage destination(format, 4, 4, 4, 0, 0xEE);
        ASSERT_EQ(Convert(destination, source, None), D3D_OK);
        // An X8R8G8B8 destination stores its X byte as 0, so the source alpha is masked out of the
        // expected value.
        const std::uint32_t keep = format == D3DFMT_A8R8G8B8 ? 0xFFFFFFFF : 0x00FFFFFF;
        for (UINT y = 0; y < 4; ++y) {
            for (UINT x = 0; x < 4; ++x) {
                const std::uint32_t expected = x < 2 && y < 2 ? source.Pixel(x, y) & keep : 0;
                EXPECT_EQ(destination.Pixel(x, y), expected) << format << " " << x << ", " << y;
            }
        }
    }
}

// A Box request that is not an exact halving is served by the triangle filter.
TEST(ConvertAndFilter, BoxFallsBackToTriangle) {
    TestImage source(D3DFMT_A8R8G8B8, 256, 256, 4);
    source.FillRandom(5);
    // Halving 256 would give 128, so 100 does not qualify for the box filter.
    TestImage viaBox(D3DFMT_A8R8G8B8, 100, 100, 4);
    TestImage viaTriangle(D3DFMT_A8R8G8B8, 100, 100, 4);
    ASSERT_EQ(Convert(viaBox, source, Box), D3D_OK);
    ASSERT_EQ(Convert(viaTriangle, source, Triangle), D3D_OK);
    EXPECT_EQ(viaBox.bytes, viaTriangle.bytes);
    TestImage viaLinear(D3DFMT_A8R8G8B8, 100, 100, 4);
    ASSERT_EQ(Convert(viaLinear, source, Linear), D3D_OK);
    // Shows that this image does tell filters apart; otherwise the equality above would prove
    // little.
    EXPECT_NE(viaLinear.bytes, viaTriangle.bytes);
}

// 5 / 2 rounds down to 2, so this still counts as a halving. The 4x4 reference holds the same
// pixels without the fifth column and row, and both must shrink to the same bytes.
TEST(ConvertAndFilter, BoxFiveByFiveIgnoresTheLastColumnAndRow) {
    TestImage source(D3DFMT_A8R8G8B8, 5, 5, 4);
    source.FillRandom(9);
    TestImage reference(D3DFMT_A8R8G8B8, 4, 4, 4);
    for (UINT y = 0; y < 4; ++y) {
        for (UINT x = 0; x < 4; ++x) {
            reference.SetPixel(x, y, source.Pixel(x, y));
        }
    }
    for (DWORD filter : {Box, Box | Dither}) {  // the integer path, then the float path
        TestImage fromFive(D3DFMT_A8R8G8B8, 2, 2, 4);
        TestImage fromFour(D3DFMT_A8R8G8B8, 2, 2, 4);
        ASSERT_EQ(Convert(fromFive, source, filter), D3D_OK);
        ASSERT_EQ(Convert(fromFour, reference, filter), D3D_OK);
        EXPECT_EQ(fromFive.bytes, fromFour.bytes) << filter;
    }
}

TEST(ConvertAndFilter, ResultsIgnoreTheThreadRoundingMode) {
    // 37x23 to 18x11 is a halving rounded down, so the Box entry really runs the box filter here.
    TestImage source(D3DFMT_A8R8G8B8, 37, 23, 4);
    source.FillRandom(21);
    for (DWORD filter : {Triangle, Linear | ClampU, Box | Dither, Point | Dither}) {
        TestImage reference(D3DFMT_R5G6B5, 18, 11, 2);
        ASSERT_EQ(Convert(reference, source, filter), D3D_OK);
        for (int mode : {FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
            TestImage result(D3DFMT_R5G6B5, 18, 11, 2);
            std::fesetround(mode);
            const HRESULT hr = Convert(result, source, filter);
            // Restored before any check, because a failing ASSERT_EQ leaves the test at once and
            // would pass the changed mode on to later tests.
            std::fesetround(FE_TONEAREST);
            ASSERT_EQ(hr, D3D_OK);
            EXPECT_EQ(result.bytes, reference.bytes) << "filter " << filter << " mode " << mode;
        }
    }
}

// Every path, on a rectangle inside larger images whose memory ends at the rectangle's last
// byte, leaves every byte outside the destination rectangle alone and reads nothing beyond.
TEST(ConvertAndFilter, PathsStayInsideTheirRectangles) {
    struct Case {
        D3DFORMAT sourceFormat, destinationFormat;
        UINT sourceWidth, sourceHeight, width, height;
        DWORD filter;
    };
    const Case cases[] = {
        {D3DFMT_A8R8G8B8, D3DFMT_A8R8G8B8, 6, 5, 6, 5, Point},  // raw copy
        {D3DFMT_A8R8G8B8, D3DFMT_R5G6B5, 6, 5, 6, 5, Point},    // same size
        {D3DFMT_A8R8G8B8, D3DFMT_R5G6B5, 6, 5, 9, 7, None},
        {D3DFMT_A8R8G8B8, D3DFMT_A8R8G8B8, 6, 5, 9, 7, Point},
        {D3DFMT_A8R8G8B8, D3DFMT_A8R8G8B8, 12, 10, 6, 5, Box},  // integer path
        {D3DFMT_A8R8G8B8, D3DFMT_R5G6B5, 13, 11, 6, 5, Box},    // float path
        {D3DFMT_A8R8G8B8, D3DFMT_A8R8G8B8, 6, 5, 9, 7, Linear},
        {D3DFMT_A8R8G8B8, D3DFMT_A8R8G8B8, 9, 7, 6, 5, Linear | ClampU | ClampV},
        {D3DFMT_A8R8G8B8, D3DFMT_A8R8G8B8, 6, 5, 9, 7, Triangle},
        {D3DFMT_A8R8G8B8, D3DFMT_A8R8G8B8, 9, 7, 1, 1, Triangle | ClampU},
    };
    const UINT left = 3, top = 2;
    for (const Case& c : cases) {
        // Pitches are in bytes: three pixels of margin on the left and two on the right of the
        // source, one on the right of the destination.
        const UINT pitch = (left + c.sourceWidth + 2) * 4;
        // Full rows down to the one before the last, then only as far as the rectangle's right
        // edge. The first case has pitch 44 and 6 * 44 + 9 * 4 = 300 bytes. A read past the
        // rectangle's end leaves the vector, where a memory checker can see it; the loop below
        // looks at writes only.
        std::vector<BYTE> sourceBytes(std::size_t{pitch} * (top + c.sourceHeight - 1) + (left + c.sourceWidth) * 4);
        TestRandom(1).Fill(sourceBytes);
        const UINT bpp = c.destinationFormat == D3DFMT_R5G6B5 ? 2 : 4;
        const UINT destinationPitch = (left + c.width + 1) * bpp;
        const std::size_t destinationSize = std::size_t{destinationPitch} * (top + c.height - 1) +
                                            (left + c.width) * bpp;
        std::vector<BYTE> destinationBytes(destinationSize, 0xEE);
        // The box holds left, top, right, bottom, front and back, with right, bottom and back
        // exclusive.
        SurfaceRegion source = RegionOver(sourceBytes.data(), c.sourceFormat, pitch,
                                          PixelBox{left, top, left + c.sourceWidth, top + c.sourceHeight, 0, 1});
        SurfaceRegion destination = RegionOver(destinationBytes.data(), c.destinationFormat, destinationPitch,
                                               PixelBox{left, top, left + c.width, top + c.height, 0, 1});
        ASSERT_EQ(ConvertAndFilter(destination, source, c.filter), D3D_OK) << c.filter;
        for (std::size_t i = 0; i < destinationSize; ++i) {
            // Turns a byte offset back into a row and column, so margins within the rows are
            // checked as well as the rows above.
            const std::size_t y = i / destinationPitch, x = (i % destinationPitch) / bpp;
            const bool inside = y >= top && y < top + c.height && x >= left && x < left + c.width;
            if (!inside) {
                ASSERT_EQ(destinationBytes[i], 0xEE) << "filter " << c.filter << " byte " << i;
            }
        }
    }
}

// Sizes of zero: an empty destination takes nothing; an empty source gives nothing to sample.
TEST(ConvertAndFilter, EmptyRectangles) {
    TestImage source(D3DFMT_A8R8G8B8, 4, 4, 4);
    TestImage destination(D3DFMT_A8R8G8B8, 4, 4, 4, 0, 0xEE);
    // Left equals right, so the width is 0 although the height is 2.
    SurfaceRegion emptyDestination = destination.Region(PixelBox{1, 1, 1, 3, 0, 1});
    for (DWORD filter : {None, Point, Linear, Triangle, Box}) {
        EXPECT_EQ(ConvertAndFilter(emptyDestination, source.Region(), filter), D3D_OK) << filter;
    }
    SurfaceRegion whole = destination.Region();
    const SurfaceRegion emptySource = source.Region(PixelBox{2, 0, 2, 4, 0, 1});
    EXPECT_EQ(ConvertAndFilter(whole, emptySource, Point), E_FAIL);
    EXPECT_EQ(ConvertAndFilter(whole, emptySource, Triangle), E_FAIL);
    // None needs no sample: with nothing to copy it only clears the destination, so an empty
    // source is no error. It runs last because the pixel check below relies on its result.
    EXPECT_EQ(ConvertAndFilter(whole, emptySource, None), D3D_OK);  // all cleared
    EXPECT_EQ(destination.Pixel(3, 3), 0u);
}

}  // namespace
