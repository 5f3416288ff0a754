/*
 * Checks the codecs that CreatePixelCodec returns for one- to four-byte pixel formats, which turn
 * packed pixels into rows of FloatColor and back. ReadOne and WriteOne wrap a codec around a
 * single pixel, so table-driven tests can compare a packed word with a colour; later tests use
 * whole rows and images for dithering, pitches, sub-rectangles and rounding. A codec works in
 * place on the buffer passed through RegionOver, so that buffer has to outlive it. Many expected
 * words follow from one rule: a channel is stored as trunc(offset + value x scale), where the
 * offset is 0.5 or, with dithering, depends on the pixel's position.
 */
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstring>
#include <vector>

#include "pixels/pixel_codec.h"
#include "tests/pixels/pixel_test_support.h"

namespace {

// The default covers the two-byte formats used here, such as R5G6B5, A8L8 and V8U8. A new format
// of another size needs its own case, otherwise ReadOne and WriteOne give it a two-byte buffer.
unsigned BytesPerPixelOf(D3DFORMAT format) {
    switch (format) {
    case D3DFMT_R3G3B2:
    case D3DFMT_A8:
    case D3DFMT_P8:
    case D3DFMT_L8:
    case D3DFMT_A4L4: return 1;
    case D3DFMT_R8G8B8: return 3;
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_X8L8V8U8:
    case D3DFMT_Q8W8V8U8:
    case D3DFMT_V16U16:
    case D3DFMT_W11V11U10: return 4;
    default: return 2;
    }
}

// Lays the low bytes of the word out as one pixel and reads it through a 1 x 1 region. The pitch
// of 4 only has to be plausible, because row 0 is the only row. A key of 0 means no colour key.
FloatColor ReadOne(D3DFORMAT format, std::uint64_t word, D3DCOLOR key = 0, const PaletteEntry* palette = nullptr) {
    std::vector<BYTE> bytes = BytesOf(word, BytesPerPixelOf(format));
    auto codec = CreatePixelCodec(RegionOver(bytes.data(), format, 4, WholeBox(1, 1), false, key, palette));
    // No expected colour contains -9, so a missing codec or a read that stores nothing fails the
    // comparison instead of passing by chance.
    FloatColor out{-9, -9, -9, -9};
    if (codec) {
        codec->ReadRow(0, 0, &out);
    }
    return out;
}

// Encodes one colour without dithering and returns the stored bytes as a word. The buffer starts
// as 0xCD, so a byte the codec leaves unwritten shows up in the result.
std::uint64_t WriteOne(D3DFORMAT format, FloatColor color, const PaletteEntry* palette = nullptr) {
    std::vector<BYTE> bytes(BytesPerPixelOf(format), 0xCD);
    auto codec = CreatePixelCodec(RegionOver(bytes.data(), format, 4, WholeBox(1, 1), false, 0, palette));
    if (!codec) {
        // The formats used here fill at most 32 bits, so 64 one bits cannot be mistaken for a
        // stored pixel.
        return ~0ull;
    }
    codec->WriteRow(0, 0, &color);
    std::uint64_t word = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // The byte at the lowest address becomes the lowest byte of the word: R8G8B8 stored as 30
        // 20 10 gives 0x102030.
        word |= std::uint64_t{bytes[i]} << (8 * i);
    }
    return word;
}

