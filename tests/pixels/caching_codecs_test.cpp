#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "pixels/dxt_blocks.h"
#include "pixels/surface_loading.h"
#include "tests/pixels/fake_surface.h"
#include "tests/pixels/pixel_test_support.h"

namespace {

SurfaceRegion SurfaceOver(std::vector<BYTE>& bytes, D3DFORMAT format, UINT pitch, UINT width, UINT height,
                          PixelBox box) {
    SurfaceRegion region = RegionOver(bytes.data(), format, pitch, box);
    region.Bounds = WholeBox(width, height);
    return region;
}

std::vector<std::uint32_t> DecodeDxt1(const std::vector<BYTE>& bytes, std::size_t offset = 0) {
    std::uint32_t pixels[DxtBlockPixels];
    DecodeDxt1Block(bytes.data() + offset, pixels);
    return std::vector<std::uint32_t>(std::begin(pixels), std::end(pixels));
}

TEST(CachingCodecs, DescribeTheWholeSurface) {
    std::vector<BYTE> bytes(64);
    for (D3DFORMAT format :
         {D3DFMT_UYVY, D3DFMT_YUY2, D3DFMT_DXT1, D3DFMT_DXT2, D3DFMT_DXT3, D3DFMT_DXT4, D3DFMT_DXT5}) {
        auto codec = CreatePixelCodec(SurfaceOver(bytes, format, 16, 8, 8, PixelBox{2, 4, 6, 8, 0, 1}));
        ASSERT_NE(codec, nullptr) << format;
        EXPECT_FALSE(codec->IsAddressable);
        EXPECT_FALSE(codec->IsSigned);
        EXPECT_EQ(codec->BytesPerPixel, 0u);
        EXPECT_EQ(codec->Pixels, bytes.data());
        EXPECT_EQ(codec->Region.Left, 2u);
        EXPECT_EQ(codec->Region.Top, 4u);
        EXPECT_EQ(codec->Width, 4u);
    }
}

TEST(Yuv422Codec, ReadsStudioRange) {
    // UYVY in memory: U, Y0, V, Y1.
    std::vector<BYTE> bytes = {128, 235, 128, 16};
    auto codec = CreatePixelCodec(SurfaceOver(bytes, D3DFMT_UYVY, 4, 2, 1, WholeBox(2, 1)));
    FloatColor row[2];
    codec->ReadRow(0, 0, row);
    const float white = 219.0f * 0.00456621f;
    EXPECT_LT(white, 1.0f);
    EXPECT_EQ(row[0], (FloatColor{white, white, white, 1.0f}));
    EXPECT_EQ(row[1], (FloatColor{0.0f, 0.0f, 0.0f, 1.0f}));
    // Out-of-range results are clamped to 0..1.
    std::vector<BYTE> extreme = {255, 255, 255, 0, 0, 0, 0, 0};  // UYVY: U 255, Y0 255, V 255, Y1 0; then zeros
    auto clamped = CreatePixelCodec(SurfaceOver(extreme, D3DFMT_UYVY, 8, 4, 1, WholeBox(4, 1)));
    FloatColor four[4];
    clamped->ReadRow(0, 0, four);
    EXPECT_EQ(four[0].r, 1.0f);
    EXPECT_EQ(four[0].b, 1.0f);
    EXPECT_GT(four[0].g, 0.0f);
    EXPECT_LT(four[0].g, 1.0f);
    EXPECT_EQ(four[2].r, 0.0f);
    EXPECT_EQ(four[2].b, 0.0f);
    EXPECT_GT(four[2].g, 0.0f);
}

TEST(Yuv422Codec, WritesLumaAndTheEvenPixelsChroma) {
    struct Case {
        FloatColor first, second;
        std::vector<BYTE> expected;  // YUY2: Y0, U, Y1, V
    };
    const Case cases[] = {
        {{1, 1, 1, 1}, {1, 1, 1, 1}, {235, 128, 235, 128}},
        {{0, 0, 0, 1}, {0, 0, 0, 1}, {16, 128, 16, 128}},
        {{1, 0, 0, 1}, {0, 0, 1, 1}, {81, 91, 41, 240}},  // U and V of the red pixel only
    };
    for (const Case& c : cases) {
        std::vector<BYTE> bytes(4, 0x55);
        {
            SurfaceRegion region = SurfaceOver(bytes, D3DFMT_YUY2, 4, 2, 1, WholeBox(2, 1));
            region.UseDither = true;  // has no effect on YUV
            auto codec = CreatePixelCodec(region);
            const FloatColor row[2] = {c.first, c.second};
            codec->WriteRow(0, 0, row);
            EXPECT_EQ(bytes, std::vector<BYTE>(4, 0x55)) << "stored only when the codec lets go of the row";
        }
        EXPECT_EQ(bytes, c.expected) << c.first << " " << c.second;
    }
}

// A region starting at an odd column shares its first pair with the pixel to its left; that
// pair is decoded and stored again, and the region's pixel adds only its luma.
TEST(Yuv422Codec, OddRegionKeepsItsNeighbour) {
    std::vector<BYTE> bytes = {90, 100, 160, 50, 128, 60, 128, 70};  // UYVY: two pairs
    {
        auto codec = CreatePixelCodec(SurfaceOver(bytes, D3DFMT_UYVY, 8, 4, 1, PixelBox{1, 0, 3, 1, 0, 1}));
        ASSERT_EQ(codec->Width, 2u);
        const FloatColor row[2] = {{1, 1, 1, 1}, {0, 0, 0, 1}};
        codec->WriteRow(0, 0, row);
    }
    // Pixel 0 re-encoded from its decoded colour: within a step or two of what it was.
    EXPECT_NEAR(bytes[0], 90, 2);
    EXPECT_NEAR(bytes[1], 100, 1);
    EXPECT_NEAR(bytes[2], 160, 2);
    EXPECT_EQ(bytes[3], 235);  // the region's white pixel
    EXPECT_EQ(bytes[4], 128);  // black: neutral chroma
    EXPECT_EQ(bytes[5], 16);
    EXPECT_NEAR(bytes[7], 70, 1);  // pixel 3 lies outside the region: re-encoded only
}

TEST(DxtCodec, PremultipliedAlphaIsDividedOut) {
    struct Case {
        D3DFORMAT format;
        std::vector<BYTE> alphaHalf;
        std::uint32_t color0;
        FloatColor expected;
    };
    const float k = 1.0f / 255;
    const Case cases[] = {
        {D3DFMT_DXT2, std::vector<BYTE>(8, 0x00), 0xF800, {0, 0, 0, 0}},
        {D3DFMT_DXT4, {132, 132, 0, 0, 0, 0, 0, 0}, 0x4000, {0.5f, 0, 0, 132 * k}},  // red byte 66
        {D3DFMT_DXT2, std::vector<BYTE>(8, 0x11), 0x4000, {1.0f, 0, 0, 17 * k}},     // red above alpha
        {D3DFMT_DXT3, std::vector<BYTE>(8, 0x11), 0x4000, {66 * k, 0, 0, 17 * k}},   // not premultiplied
    };
    for (const Case& c : cases) {
        std::vector<BYTE> bytes = c.alphaHalf;
        const std::vector<BYTE> colour = {
            BYTE(c.color0), BYTE(c.color0 >> 8), BYTE(c.color0), BYTE(c.color0 >> 8), 0, 0, 0, 0};
        bytes.insert(bytes.end(), colour.begin(), colour.end());
        auto codec = CreatePixelCodec(SurfaceOver(bytes, c.format, 16, 4, 4, WholeBox(4, 4)));
        FloatColor row[4];
        codec->ReadRow(2, 0, row);
        EXPECT_EQ(row[3], c.expected) << c.format;
    }
}

// Small mip levels: a 2x2 surface repeats its pixels across the block, a 1x1 fills it.
TEST(DxtCodec, TinySurfacesReplicateTheirPixels) {
    std::vector<BYTE> bytes(8, 0xAA);
    {
        auto codec = CreatePixelCodec(SurfaceOver(bytes, D3DFMT_DXT1, 8, 2, 2, WholeBox(2, 2)));
        const FloatColor black{0, 0, 0, 1}, white{1, 1, 1, 1};
        const FloatColor top[2] = {black, white}, bottom[2] = {white, black};
        codec->WriteRow(0, 0, top);
        codec->WriteRow(1, 0, bottom);
    }
    const std::vector<std::uint32_t> decoded = DecodeDxt1(bytes);
    for (unsigned i = 0; i < 16; ++i) {
        const unsigned row = i / 4, column = i % 4;
        EXPECT_EQ(decoded[i], (row + column) % 2 ? 0xFFFFFFFFu : 0xFF000000u) << i;
    }
    std::vector<BYTE> single(8, 0xAA);
    {
        auto codec = CreatePixelCodec(SurfaceOver(single, D3DFMT_DXT1, 8, 1, 1, WholeBox(1, 1)));
        const FloatColor red{1, 0, 0, 1};
        codec->WriteRow(0, 0, &red);
    }
    EXPECT_EQ(single, (std::vector<BYTE>{0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0}));
}

// A band is decoded once while rows 0 to 3 are read, and again only after another band.
TEST(DxtCodec, BandsAreCachedAndWrittenBackOnLeaving) {
    std::vector<BYTE> bytes(16, 0);  // 4x8 DXT1: two bands of one block
    const std::vector<BYTE> red = {0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0};
    const std::vector<BYTE> blue = {0x1F, 0x00, 0x1F, 0x00, 0, 0, 0, 0};
    std::copy(red.begin(), red.end(), bytes.begin());
    std::copy(red.begin(), red.end(), bytes.begin() + 8);
    auto reader = CreatePixelCodec(SurfaceOver(bytes, D3DFMT_DXT1, 8, 4, 8, WholeBox(4, 8)));
    FloatColor row[4];
    reader->ReadRow(0, 0, row);
    EXPECT_EQ(row[0].r, 1.0f);
    std::copy(blue.begin(), blue.end(), bytes.begin());  // behind the codec's back
    reader->ReadRow(3, 0, row);
    EXPECT_EQ(row[0].r, 1.0f) << "rows 0 to 3 come from the cached band";
    reader->ReadRow(4, 0, row);
    reader->ReadRow(1, 0, row);
    EXPECT_EQ(row[0].b, 1.0f) << "the band is decoded again after another one";

    std::vector<BYTE> target(16, 0);
    auto writer = CreatePixelCodec(SurfaceOver(target, D3DFMT_DXT1, 8, 4, 8, WholeBox(4, 8)));
    const FloatColor white[4] = {{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}};
    for (UINT y = 0; y < 4; ++y) {
        writer->WriteRow(y, 0, white);
    }
    EXPECT_EQ(target, std::vector<BYTE>(16, 0));
    writer->WriteRow(4, 0, white);
    EXPECT_EQ(DecodeDxt1(target, 0), std::vector<std::uint32_t>(16, 0xFFFFFFFFu));
    EXPECT_EQ(std::vector<BYTE>(target.begin() + 8, target.end()), std::vector<BYTE>(8, 0)) << "band 2 still pending";
    writer.reset();
    // Rows 5 to 7 were never written: the band was not decoded first, they are whatever the
    // cache held (cleared), so only row 4 is white.
    const std::vector<std::uint32_t> second = DecodeDxt1(target, 8);
    for (unsigned i = 0; i < 4; ++i) {
        EXPECT_EQ(second[i] & 0xFFFFFF, 0xFFFFFFu) << i;
    }
}

// Rows of a band outside a region whose edge falls inside it keep their pixels.
TEST(DxtCodec, PartialBandKeepsRowsOutsideTheRegion) {
    std::vector<BYTE> bytes = {0x1F, 0x00, 0x1F, 0x00, 0, 0, 0, 0};  // all blue
    {
        auto codec = CreatePixelCodec(SurfaceOver(bytes, D3DFMT_DXT1, 8, 4, 4, PixelBox{0, 1, 4, 3, 0, 1}));
        const FloatColor blue[4] = {{0, 0, 1, 1}, {0, 0, 1, 1}, {0, 0, 1, 1}, {0, 0, 1, 1}};
        codec->WriteRow(0, 0, blue);
        codec->WriteRow(1, 0, blue);
    }
    EXPECT_EQ(DecodeDxt1(bytes), std::vector<std::uint32_t>(16, 0xFF0000FFu));
}

// Through the surface loader: block-aligned equal DXT copies blocks; an odd small level and
// other formats go through decoding and encoding.
TEST(DxtCodec, LoadingCopiesAlignedBlocksAndConvertsTheRest) {
    FakeSurface blocks(D3DFMT_DXT1, 8, 8, 16, 64, 0);
    TestImage source(D3DFMT_DXT1, 4, 4, 2);
    source.FillRandom(8);
    const RECT rect{4, 4, 8, 8}, whole{0, 0, 4, 4};
    ASSERT_EQ(LoadSurfaceFromMemory(&blocks, nullptr, &rect, source.bytes.data(), D3DFMT_DXT1, 8, nullptr, &whole,
                                    ImageFilter::Point, 0),
              D3D_OK);
    EXPECT_FALSE(blocks.lockedRect.has_value()) << "block surfaces are locked whole";
    EXPECT_EQ(0, std::memcmp(&blocks.memory[16 + 8], source.bytes.data(), 8));
    EXPECT_EQ(std::vector<BYTE>(blocks.memory.begin(), blocks.memory.begin() + 24), std::vector<BYTE>(24, 0));

    // A 2x2 level: not block-aligned, so decoded and encoded with replication.
    std::vector<BYTE> level = {0x00, 0xF8, 0x1F, 0x00, 0x00, 0x00, 0x00, 0x00};  // all red (index 0)
    FakeSurface small(D3DFMT_DXT1, 2, 2, 8, 8, 0xAA);
    const RECT twoByTwo{0, 0, 2, 2};
    ASSERT_EQ(LoadSurfaceFromMemory(&small, nullptr, nullptr, level.data(), D3DFMT_DXT1, 8, nullptr, &twoByTwo,
                                    ImageFilter::Box, 0),
              D3D_OK);
    EXPECT_EQ(small.memory, (std::vector<BYTE>{0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0}));
}

// A photograph-like image survives DXT5 and back within the formats' precision.
TEST(DxtCodec, ImageRoundTripThroughEveryDxtFormat) {
    const UINT width = 16, height = 12;
    TestImage image(D3DFMT_A8R8G8B8, width, height, 4);
    for (UINT y = 0; y < height; ++y) {
        for (UINT x = 0; x < width; ++x) {
            // Smooth along one direction, as most of a photograph is within a block.
            const std::uint32_t t = x + y;
            const std::uint32_t a = 255 - 6 * t, r = 4 * t, g = 3 * t + 20, b = 128 + 2 * t;
            image.SetPixel(x, y, a << 24 | r << 16 | g << 8 | b);
        }
    }
    struct Case {
        D3DFORMAT format;
        std::size_t blockBytes;
        int colourTolerance, alphaTolerance;
    };
    // DXT2 divides by an alpha truncated to 4 bits, which scales its colours by up to 16/a.
    const Case cases[] = {
        {D3DFMT_DXT3, 16, 12, 17}, {D3DFMT_DXT5, 16, 12, 8}, {D3DFMT_DXT2, 16, 40, 17}, {D3DFMT_DXT4, 16, 16, 8}};
    for (const Case& c : cases) {
        std::vector<BYTE> blocks(width / 4 * c.blockBytes * (height / 4));
        SurfaceRegion to = SurfaceOver(blocks, c.format, UINT(width / 4 * c.blockBytes), width, height,
                                       WholeBox(width, height));
        ASSERT_EQ(ConvertAndFilter(to, image.Region(), ImageFilter::Point), D3D_OK);
        TestImage back(D3DFMT_A8R8G8B8, width, height, 4);
        SurfaceRegion backRegion = back.Region();
        ASSERT_EQ(ConvertAndFilter(backRegion,
                                   SurfaceOver(blocks, c.format, UINT(width / 4 * c.blockBytes), width, height,
                                               WholeBox(width, height)),
                                   ImageFilter::Point),
                  D3D_OK);
        for (UINT y = 0; y < height; ++y) {
            for (UINT x = 0; x < width; ++x) {
                const std::uint32_t want = image.Pixel(x, y), got = back.Pixel(x, y);
                EXPECT_NEAR(int(got >> 24), int(want >> 24), c.alphaTolerance) << c.format << " at " << x << ", " << y;
                for (unsigned shift : {0u, 8u, 16u}) {
                    EXPECT_NEAR(int((got >> shift) & 255), int((want >> shift) & 255), c.colourTolerance)
                        << c.format << " at " << x << ", " << y << " shift " << shift;
                }
            }
        }
    }
}

}  // namespace
