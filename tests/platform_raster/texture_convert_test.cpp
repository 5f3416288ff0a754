// Converting locked levels of the table's formats to the sampler's A8R8G8B8 copy.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "pixels/dxt_blocks.h"
#include "tests/platform_raster/canvas.h"

namespace zq::raster::testing {
namespace {

// Feeds hand-built bytes to ConvertLevel and RefreshSampledLevel and checks the 32-bit texels that
// come out, with alpha in the top byte. The conversion tests go from single pixels through row
// pitch to compressed blocks and packed YUV pairs, then to input that must be refused. The refresh
// tests work on a shared texture: a refresh may create it or change one level, but must not
// disturb a draw already queued or, on failure, the stored texels.
struct PixelCase {
    D3DFORMAT format;
    std::vector<std::uint8_t> bytes;  // one pixel as it lies in memory
    std::uint32_t expected;
};

// Bytes are listed lowest address first, so the R5G6B5 pair 0x01, 0x84 is the word 0x8401: red 16,
// green 32, blue 1, hence 84, 82, 08. Formats with an X in place of alpha must come out opaque, as
// the A1R5G5B5 and X1R5G5B5 rows with equal bytes show.
TEST(ConvertLevel, OnePixelOfEachPixelFormat) {
    // Narrow channels widen by repeating their bits: 5-bit 16 -> 0x84, 6-bit 32 -> 0x82, 4-bit
    // 8 -> 0x88; signed channels map 0..127 to 0..255 and negative values to 0.
    const PixelCase cases[] = {
        {D3DFMT_A8R8G8B8, {0x44, 0x33, 0x22, 0x11}, 0x11223344u},
        {D3DFMT_X8R8G8B8, {0x44, 0x33, 0x22, 0x00}, 0xFF223344u},
        {D3DFMT_R8G8B8, {0x30, 0x20, 0x10}, 0xFF102030u},
        {D3DFMT_R5G6B5, {0x01, 0x84}, 0xFF848208u},
        {D3DFMT_A1R5G5B5, {0x00, 0x7C}, 0x00FF0000u},
        {D3DFMT_X1R5G5B5, {0x00, 0x7C}, 0xFFFF0000u},
        {D3DFMT_A4R4G4B4, {0x41, 0x8F}, 0x88FF4411u},
        {D3DFMT_X4R4G4B4, {0x41, 0x8F}, 0xFFFF4411u},
        {D3DFMT_R3G3B2, {0xE3}, 0xFFFF00FFu},
        {D3DFMT_A8R3G3B2, {0x1C, 0x80}, 0x8000FF00u},
        {D3DFMT_A8, {0x7F}, 0x7F000000u},
        {D3DFMT_L8, {0x5A}, 0xFF5A5A5Au},
        {D3DFMT_A8L8, {0x5A, 0x33}, 0x335A5A5Au},
        {D3DFMT_A4L4, {0x3C}, 0x33CCCCCCu},
        {D3DFMT_P8, {0x02}, 0x40102030u},
        {D3DFMT_A8P8, {0x02, 0x99}, 0x99102030u},
        {D3DFMT_V8U8, {0x7F, 0x81}, 0xFFFF0000u},
        {D3DFMT_Q8W8V8U8, {0x7F, 0x00, 0x7F, 0x7F}, 0xFFFF00FFu},
        {D3DFMT_X8L8V8U8, {0x00, 0x7F, 0x42, 0x00}, 0xFF00FF42u},
        {D3DFMT_V16U16, {0xFF, 0x7F, 0x00, 0x80}, 0xFFFF0000u},
    };
    std::array<std::uint8_t, 256 * 4> palette{};
    // An entry takes four bytes, so index 2 starts at byte 8. P8 uses the entry's alpha of 0x40,
    // while A8P8 replaces it with its own second byte, 0x99.
    palette[8] = 0x10, palette[9] = 0x20, palette[10] = 0x30, palette[11] = 0x40;  // entry 2: r, g, b, a
    for (const PixelCase& c : cases) {
        SampledLevel level;
        // The pitch is the byte count of the one pixel, the smallest value that holds the row. The
        // palette is passed for every format, including those that do not index it.
        ASSERT_EQ(ConvertLevel(c.format, c.bytes.data(), static_cast<INT>(c.bytes.size()), 1, 1, palette.data(), level),
                  D3D_OK)
            << "format " << c.format;
        ASSERT_EQ(level.texels.size(), 1u);
        EXPECT_EQ(level.texels[0], c.expected) << "format " << c.format;
    }
}

TEST(ConvertLevel, RowsFollowThePitch) {
    // Two rows of two L8 pixels, with two padding bytes after each row.
    const std::uint8_t bytes[] = {1, 2, 0xEE, 0xEE, 3, 4, 0xEE, 0xEE};
    SampledLevel level;
    // The pitch of 4 is twice the two bytes a row needs. Stepping by width instead would read the
    // padding as the second row and give 0xFFEEEEEE.
    ASSERT_EQ(ConvertLevel(D3DFMT_L8, bytes, 4, 2, 2, nullptr, level), D3D_OK);
    EXPECT_EQ(level.texels, (std::vector<std::uint32_t>{0xFF010101u, 0xFF020202u, 0xFF030303u, 0xFF040404u}));
}

TEST(ConvertLevel, Dxt1FourColourAndThreeColourBlocks) {
    // Red 0xF800 and blue 0x001F; texels 0..3 use indices 0, 1, 2, 3.
    const std::uint8_t opaque[8] = {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0x00, 0x00, 0x00};
    SampledLevel level;
    ASSERT_EQ(ConvertLevel(D3DFMT_DXT1, opaque, 8, 4, 4, nullptr, level), D3D_OK);
    EXPECT_EQ(level.texels[0], 0xFFFF0000u);
    EXPECT_EQ(level.texels[1], 0xFF0000FFu);
    // Red is (2 x 255 + 0) / 3 = 170 = 0xAA and blue is (0 + 255) / 3 = 85 = 0x55; index 3 has the
    // weights the other way round.
    EXPECT_EQ(level.texels[2], 0xFFAA0055u);  // two thirds red
    EXPECT_EQ(level.texels[3], 0xFF5500AAu);
    EXPECT_EQ(level.texels[4], 0xFFFF0000u);
    // With the colours swapped the block has three colours and transparent black.
    const std::uint8_t punchThrough[8] = {0x1F, 0x00, 0x00, 0xF8, 0xE4, 0x00, 0x00, 0x00};
    // Reuses the level that held 16 texels, so the conversion must also shrink it. The pitch stays
    // at 8 because a 2x2 level still occupies one whole block.
    ASSERT_EQ(ConvertLevel(D3DFMT_DXT1, punchThrough, 8, 2, 2, nullptr, level), D3D_OK);
    ASSERT_EQ(level.texels.size(), 4u);  // a 2x2 level takes the block's top-left corner
    EXPECT_EQ(level.texels[1], 0xFFFF0000u);
    // With a width of 2, output texel 2 is the start of the second row. Reading the block's texels
    // straight through would give index 2 of the first row instead.
    EXPECT_EQ(level.texels[2], 0xFF0000FFu);  // texel (0, 1) of the block, index 0
}

TEST(ConvertLevel, DxtAlphaBlocks) {
    std::uint8_t block[16] = {};
    block[8] = 0xFF, block[9] = 0xFF;  // colour: white, all indices 0
    block[0] = 0x8F;                   // explicit alpha: texel 0 0xF, texel 1 0x8
    SampledLevel level;
    ASSERT_EQ(ConvertLevel(D3DFMT_DXT3, block, 16, 4, 4, nullptr, level), D3D_OK);
    EXPECT_EQ(level.texels[0], 0xFFFFFFFFu);
    EXPECT_EQ(level.texels[1], 0x88FFFFFFu);
    EXPECT_EQ(level.texels[2], 0x00FFFFFFu);
    // Interpolated alpha 255..0 in eight steps; texel indices 0, 1, 2.
    block[0] = 0xFF, block[1] = 0x00, block[2] = 0x88, block[3] = 0x00;
    ASSERT_EQ(ConvertLevel(D3DFMT_DXT5, block, 16, 4, 4, nullptr, level), D3D_OK);
    EXPECT_EQ(level.texels[0] >> 24, 255u);
    EXPECT_EQ(level.texels[1] >> 24, 0u);
    EXPECT_EQ(level.texels[2] >> 24, 218u);  // (6 x 255 + 0) / 7, rounded down
}

// The device samples DXT blocks through the texture loader's decoder, rounding and all: which
// rounding Direct3D itself uses is the driver's (under Wine it matches no one rule, and stays
// within about a level of the exact value). One thing it must do differently: Direct3D reads
// the colour half of DXT2 to DXT5 with four colours whatever the order of the two colours,
// where the loader reads colour0 <= colour1 as a DXT1 block does (three colours and black).
// Colours: (255, 0, 8) and (8, 0, 255), so the rounding of every interpolation shows.
struct DxtSamplingCase {
    const char* what;
    D3DFORMAT format;
    std::uint16_t color0, color1;
    std::uint32_t index;  // of every texel
    std::uint32_t loaderReads, deviceSamples;
};

const DxtSamplingCase DxtSamplingCases[] = {
    // (2 x 255 + 8 + 1) / 3 = 173 and (2 x 8 + 255 + 1) / 3 = 90: four colours round.
    {"four-colour DXT1", D3DFMT_DXT1, 0xF801, 0x081F, 2, 0xFFAD005Au, 0xFFAD005Au},
    // (8 + 255) / 2 = 131: the three-colour midpoint rounds down.
    {"three-colour DXT1 midpoint", D3DFMT_DXT1, 0x081F, 0xF801, 2, 0xFF830083u, 0xFF830083u},
    {"three-colour DXT1 transparent", D3DFMT_DXT1, 0x081F, 0xF801, 3, 0u, 0u},
    // Interpolated alpha (6 x 255 + 0) / 7 = 218 in both; the colours part.
    {"DXT5 colour0 below colour1, index 2", D3DFMT_DXT5, 0x081F, 0xF801, 2, 0xDA830083u, 0xDA5A00ADu},
    {"DXT5 colour0 below colour1, index 3", D3DFMT_DXT5, 0x081F, 0xF801, 3, 0xDA000000u, 0xDAAD005Au},
    {"DXT3 equal colours, index 3", D3DFMT_DXT3, 0xF801, 0xF801, 3, 0xFF000000u, 0xFFFF0008u},
    {"DXT4 colour0 below colour1, index 3", D3DFMT_DXT4, 0x081F, 0xF801, 3, 0xDA000000u, 0xDAAD005Au},
};

TEST(ConvertLevel, SamplesDxtAsTheLoaderReadsItButAlphaFormatsWithFourColours) {
    for (const DxtSamplingCase& c : DxtSamplingCases) {
        SCOPED_TRACE(c.what);
        std::array<std::uint8_t, 16> block{};
        const bool dxt1 = c.format == D3DFMT_DXT1;
        std::uint8_t* colors = dxt1 ? block.data() : block.data() + 8;
        colors[0] = static_cast<std::uint8_t>(c.color0), colors[1] = static_cast<std::uint8_t>(c.color0 >> 8);
        colors[2] = static_cast<std::uint8_t>(c.color1), colors[3] = static_cast<std::uint8_t>(c.color1 >> 8);
        for (int i = 4; i < 8; ++i) {
            colors[i] = static_cast<std::uint8_t>(c.index * 0x55u);
        }
        if (c.format == D3DFMT_DXT3) {
            std::fill(block.begin(), block.begin() + 8, std::uint8_t{0xFF});
        } else if (!dxt1) {
            block[0] = 255, block[1] = 0;  // alpha0 > alpha1: eight steps; every code 2
            std::uint64_t codes = 0;
            for (int i = 0; i < 16; ++i) {
                codes |= std::uint64_t{2} << (3 * i);
            }
            for (int i = 0; i < 6; ++i) {
                block[2 + i] = static_cast<std::uint8_t>(codes >> (8 * i));
            }
        }
        std::uint32_t loader[DxtBlockPixels];
        DecodeDxtBlock(c.format, block.data(), loader);
        EXPECT_EQ(loader[0], c.loaderReads);
        SampledLevel level;
        ASSERT_EQ(ConvertLevel(c.format, block.data(), dxt1 ? 8 : 16, 4, 4, nullptr, level), D3D_OK);
        EXPECT_EQ(level.texels[0], c.deviceSamples);
        EXPECT_EQ(level.texels[15], c.deviceSamples);
    }
}

// Both layouts hold the same pair: luma 235 and 16 with both colour differences at the neutral
// 128. In video range these are white and black, so reading a luma byte as a colour difference
// would tint the result.
TEST(ConvertLevel, YuvPairsShareTheirColourDifference) {
    const std::uint8_t yuy2[4] = {235, 128, 16, 128};
    const std::uint8_t uyvy[4] = {128, 235, 128, 16};
    for (const auto& [format, bytes] : {std::pair{D3DFMT_YUY2, yuy2}, std::pair{D3DFMT_UYVY, uyvy}}) {
        SampledLevel level;
        ASSERT_EQ(ConvertLevel(format, bytes, 4, 2, 1, nullptr, level), D3D_OK);
        EXPECT_EQ(level.texels, (std::vector<std::uint32_t>{0xFFFFFFFFu, 0xFF000000u})) << "format " << format;
    }
}

TEST(ConvertLevel, RejectsWhatItCannotRead) {
    const std::uint8_t bytes[16] = {};
    struct Case {
        const char* name;
        D3DFORMAT format;
        const void* bits;
        INT pitch;
        UINT width, height;
    };
    // The cases are built to fail for one reason each. Four 32-bit pixels need 16 bytes, so a
    // pitch of 12 is short; a DXT5 block also takes 16, so 8 is short. The negative pitch is large
    // enough in size, and the depth format has ample pitch.
    const Case cases[] = {
        {"no memory", D3DFMT_A8R8G8B8, nullptr, 16, 4, 1},
        {"no width", D3DFMT_A8R8G8B8, bytes, 16, 0, 1},
        {"pitch shorter than a row", D3DFMT_A8R8G8B8, bytes, 12, 4, 1},
        {"negative pitch", D3DFMT_L8, bytes, -4, 4, 1},
        {"pitch shorter than a block row", D3DFMT_DXT5, bytes, 8, 4, 4},
        {"a depth format", D3DFMT_D16, bytes, 16, 4, 1},
        {"no format", D3DFMT_UNKNOWN, bytes, 16, 4, 1},
    };
    for (const Case& c : cases) {
        SampledLevel level;
        // A value left over from earlier use, so that the check for 0 below proves the failing
        // call resets the level and does not merely leave it untouched.
        level.width = 7;
        EXPECT_EQ(ConvertLevel(c.format, c.bits, c.pitch, c.width, c.height, nullptr, level), D3DERR_INVALIDCALL)
            << c.name;
        EXPECT_TRUE(level.texels.empty()) << c.name;
        EXPECT_EQ(level.width, 0u) << c.name;
    }
}

TEST(RefreshSampledLevel, AQueuedDrawKeepsTheTextureItWasGiven) {
    Canvas canvas(4, 4);
    canvas.Clear(0);
    canvas.state.stage0.colorOp = D3DTOP_SELECTARG1;
    std::shared_ptr<SampledTexture> texture;
    const std::uint32_t red = 0xFFFF0000u, blue = 0xFF0000FFu;
    ASSERT_EQ(RefreshSampledLevel(texture, 0, D3DFMT_A8R8G8B8, &red, 4, 1, 1, nullptr), D3D_OK);
    canvas.state.texture = texture;
    const std::vector<TexturedVertex> left = {
        {-1, 1, 0.5f, 0, 0}, {0, 1, 0.5f, 0, 0}, {0, -1, 0.5f, 0, 0}, {-1, -1, 0.5f, 0, 0}};
    canvas.Draw(D3DPT_TRIANGLEFAN, left, TexturedFvf, 2);
    ASSERT_EQ(RefreshSampledLevel(texture, 0, D3DFMT_A8R8G8B8, &blue, 4, 1, 1, nullptr), D3D_OK);
    canvas.state.texture = texture;
    const std::vector<TexturedVertex> right = {
        {0, 1, 0.5f, 0, 0}, {1, 1, 0.5f, 0, 0}, {1, -1, 0.5f, 0, 0}, {0, -1, 0.5f, 0, 0}};
    canvas.Draw(D3DPT_TRIANGLEFAN, right, TexturedFvf, 2);
    EXPECT_EQ(canvas.At(0, 1), 0xFF0000u);
    EXPECT_EQ(canvas.At(3, 1), 0x0000FFu);
}

TEST(RefreshSampledLevel, FailureLeavesTheTextureAsItWas) {
    std::shared_ptr<SampledTexture> texture;
    const std::uint32_t red = 0xFFFF0000u;
    // Starts from a null pointer and asks for level 1 first, so the call must create the texture
    // and make room for the level below it.
    ASSERT_EQ(RefreshSampledLevel(texture, 1, D3DFMT_A8R8G8B8, &red, 4, 1, 1, nullptr), D3D_OK);
    ASSERT_EQ(texture->levels.size(), 2u);  // level 0 waits for its own refresh
    // A null source makes the conversion fail, and ConvertLevel empties its output when it fails.
    // The refresh therefore cannot convert straight into the stored level, or the red texel
    // checked next would be lost.
    EXPECT_EQ(RefreshSampledLevel(texture, 1, D3DFMT_A8R8G8B8, nullptr, 4, 1, 1, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(texture->levels[1].texels, std::vector<std::uint32_t>{red});
}

}  // namespace
}  // namespace zq::raster::testing