TEST(ByteCodecs, ReadKnownWords) {
    const float k = 1.0f / 255;
    struct Case {
        D3DFORMAT format;
        std::uint64_t word;
        FloatColor expected;
    };
    // Words are chosen so that swapped or misplaced fields change the result. For example, 0x0820
    // in R5G6B5 holds 1 in red and 1 in green, which scale differently, to 1/31 and 1/63. In
    // W11V11U10, 0x800FFE00 splits into U = 0x200 (-512 of 512), V = 0x3FF (1023 of 1024) and W =
    // 0x400 (-1024 of 1024).
    const Case cases[] = {
        {D3DFMT_A8R8G8B8, 0xFF102030, {16 * k, 32 * k, 48 * k, 1.0f}},
        {D3DFMT_X8R8G8B8, 0x12345678, {0x34 * k, 0x56 * k, 0x78 * k, 1.0f}},
        {D3DFMT_R8G8B8, 0x102030, {0x10 * k, 0x20 * k, 0x30 * k, 1.0f}},
        {D3DFMT_R5G6B5, 0xF81F, {1.0f, 0.0f, 1.0f, 1.0f}},
        {D3DFMT_R5G6B5, 0x0820, {Unit(1, 31), Unit(1, 63), 0.0f, 1.0f}},
        {D3DFMT_X1R5G5B5, 0x8000, {0.0f, 0.0f, 0.0f, 1.0f}},
        {D3DFMT_A1R5G5B5, 0x8000, {0.0f, 0.0f, 0.0f, 1.0f}},
        {D3DFMT_A1R5G5B5, 0x7C1F, {1.0f, 0.0f, 1.0f, 0.0f}},
        {D3DFMT_A4R4G4B4, 0x1234, {Unit(2, 15), Unit(3, 15), Unit(4, 15), Unit(1, 15)}},
        {D3DFMT_R3G3B2, 0xE3, {1.0f, 0.0f, 1.0f, 1.0f}},
        {D3DFMT_R3G3B2, 0x49, {Unit(2, 7), Unit(2, 7), Unit(1, 3), 1.0f}},
        {D3DFMT_A8, 0x80, {1.0f, 1.0f, 1.0f, 128 * k}},
        {D3DFMT_A8R3G3B2, 0x80E3, {1.0f, 0.0f, 1.0f, 128 * k}},
        {D3DFMT_X4R4G4B4, 0xF123, {Unit(1, 15), Unit(2, 15), Unit(3, 15), 1.0f}},
        {D3DFMT_L8, 0x40, {64 * k, 64 * k, 64 * k, 1.0f}},
        {D3DFMT_A8L8, 0x8040, {64 * k, 64 * k, 64 * k, 128 * k}},
        {D3DFMT_A4L4, 0x52, {Unit(2, 15), Unit(2, 15), Unit(2, 15), Unit(5, 15)}},
        // Signed: U in r, V in g, W in b, Q or luminance in a; absent W reads 0, absent alpha 1.
        {D3DFMT_V8U8, 0x807F, {127 / 128.0f, -1.0f, 0.0f, 1.0f}},
        {D3DFMT_L6V5U5, 0xFE0F, {15 / 16.0f, -1.0f, 0.0f, 1.0f}},
        {D3DFMT_X8L8V8U8, 0xAB80FF01, {1 / 128.0f, -1 / 128.0f, 0.0f, 128 * k}},
        {D3DFMT_Q8W8V8U8, 0x80FF7F01, {1 / 128.0f, 127 / 128.0f, -1 / 128.0f, -1.0f}},
        {D3DFMT_V16U16, 0x80000001, {1 / 32768.0f, -1.0f, 0.0f, 1.0f}},
        {D3DFMT_W11V11U10, 0x800FFE00, {-1.0f, 1023 / 1024.0f, -1.0f, 1.0f}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReadOne(c.format, c.word), c.expected) << "format " << c.format << " word " << std::hex << c.word;
    }
}

TEST(ByteCodecs, WriteKnownColours) {
    const float k = 1.0f / 255;
    struct Case {
        D3DFORMAT format;
        FloatColor color;
        std::uint64_t expected;
    };
    // Each word follows from trunc(0.5 + value x scale) per field. R5G6B5 with {1, 0.5, 0.25}
    // gives 31, 32 and 8, packed as 0xF800 | 0x0400 | 0x0008 = 0xFC08. Pure red in L8 gives 0.2125
    // x 255 + 0.5 = 54.69, stored as 54 = 0x36. In V8U8, -0.3 x 128 + 0.5 = -37.9 truncates to
    // -37, which is 0xDB.
    const Case cases[] = {
        {D3DFMT_A8R8G8B8, {16 * k, 32 * k, 48 * k, 1.0f}, 0xFF102030},
        // Not clamped: a channel above 1 spills into its neighbour.
        {D3DFMT_A8R8G8B8, {256 * k, 0.0f, 0.0f, 0.0f}, 0x01000000},
        {D3DFMT_R8G8B8, {1.0f, 0.5f, 0.0f, 0.3f}, 0xFF8000},
        {D3DFMT_X8R8G8B8, {0.0f, 0.0f, 1.0f, 0.7f}, 0x000000FF},
        {D3DFMT_R5G6B5, {1.0f, 0.5f, 0.25f, 0.0f}, 0xFC08},
        {D3DFMT_X1R5G5B5, {1.0f, 1.0f, 1.0f, 1.0f}, 0x7FFF},
        {D3DFMT_A1R5G5B5, {0.0f, 0.0f, 0.0f, 1.0f}, 0x8000},
        {D3DFMT_A1R5G5B5, {0.0f, 0.0f, 0.0f, 0.49f}, 0x0000},
        {D3DFMT_A4R4G4B4, {0.2f, 0.4f, 0.6f, 0.8f}, 0xC369},
        {D3DFMT_R3G3B2, {1.0f, 0.5f, 1.0f, 0.0f}, 0xF3},
        {D3DFMT_A8, {0.1f, 0.2f, 0.3f, 0.5f}, 0x80},
        {D3DFMT_A8R3G3B2, {0.0f, 1.0f, 0.0f, 1.0f}, 0xFF1C},
        {D3DFMT_X4R4G4B4, {1.0f, 0.0f, 0.0f, 1.0f}, 0x0F00},
        // Luminance 0.2125 r + 0.7154 g + 0.0721 b.
        {D3DFMT_L8, {1.0f, 1.0f, 1.0f, 0.0f}, 0xFF},
        {D3DFMT_L8, {1.0f, 0.0f, 0.0f, 0.0f}, 0x36},
        {D3DFMT_A8L8, {0.0f, 1.0f, 0.0f, 1.0f}, 0xFFB6},
        {D3DFMT_A4L4, {0.0f, 0.0f, 1.0f, 0.0f}, 0x01},
        // Signed fields wrap in their width: 0.999 x 128 + 0.5 truncates to 128, stored as -128.
        {D3DFMT_V8U8, {-0.3f, 0.999f, 0.0f, 0.0f}, 0x80DB},
        {D3DFMT_L6V5U5, {0.5f, -0.5f, 0.0f, 1.0f}, 0xFF28},
        {D3DFMT_X8L8V8U8, {1 / 128.0f, -1.0f, 0.3f, 0.5f}, 0x00808101},
        {D3DFMT_Q8W8V8U8, {0.0f, 0.0f, -1.0f, 0.5f}, 0x40810000},
        {D3DFMT_V16U16, {0.5f, -0.25f, 0.0f, 0.0f}, 0xE0014000},
        // W's lowest bit is cleared: 3/1024 stores 2.
        {D3DFMT_W11V11U10, {-1.0f, 0.5f, 3 / 1024.0f, 0.0f}, 0x00480201},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WriteOne(c.format, c.color), c.expected)
            << "format " << c.format << " colour " << c.color << std::hex << " got " << WriteOne(c.format, c.color);
    }
}

TEST(ByteCodecs, OnlyTheByteSizedFormatsAndTheCachingOnesHaveCodecs) {
    BYTE pixel[8] = {};
    // These formats have to yield a null pointer, so callers can tell an unsupported format from
    // the result alone. The four-byte A2B10G10R10 and G16R16 are among them, so pixel size does
    // not decide support.
    for (D3DFORMAT format :
         {D3DFMT_UNKNOWN, D3DFMT_D16, D3DFMT_INDEX16, D3DFMT_A2B10G10R10, D3DFMT_G16R16, D3DFMT_A2W10V10U10}) {
        EXPECT_EQ(CreatePixelCodec(RegionOver(pixel, format, 8, WholeBox(1, 1))), nullptr) << format;
    }
    struct Flags {
        D3DFORMAT format;
        bool isSigned, isPalettized;
        UINT bytes;
    };
    // The region is two pixels wide, so RowBytes must be twice the pixel size. At four bytes per
    // pixel that fills the 8-byte buffer exactly.
    const Flags flags[] = {{D3DFMT_R8G8B8, false, false, 3}, {D3DFMT_P8, false, true, 1},
                           {D3DFMT_A8P8, false, true, 2},    {D3DFMT_L6V5U5, true, false, 2},
                           {D3DFMT_V16U16, true, false, 4},  {D3DFMT_A4L4, false, false, 1}};
    for (const Flags& f : flags) {
        auto codec = CreatePixelCodec(RegionOver(pixel, f.format, 8, WholeBox(2, 1)));
        // An assertion rather than an expectation, because the following lines dereference the
        // codec.
        ASSERT_NE(codec, nullptr) << f.format;
        EXPECT_EQ(codec->IsSigned, f.isSigned) << f.format;
        EXPECT_EQ(codec->IsPalettized, f.isPalettized) << f.format;
        EXPECT_TRUE(codec->IsAddressable);
        EXPECT_EQ(codec->BytesPerPixel, f.bytes);
        EXPECT_EQ(codec->RowBytes, 2 * f.bytes);
    }
}

// The offset of pixel (x, y, z) shows as the threshold at which a channel steps from 0 to 1.
TEST(ByteCodecs, DitherOffsetsFollowThePosition) {
    struct Case {
        UINT x, y, z;
        int offsetIn32nds;
    };
    // Column 5 lies past the 4 x 4 pattern and must wrap to column 1. The entries with z of 1 and
    // 2 cover the later slices, which need the slice pitch set below.
    const Case cases[] = {{0, 0, 0, 31}, {2, 1, 0, 3},  {0, 3, 0, 1},  {1, 2, 0, 9},
                          {5, 1, 0, 23}, {3, 0, 1, 31}, {2, 3, 1, 21}, {1, 0, 2, 11}};
    const UINT width = 8, height = 4, depth = 3;
    for (const Case& c : cases) {
        for (int side : {-1, +1}) {
            // The writer truncates offset + value x 255, so the stored byte turns from 0 to 1 once
            // value x 255 reaches 1 - offset. With the offset 31/32 that happens at 1/32.
            const float threshold = 1.0f - static_cast<float>(c.offsetIn32nds) / 32.0f;
            // Tests 1/64 below and above the threshold, half the spacing between offsets. For
            // 31/32 the scaled values are 1/64 and 3/64, giving sums of 63/64 (stores 0) and 65/64
            // (stores 1). An offset wrong by a single 32nd would fail on one of the two sides.
            const float value = (threshold + static_cast<float>(side) / 64.0f) / 255.0f;
            // 0xEE is neither 0 nor 1, so a pixel that was never written fails whichever side is
            // tested.
            std::vector<BYTE> pixels(width * height * depth, 0xEE);
            SurfaceRegion region = RegionOver(pixels.data(), D3DFMT_A8, width, PixelBox{0, 0, width, height, 0, depth},
                                              true);
            // Slices follow each other without gaps, 32 bytes apart, which the index in the check
            // below relies on: pixel (2, 3, 1) is byte 32 + 24 + 2 = 58.
            region.SlicePitch = width * height;
            auto codec = CreatePixelCodec(region);
            ASSERT_NE(codec, nullptr);
            std::vector<FloatColor> row(width, FloatColor{0, 0, 0, value});
            codec->WriteRow(c.y, c.z, row.data());
            EXPECT_EQ(pixels[c.z * width * height + c.y * width + c.x], side > 0 ? 1 : 0)
                << "pixel (" << c.x << ", " << c.y << ", " << c.z << ")";
        }
    }
}

TEST(ByteCodecs, AlphaBitThresholdMovesWithTheDitherOffset) {
    // Four rows of four two-byte pixels, which matches the pitch of 8.
    std::vector<BYTE> pixels(4 * 2 * 4, 0);
    auto codec = CreatePixelCodec(RegionOver(pixels.data(), D3DFMT_A1R5G5B5, 8, WholeBox(4, 4), true));
    ASSERT_NE(codec, nullptr);
    // Row 3, column 0 has the offset 1/32: the bit needs alpha 31/32.
    const FloatColor below[4] = {{0, 0, 0, 30.9f / 32}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}};
    const FloatColor at[4] = {{0, 0, 0, 31.0f / 32}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}};
    // 30.9/32 + 1/32 stays just below 1 and truncates to 0, while 31/32 + 1/32 is exactly 1 and
    // sets the bit. Without dithering both values would set it, since the threshold would be 0.5.
    codec->WriteRow(3, 0, below);
    // Pixels are stored low byte first, so byte 1 of the pixel holds the alpha bit as its top bit.
    EXPECT_EQ(pixels[3 * 8 + 1], 0x00);
    codec->WriteRow(3, 0, at);
    EXPECT_EQ(pixels[3 * 8 + 1], 0x80);
}

TEST(ByteCodecs, ColourKeyMatchesExactlyAndSignedFormatsIgnoreIt) {
    const FloatColor clear{0, 0, 0, 0};
    struct Case {
        D3DFORMAT format;
        D3DCOLOR key;
        std::uint64_t word;
        bool keyed;
    };
    // The V8U8 entry reads as (0, 0, 0, 1), the same colour as its opaque black key, so it shows
    // that a signed format skips the comparison rather than merely failing to match.
    const Case cases[] = {
        {D3DFMT_X8R8G8B8, 0xFF000000, 0x00000000, true},
        {D3DFMT_X8R8G8B8, 0xFF000000, 0xAB000000, true},   // X bits play no part
        {D3DFMT_X8R8G8B8, 0x00FF0000, 0x00FF0000, false},  // alpha 0 never matches: X reads as 1
        {D3DFMT_X8R8G8B8, 0xFF000000, 0x00000001, false},
        {D3DFMT_A8R8G8B8, 0x80112233, 0x80112233, true},
        {D3DFMT_A8R8G8B8, 0x80112233, 0x81112233, false},
        {D3DFMT_R5G6B5, 0xFFFFFFFF, 0xFFFF, true},
        {D3DFMT_R5G6B5, 0xFF000000, 0x0000, true},
        {D3DFMT_R5G6B5, 0xFF080408, 0x0821, false},  // 1/31 is not 8/255
        {D3DFMT_L8, 0xFF404040, 0x40, true},
        {D3DFMT_V8U8, 0xFF000000, 0x0000, false},
        {D3DFMT_Q8W8V8U8, 0x00000000 | 0x01000000, 0x00000000, false},
    };
    for (const Case& c : cases) {
        const FloatColor unkeyed = ReadOne(c.format, c.word);
        const FloatColor keyedRead = ReadOne(c.format, c.word, c.key);
        if (c.keyed) {
            EXPECT_EQ(keyedRead, clear) << c.format << " key " << std::hex << c.key;
            // Guards the case itself: if the word already read as transparent black without a key,
            // the check above would prove nothing.
            EXPECT_NE(unkeyed, clear) << c.format;
        } else {
            EXPECT_EQ(keyedRead, unkeyed) << c.format << " key " << std::hex << c.key;
        }
    }
    // Key 0 means no key at all, so transparent black stays what it is.
    std::vector<BYTE> black(4, 0);
    auto codec = CreatePixelCodec(RegionOver(black.data(), D3DFMT_A8R8G8B8, 4, WholeBox(1, 1), false, 0));
    // The flag is checked instead of the pixel because a match would also give transparent black,
    // so reading could not tell the two apart.
    EXPECT_FALSE(codec->HasColorKey);
}

TEST(ByteCodecs, PaletteReadsAndNearestEntryTies) {
    // The grey filler is far from the colours tested. Entries 3 and 7 share one red and differ
    // only in alpha, while 5 and 9 are greens of 100 and 120, so 110 lies exactly halfway.
    std::vector<PaletteEntry> palette(PaletteSize, PaletteEntry{200, 200, 200, 255});
    palette[3] = {255, 0, 0, 0};
    palette[5] = {0, 100, 0, 255};
    palette[7] = {255, 0, 0, 255};
    palette[9] = {0, 120, 0, 255};
    const float k = 1.0f / 255;
    EXPECT_EQ(ReadOne(D3DFMT_P8, 7, 0, palette.data()), (FloatColor{1.0f, 0.0f, 0.0f, 1.0f}));
    // The low byte, 5, is the index and the high byte, 0x40, is the alpha. The entry's own alpha
    // of 255 is not used.
    EXPECT_EQ(ReadOne(D3DFMT_A8P8, 0x4005, 0, palette.data()), (FloatColor{0.0f, 100 * k, 0.0f, 64 * k}));
    // Without a palette every entry is white and opaque; A8P8 still has its own alpha.
    EXPECT_EQ(ReadOne(D3DFMT_P8, 9), (FloatColor{1, 1, 1, 1}));
    EXPECT_EQ(ReadOne(D3DFMT_A8P8, 0x8009), (FloatColor{1, 1, 1, 128 * k}));

    struct Case {
        D3DFORMAT format;
        FloatColor color;
        std::uint64_t expected;
    };
    // Green 111 is 11 steps from entry 5 and 9 from entry 9, so 9 wins. P8 includes alpha in the
    // distance. A8P8 stores alpha in its own byte and leaves it out, so both reds tie and the
    // lower index is kept.
    const Case cases[] = {
        {D3DFMT_P8, {0.0f, 110 * k, 0.0f, 1.0f}, 5},  // exactly between 5 and 9: the lower index
        {D3DFMT_P8, {0.0f, 111 * k, 0.0f, 1.0f}, 9},
        {D3DFMT_P8, {1.0f, 0.0f, 0.0f, 1.0f}, 7},  // alpha decides between 3 and 7
        {D3DFMT_P8, {1.0f, 0.0f, 0.0f, 0.0f}, 3},
        {D3DFMT_A8P8, {1.0f, 0.0f, 0.0f, 1.0f}, 0xFF03},     // colour only: 3 comes first
        {D3DFMT_A8P8, {0.0f, 110 * k, 0.0f, 0.5f}, 0x8005},  // alpha quantised with the 0.5 offset
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WriteOne(c.format, c.color, palette.data()), c.expected) << c.format << " " << c.color;
    }
}

// Every 8-bit unsigned format gives its own bytes back when a row it read is written again,
// with and without dithering.
TEST(ByteCodecs, EightBitFormatsRoundTrip) {
    std::vector<PaletteEntry> palette(PaletteSize);
    for (std::size_t i = 0; i < PaletteSize; ++i) {
        // Red equals the index, so no two entries share a colour. Without that, the nearest-entry
        // search could return a lower duplicate and the index would not survive the round trip.
        palette[i] = {static_cast<BYTE>(i), static_cast<BYTE>(255 - i), static_cast<BYTE>(i * 7),
                      static_cast<BYTE>(i ^ 0x5A)};
    }
    struct Case {
        D3DFORMAT format;
        std::uint32_t zeroMask;  // bits the writer stores as 0 (X fields)
    };
    const Case cases[] = {{D3DFMT_R8G8B8, 0}, {D3DFMT_A8R8G8B8, 0}, {D3DFMT_X8R8G8B8, 0xFF000000},
                          {D3DFMT_A8, 0},     {D3DFMT_L8, 0},       {D3DFMT_A8L8, 0},
                          {D3DFMT_P8, 0},     {D3DFMT_A8P8, 0}};
    const UINT width = 256, height = 8;
    for (const Case& c : cases) {
        // Dithering must not disturb these values: a byte n comes back as almost exactly n after
        // scaling, and an offset such as 1/32 or 31/32 absorbs the small float error without
        // reaching n + 1.
        for (bool dither : {false, true}) {
            const UINT bpp = BytesPerPixelOf(c.format);
            // The three extra bytes make the pitch differ from the row size, so a codec that steps
            // by row size instead of pitch reads the wrong pixels. The comparison below leaves
            // this padding out.
            const UINT pitch = width * bpp + 3;
            std::vector<BYTE> source(pitch * height);
            TestRandom random(c.format * 2 + dither);
            random.Fill(source);
            // Row 0 holds every byte value in every byte of the pixel.
            for (UINT x = 0; x < width; ++x) {
                std::memset(&source[x * bpp], static_cast<int>(x), bpp);
            }
            for (UINT y = 0; y < height; ++y) {
                for (UINT x = 0; x < width; ++x) {
                    for (UINT b = 0; b < bpp; ++b) {
                        // Clears the bits the writer stores as 0, since the rows are compared byte
                        // by byte. For X8R8G8B8 the mask shifted by 24 is 0xFF, which zeroes byte
                        // 3; the other bytes keep their value.
                        source[y * pitch + x * bpp + b] &= static_cast<BYTE>(~(c.zeroMask >> (8 * b)));
                    }
                }
            }
            std::vector<BYTE> copy(source.size(), 0);
            // Only the writer dithers. Reader and writer share format, pitch and palette, so a
            // difference can only come from the conversion.
            auto reader = CreatePixelCodec(
                RegionOver(source.data(), c.format, pitch, WholeBox(width, height), false, 0, palette.data()));
            auto writer = CreatePixelCodec(
                RegionOver(copy.data(), c.format, pitch, WholeBox(width, height), dither, 0, palette.data()));
            ASSERT_TRUE(reader && writer);
            std::vector<FloatColor> row(width);
            for (UINT y = 0; y < height; ++y) {
                reader->ReadRow(y, 0, row.data());
                writer->WriteRow(y, 0, row.data());
                EXPECT_EQ(0, std::memcmp(&source[y * pitch], &copy[y * pitch], width * bpp))
                    << "format " << c.format << " row " << y << " dither " << dither;
            }
        }
    }
}

// Signed fields are quantised with the same positive offset, so negative values round toward
// zero and do not come back unchanged: -3/128 is written as -2.
TEST(ByteCodecs, SignedNegativeValuesTruncateTowardZero) {
    EXPECT_EQ(WriteOne(D3DFMT_V8U8, ReadOne(D3DFMT_V8U8, 0x03FD)), 0x03FEu);
    // Positive fields do survive: 127 + 0.5 and 1 + 0.5 truncate back to 127 and 1.
    EXPECT_EQ(WriteOne(D3DFMT_V8U8, ReadOne(D3DFMT_V8U8, 0x7F01)), 0x7F01u);
}

// A codec on a rectangle inside a larger image touches only that rectangle; the memory ends
// exactly at the rectangle's last byte, so the address sanitizer sees any overrun.
TEST(ByteCodecs, SubRectangleStaysInsideItsMemory) {
    for (D3DFORMAT format : {D3DFMT_R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_R5G6B5, D3DFMT_P8, D3DFMT_W11V11U10}) {
        const UINT bpp = BytesPerPixelOf(format);
        const UINT pitch = 9 * bpp + 1;
        const PixelBox box{3, 2, 7, 5, 0, 1};  // 4 x 3 at (3, 2)
        // Right and Bottom are exclusive, so the last row counts only up to column 7. For R8G8B8
        // the pitch is 28 and the size 28 x 4 + 21 = 133 bytes.
        const std::size_t size = std::size_t{pitch} * (box.Bottom - 1) + box.Right * bpp;
        std::vector<BYTE> pixels(size, 0xA5);
        auto codec = CreatePixelCodec(RegionOver(pixels.data(), format, pitch, box));
        ASSERT_NE(codec, nullptr);
        EXPECT_EQ(codec->Width, 4u);
        EXPECT_EQ(codec->Height, 3u);
        // Transparent black is stored as zero bytes in all five formats, which the check below
        // relies on. For P8 there is no palette, so all entries tie and index 0 wins.
        std::vector<FloatColor> row(4, FloatColor{0, 0, 0, 0});
        for (UINT y = 0; y < 3; ++y) {
            FloatColor read[4];
            // The colours read are not compared; the call is there so that reading as well as
            // writing runs up to the end of the memory.
            codec->ReadRow(y, 0, read);
            codec->WriteRow(y, 0, row.data());
        }
        for (std::size_t i = 0; i < size; ++i) {
            // Turns a byte offset back into a pixel position. The single padding byte of a row
            // comes out as column 9, outside the rectangle, so it must keep 0xA5.
            const std::size_t y = i / pitch, x = (i % pitch) / bpp;
            const bool inside = y >= box.Top && y < box.Bottom && x >= box.Left && x < box.Right &&
                                (i % pitch) < 9 * bpp;
            if (inside) {
                EXPECT_EQ(pixels[i], 0) << format << " byte " << i;
            } else {
                EXPECT_EQ(pixels[i], 0xA5) << format << " byte " << i;
            }
        }
    }
}

// Values whose product lands next to a rounding boundary: directed rounding of the product
// would move them across an integer after the 0.5 offset.
std::vector<float> BoundaryValues() {
    std::vector<float> values;
    for (int k = 0; k < 255; ++k) {
        // Scaled by 255 and offset by 0.5, this value lands at about k + 1, right where truncation
        // changes its result. The inner loop adds it and the next three floats below it, giving
        // 1020 values in all.
        float v = (static_cast<float>(k) + 0.5f) / 255.0f;
        for (int step = 0; step < 4; ++step) {
            values.push_back(v);
            v = std::nextafter(v, 0.0f);
        }
    }
    return values;
}

// Out of line, so the compiler cannot move the arithmetic across a change of rounding mode.
[[gnu::noinline]] int NaiveQuantize(int mode, const float* value) {
    std::fesetround(mode);
    // Both the product and the sum round in the chosen mode, while the conversion to int truncates
    // in every mode. A difference between modes therefore comes from the arithmetic alone.
    const int result = static_cast<int>(0.5f + *value * 255.0f);
    // Sets round-to-nearest instead of the mode found on entry, so callers are expected to be in
    // that mode already.
    std::fesetround(FE_TONEAREST);
    return result;
}

TEST(ByteCodecs, WritersIgnoreTheThreadRoundingMode) {
    const std::vector<float> values = BoundaryValues();
    // The fixture must be sensitive: computed naively, some value changes with the mode.
    bool sensitive = false;
    for (const float& v : values) {
        sensitive = sensitive || NaiveQuantize(FE_TONEAREST, &v) != NaiveQuantize(FE_DOWNWARD, &v) ||
                    NaiveQuantize(FE_TONEAREST, &v) != NaiveQuantize(FE_UPWARD, &v);
    }
    ASSERT_TRUE(sensitive);

    const UINT width = static_cast<UINT>(values.size());
    std::vector<FloatColor> row(width);
    for (UINT i = 0; i < width; ++i) {
        // Each channel takes the same list shifted by one more place, so every channel meets every
        // boundary value while neighbouring channels differ.
        row[i] = FloatColor{values[i], values[(i + 1) % width], values[(i + 2) % width], values[(i + 3) % width]};
    }
    for (D3DFORMAT format : {D3DFMT_A8R8G8B8, D3DFMT_R8G8B8, D3DFMT_L8, D3DFMT_A8L8}) {
        const UINT pitch = width * BytesPerPixelOf(format);
        std::vector<BYTE> reference(pitch);
        // Written before any mode change, this row is what the other modes have to reproduce. The
        // codec is a temporary and is gone at the end of the statement.
        CreatePixelCodec(RegionOver(reference.data(), format, pitch, WholeBox(width, 1)))->WriteRow(0, 0, row.data());
        for (int mode : {FE_DOWNWARD, FE_UPWARD, FE_TOWARDZERO}) {
            std::vector<BYTE> written(pitch);
            auto codec = CreatePixelCodec(RegionOver(written.data(), format, pitch, WholeBox(width, 1)));
            // The codec already exists at this point, so only WriteRow runs under the changed
            // mode.
            std::fesetround(mode);
            codec->WriteRow(0, 0, row.data());
            // Read before anything else can touch the mode. Round-to-nearest is then restored
            // ahead of the checks, so neither their code nor the next pass runs under a directed
            // mode.
            const int modeAfter = std::fegetround();
            std::fesetround(FE_TONEAREST);
            EXPECT_EQ(modeAfter, mode) << "the caller's mode is restored";
            EXPECT_EQ(written, reference) << "format " << format << " mode " << mode;
        }
    }
}

}  // namespace

namespace {

// The plain rule for one channel: trunc(d + v x 255) in single precision, not clamped.
std::uint32_t Channel255(float v, float d) {
    const float scaled = v * 255.0f;
    const float biased = d + scaled;
    // Going through a signed integer keeps the bits of negative results, as converting a negative
    // float such as -2.05 straight to unsigned is undefined. With v = -0.01 and d = 0.5 the sum is
    // -2.05, which becomes -2 and then 0xFFFFFFFE.
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(biased));
}

// The 32-bit formats convert four pixels at a time; on random rows, with values that spill
// out of their fields among them, every pixel must be what the per-channel rule gives.
TEST(ByteCodecs, WideRowsOfEightBitFieldsFollowThePlainRule) {
    TestRandom random(77);
    // 37 is nine groups of four plus one, so the pixel left over after the last full group is
    // covered too. Eight rows run through the dither pattern twice.
    const UINT width = 37, height = 8;
    for (D3DFORMAT format : {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8}) {
        for (bool dither : {false, true}) {
            std::vector<FloatColor> colours(width * height);
            for (std::size_t i = 0; i < colours.size(); ++i) {
                float channels[4];
                for (float& c : channels) {
                    // One number makes three choices: the remainder picks the value, bits 20 to 25
                    // scale it by 1.03 about once in 64, and the top six bits subtract 0.01
                    // equally rarely. A full 1.03 gives 262.65 + 0.5, stored as 263 = 0x107, one
                    // bit too wide for its field.
                    const std::uint32_t r = random.Next();
                    // Mostly inside 0..1, sometimes a little outside.
                    c = static_cast<float>(r % 1000) / 999.0f * ((r >> 20) % 64 == 0 ? 1.03f : 1.0f) -
                        ((r >> 26) == 0 ? 0.01f : 0.0f);
                }
                colours[i] = FloatColor{channels[0], channels[1], channels[2], channels[3]};
            }
            TestImage image(format, width, height, 4, 4);
            auto codec =
                CreatePixelCodec(RegionOver(image.bytes.data(), format, image.pitch, WholeBox(width, height), dither));
            for (UINT y = 0; y < height; ++y) {
                codec->WriteRow(y, 0, &colours[y * width]);
            }
            for (UINT y = 0; y < height; ++y) {
                for (UINT x = 0; x < width; ++x) {
                    const FloatColor& c = colours[y * width + x];
                    // The region starts at the origin in slice 0, so image coordinates index the
                    // matrix directly.
                    const float d = dither ? DitherMatrix[y & 3][x & 3] : 0.5f;
                    // X8R8G8B8 contributes no alpha, yet its top byte is not always 0: a red of
                    // 263 shifted by 16 still carries a 1 into it.
                    const std::uint32_t alpha = format == D3DFMT_A8R8G8B8 ? Channel255(c.a, d) << 24 : 0;
                    // Fields are combined with OR, so an overflow merges with its neighbour
                    // instead of carrying. Green 263 beside red 3 leaves red at 3, where addition
                    // would make it 4.
                    const std::uint32_t expected = alpha | Channel255(c.r, d) << 16 | Channel255(c.g, d) << 8 |
                                                   Channel255(c.b, d);
                    ASSERT_EQ(image.Pixel(x, y), expected)
                        << format << " dither " << dither << " at " << x << ", " << y;
                }
            }
            // Reading: every field times the nearest float to 1/255.
            image.FillRandom(format + dither);
            std::vector<FloatColor> row(width);
            for (UINT y = 0; y < height; ++y) {
                // The codec that wrote the image is used again and has to return the new random
                // contents, so it must not hold on to pixels from the writing pass.
                codec->ReadRow(y, 0, row.data());
                for (UINT x = 0; x < width; ++x) {
                    const std::uint32_t w = image.Pixel(x, y);
                    // For X8R8G8B8 the random top byte must be ignored and alpha must read as
                    // exactly 1.
                    const FloatColor expected{Unit((w >> 16) & 255, 255), Unit((w >> 8) & 255, 255), Unit(w & 255, 255),
                                              format == D3DFMT_A8R8G8B8 ? Unit(w >> 24, 255) : 1.0f};
                    ASSERT_EQ(row[x], expected) << format << " at " << x << ", " << y;
                }
            }
        }
    }
}

}  // namespace
