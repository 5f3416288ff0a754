/*
 * Checks the DXT block encoders and decoders in three ways: against blocks worked out by hand,
 * against error bounds on pseudo-random content, and, for whole rows, byte for byte against
 * single-block encoding. Small helpers take the raw bytes apart into end values and per-pixel
 * codes, so the stored form is tested and not just the round trip. A DXT1 block is eight bytes of
 * colour; the other formats put eight bytes of alpha before the same colour layout. Encoders take
 * a mutable pixel array and may write to it, so tests that need the input afterwards work from a
 * copy.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "pixels/dxt_blocks.h"
#include "tests/pixels/pixel_test_support.h"

namespace {

using Pixels = std::uint32_t[DxtBlockPixels];

// Two 5-6-5 end colours and sixteen two-bit indices. In DXT1 the order of the ends is part of the
// data: color0 above color1 selects four opaque colours, anything else three colours with index 3
// transparent.
struct ColorBlock {
    std::uint32_t color0, color1, indices;
};

// Built byte by byte, lowest first, so the result does not depend on the machine's byte order. The
// index bytes are widened to unsigned before shifting, because b[7] << 24 could run into the sign
// bit of an int.
ColorBlock ReadColorBlock(const BYTE* b) {
    return ColorBlock{std::uint32_t(b[0] | b[1] << 8), std::uint32_t(b[2] | b[3] << 8),
                      std::uint32_t(b[4]) | std::uint32_t(b[5]) << 8 | std::uint32_t(b[6]) << 16 |
                          std::uint32_t(b[7]) << 24};
}

// The reverse of ReadColorBlock. color0 must fit in 16 bits, or it would spill into color1.
std::vector<BYTE> MakeColorBlock(std::uint32_t color0, std::uint32_t color1, std::uint32_t indices) {
    std::vector<BYTE> bytes = BytesOf(color0 | color1 << 16, 4);
    const std::vector<BYTE> rest = BytesOf(indices, 4);
    bytes.insert(bytes.end(), rest.begin(), rest.end());
    return bytes;
}

// Pixels count row by row from the lowest bits: pixel 5 has bits 10 and 11.
std::uint32_t IndexOf(const ColorBlock& block, unsigned pixel) { return (block.indices >> (2 * pixel)) & 3u; }

// The codes are three bits wide and cross byte borders (pixel 2 takes bits 6 to 8), so the six
// bytes are joined into one number before a code is cut out.
std::uint32_t Alpha5Code(const BYTE* block, unsigned pixel) {
    std::uint64_t codes = 0;
    for (unsigned i = 0; i < 6; ++i) {
        codes |= std::uint64_t{block[2 + i]} << (8 * i);
    }
    return static_cast<std::uint32_t>((codes >> (3 * pixel)) & 7u);
}

TEST(DxtColorEncoding, FlatTransparentAndSplitBlocks) {
    // Sixteen equal opaque pixels: one colour, index 0 everywhere, in every format.
    Pixels flat;
    std::fill(std::begin(flat), std::end(flat), 0xFF336699u);
    // The low bits are cut off, not rounded: 0x33, 0x66 and 0x99 become 6, 25 and 19, which pack
    // to 0x3333.
    const std::uint32_t flat565 = (0x33 >> 3) << 11 | (0x66 >> 2) << 5 | (0x99 >> 3);
    BYTE dxt1[8], dxt3[16], dxt5[16];
    EncodeDxt1Block(flat, dxt1);
    EncodeDxt3Block(flat, dxt3);
    EncodeDxt5Block(flat, dxt5);
    // The colour half of DXT3 and DXT5 starts after the eight alpha bytes.
    for (const BYTE* colour : {dxt1, dxt3 + 8, dxt5 + 8}) {
        const ColorBlock b = ReadColorBlock(colour);
        EXPECT_EQ(b.color0, flat565);
        EXPECT_EQ(b.color1, flat565);
        EXPECT_EQ(b.indices, 0u);
    }

    // All transparent: the empty block, which decodes to zero words.
    Pixels clear;
    // Alpha 0x7F is the highest that DXT1 still treats as transparent here; the half-transparent
    // block below uses 0x80 as the lowest opaque one.
    std::fill(std::begin(clear), std::end(clear), 0x7F123456u);
    EncodeDxt1Block(clear, dxt1);
    const ColorBlock empty = ReadColorBlock(dxt1);
    // With color0 below color1 the block is in three-colour mode, the only one where index 3 means
    // transparent.
    EXPECT_EQ(empty.color0, 0x0000u);
    EXPECT_EQ(empty.color1, 0xFFFFu);
    EXPECT_EQ(empty.indices, 0xFFFFFFFFu);
    Pixels decoded;
    DecodeDxt1Block(dxt1, decoded);
    for (std::uint32_t p : decoded) {
        EXPECT_EQ(p, 0u);
    }

    // Half transparent, half one colour: that colour for both ends, index 3 where transparent.
    Pixels half;
    for (unsigned i = 0; i < 16; ++i) {
        half[i] = i % 2 ? 0x00FFFFFFu : 0x80204080u;
    }
    EncodeDxt1Block(half, dxt1);
    const ColorBlock split = ReadColorBlock(dxt1);
    const std::uint32_t colour565 = (0x20 >> 3) << 11 | (0x40 >> 2) << 5 | (0x80 >> 3);
    // Equal ends also select three-colour mode, so index 3 stays available for the transparent
    // pixels.
    EXPECT_EQ(split.color0, colour565);
    EXPECT_EQ(split.color1, colour565);
    for (unsigned i = 0; i < 16; ++i) {
        EXPECT_EQ(IndexOf(split, i), i % 2 ? 3u : 0u) << i;
    }

    // Black and white halves: white first, four-colour mode.
    Pixels blackWhite;
    for (unsigned i = 0; i < 16; ++i) {
        blackWhite[i] = i < 8 ? 0xFF000000u : 0xFFFFFFFFu;
    }
    EncodeDxt1Block(blackWhite, dxt1);
    const ColorBlock bw = ReadColorBlock(dxt1);
    // White has to come first: 0xFFFF above 0x0000 is what selects four-colour mode. White is
    // therefore index 0 and black index 1.
    EXPECT_EQ(bw.color0, 0xFFFFu);
    EXPECT_EQ(bw.color1, 0x0000u);
    for (unsigned i = 0; i < 16; ++i) {
        EXPECT_EQ(IndexOf(bw, i), i < 8 ? 1u : 0u) << i;
    }
}

// The transparent pixels are overwritten with the smallest colour no opaque pixel has.
TEST(DxtColorEncoding, TransparentPixelsTakeTheFirstFreeColour) {
    Pixels pixels;
    for (unsigned i = 0; i < 16; ++i) {
        // Opaque pixels use the colours 0, 1 and 3, so the first free one is 2. The last four
        // pixels, with alpha 0x10, must become exactly that word, alpha zero included.
        pixels[i] = i < 4 ? 0xFF000000u : i < 8 ? 0xFF000001u : i < 12 ? 0xFF000003u : 0x10FFFFFFu;
    }
    BYTE block[8];
    EncodeDxt1Block(pixels, block);
    for (unsigned i = 12; i < 16; ++i) {
        EXPECT_EQ(pixels[i], 2u);
    }
    const ColorBlock b = ReadColorBlock(block);
    EXPECT_LE(b.color0, b.color1);  // three-colour mode
    for (unsigned i = 0; i < 16; ++i) {
        EXPECT_EQ(IndexOf(b, i) == 3, i >= 12) << i;
    }
}

// A gradient along a line of colour space comes back close, in both modes, and DXT1 keeps
// exactly its transparent pixels transparent.
TEST(DxtColorEncoding, GradientsComeBackClose) {
    TestRandom random(99);
    for (int trial = 0; trial < 500; ++trial) {
        const std::uint32_t from = random.Next(), to = random.Next();
        // Even trials are fully opaque and exercise four-colour mode; odd ones make a random set
        // of pixels transparent.
        const std::uint32_t transparentMask = trial % 2 ? random.Next() & 0xFFFFu : 0;
        Pixels pixels;
        for (unsigned i = 0; i < 16; ++i) {
            std::uint32_t p = 0;
            for (unsigned shift : {0u, 8u, 16u}) {
                const int a = static_cast<int>((from >> shift) & 255u), b = static_cast<int>((to >> shift) & 255u);
                // The difference may be negative, so the interpolation is done in signed numbers.
                // Pixel 0 gets the first colour exactly and pixel 15 the second.
                p |= static_cast<std::uint32_t>(a + (b - a) * static_cast<int>(i) / 15) << shift;
            }
            pixels[i] = p | (transparentMask >> i & 1u ? 0x00000000u : 0xFF000000u);
        }
        // Encoding can overwrite its input, as the test above shows, so the colours to compare
        // with are saved first.
        Pixels original;
        std::copy(std::begin(pixels), std::end(pixels), std::begin(original));
        BYTE block[8];
        EncodeDxt1Block(pixels, block);
        Pixels decoded;
        DecodeDxt1Block(block, decoded);
        const unsigned transparentCount = static_cast<unsigned>(__builtin_popcount(transparentMask));
        for (unsigned i = 0; i < 16; ++i) {
            const bool transparent = transparentMask >> i & 1u;
            if (transparent) {
                ASSERT_EQ(decoded[i], 0u) << "trial " << trial << " pixel " << i;
                continue;
            }
            ASSERT_EQ(decoded[i] >> 24, 255u);
            // The indices split the segment into quarters (four colours) or thirds (three), so a
            // pixel lies at most that far from its colour, plus the 5- and 6-bit rounding.
            for (unsigned shift : {0u, 8u, 16u}) {
                const int expected = static_cast<int>((original[i] >> shift) & 255u);
                const int got = static_cast<int>((decoded[i] >> shift) & 255u);
                const int span =
                    std::abs(static_cast<int>((from >> shift) & 255u) - static_cast<int>((to >> shift) & 255u));
                // For a channel running over 200 levels this allows 50 + 10 = 60 in an opaque
                // block and 66 + 10 = 76 in one with transparent pixels.
                const int tolerance = (transparentCount ? span / 3 : span / 4) + 10;
                ASSERT_LE(std::abs(expected - got), tolerance) << "trial " << trial << " pixel " << i << " shift "
                                                               << shift << std::hex << " from " << from << " to " << to;
            }
        }
    }
}

TEST(DxtAlphaEncoding, InterpolatedModes) {
    struct Case {
        std::vector<std::uint32_t> alphas;  // repeated to 16
        // alpha0 above alpha1 gives eight levels between the two. Otherwise there are six, and
        // codes 6 and 7 stand for 0 and 255, which frees the ends for the other values: in the
        // first case they are 100 and 200.
        std::uint32_t alpha0, alpha1;
        // Code 0 is alpha0 and code 1 is alpha1; the levels in between start at code 2. Four steps
        // down from alpha0 is therefore code 5.
        std::vector<std::uint32_t> codes;  // for the first alphas
    };
    const Case cases[] = {
        {{0, 255, 100, 200}, 100, 200, {6, 7, 0, 1}},
        {{0, 255, 128}, 255, 0, {1, 0, 4}},
        {{77}, 77, 77, {0}},
        {{10, 80, 45}, 80, 10, {1, 0, 5}},  // eight steps; 45 lies 3.5 steps below 80 and rounds to 4
        {{0, 255}, 255, 0, {1, 0}},
    };
    for (const Case& c : cases) {
        Pixels pixels;
        for (unsigned i = 0; i < 16; ++i) {
            pixels[i] = c.alphas[i % c.alphas.size()] << 24 | 0x808080u;
        }
        BYTE block[16];
        EncodeDxt5Block(pixels, block);
        EXPECT_EQ(block[0], c.alpha0);
        EXPECT_EQ(block[1], c.alpha1);
        for (unsigned i = 0; i < 16; ++i) {
            EXPECT_EQ(Alpha5Code(block, i), c.codes[i % c.codes.size()]) << "alpha " << c.alphas[i % c.alphas.size()];
        }
    }
}

// Every alpha decodes to the nearest of the eight the block offers.
TEST(DxtAlphaEncoding, RandomAlphasDecodeNearby) {
    TestRandom random(5);
    for (int trial = 0; trial < 300; ++trial) {
        Pixels pixels;
        // The spread is 1 to 128, so no block holds both 0 and 255. The bound below counts on the
        // first end not being the smaller one.
        const std::uint32_t base = random.Next() & 255u, spread = (random.Next() & 127u) + 1;
        for (std::uint32_t& p : pixels) {
            p = std::min<std::uint32_t>(255u, base + random.Next() % spread) << 24 | 0x00102030u;
        }
        BYTE block[16];
        EncodeDxt5Block(pixels, block);
        Pixels decoded;
        DecodeDxt5Block(block, decoded);
        // One seventh of the range plus 2 for rounding: ends of 200 and 130 allow a difference of
        // 12. The nearest level lies within about half a step, so this bound is loose.
        const int step = (static_cast<int>(block[0]) - static_cast<int>(block[1])) / 7 + 2;
        for (unsigned i = 0; i < 16; ++i) {
            ASSERT_LE(std::abs(static_cast<int>(decoded[i] >> 24) - static_cast<int>(pixels[i] >> 24)), step)
                << "trial " << trial;
        }
    }
}

TEST(DxtAlphaEncoding, ExplicitAlphaKeepsTheTopFourBits) {
    Pixels pixels;
    const std::uint32_t alphas[4] = {255, 16, 15, 0x9C};
    for (unsigned i = 0; i < 16; ++i) {
        pixels[i] = alphas[i % 4] << 24;
    }
    BYTE block[16];
    EncodeDxt3Block(pixels, block);
    for (unsigned row = 0; row < 4; ++row) {
        // Each row is a 16-bit word with its first pixel in the lowest four bits. The alphas 255,
        // 16, 15 and 0x9C keep F, 1, 0 and 9, which reads 0x901F from the last pixel to the first.
        EXPECT_EQ(block[2 * row] | block[2 * row + 1] << 8, 0x901F) << row;
    }
    Pixels decoded;
    DecodeDxt3Block(block, decoded);
    EXPECT_EQ(decoded[0] >> 24, 255u);
    // Decoding repeats the four bits: 1 becomes 0x11, which is 17, and 9 becomes 0x99.
    EXPECT_EQ(decoded[1] >> 24, 17u);
    EXPECT_EQ(decoded[2] >> 24, 0u);
    EXPECT_EQ(decoded[3] >> 24, 0x99u);
}

TEST(DxtDecoding, ColourAndAlphaTables) {
    struct Case {
        std::uint32_t color0, color1;
        std::uint32_t index;
        std::uint32_t expected;
    };
    // Mixed colours round down: half of 255 is 0x7F. In four-colour mode index 2 is two thirds of
    // color0 and one third of color1, so red and blue give 0xAA and 0x55.
    const Case cases[] = {
        {0x0000, 0xFFFF, 0, 0xFF000000}, {0x0000, 0xFFFF, 1, 0xFFFFFFFF}, {0x0000, 0xFFFF, 2, 0xFF7F7F7F},
        {0x0000, 0xFFFF, 3, 0x00000000}, {0xF800, 0x001F, 2, 0xFFAA0055}, {0xF800, 0x001F, 3, 0xFF5500AA},
        {0x8410, 0x8410, 2, 0xFF848284},                                   // equal ends: three-colour mode
        {0x0841, 0x0000, 0, 0xFF080808}, {0xE71C, 0x0000, 0, 0xFFE7E3E7},  // widening repeats the top bits
    };
    for (const Case& c : cases) {
        // Multiplying by 0x55555555 repeats the two-bit index for all sixteen pixels, so the whole
        // block must decode to one colour.
        const std::vector<BYTE> block = MakeColorBlock(c.color0, c.color1, c.index * 0x55555555u);
        Pixels decoded;
        DecodeDxt1Block(block.data(), decoded);
        for (std::uint32_t p : decoded) {
            EXPECT_EQ(p, c.expected) << std::hex << c.color0 << " " << c.color1 << " index " << c.index;
        }
    }
    struct AlphaCase {
        BYTE alpha0, alpha1;
        std::uint32_t code, expected;
    };
    // Levels are cut down to whole numbers. Ends 255 and 0 with code 2 give 6 * 255 / 7 = 218;
    // ends 10 and 20 are in six-level mode, where code 5 gives (10 + 4 * 20) / 5 = 18.
    const AlphaCase alphaCases[] = {
        {255, 0, 2, 218}, {0, 255, 2, 51}, {255, 0, 7, 36},    {0, 255, 6, 0},
        {0, 255, 7, 255}, {10, 20, 5, 18}, {200, 100, 1, 100}, {50, 50, 3, 50},
    };
    for (const AlphaCase& c : alphaCases) {
        BYTE block[16] = {c.alpha0, c.alpha1};
        std::uint64_t codes = 0;
        for (unsigned i = 0; i < 16; ++i) {
            // Sixteen codes of three bits make 48 bits, exactly the six bytes written below.
            codes |= std::uint64_t{c.code} << (3 * i);
        }
        for (unsigned i = 0; i < 6; ++i) {
            block[2 + i] = static_cast<BYTE>(codes >> (8 * i));
        }
        Pixels decoded;
        DecodeDxt5Block(block, decoded);
        EXPECT_EQ(decoded[7] >> 24, c.expected) << int(c.alpha0) << " " << int(c.alpha1) << " code " << c.code;
    }
}

}  // namespace

namespace {

// Rows of blocks are fitted side by side (four colour fits at once); the bytes must be those
// of encoding every block alone, for every format and all kinds of content.
TEST(DxtBlockRows, MatchBlockByBlockEncoding) {
    TestRandom random(2024);
    // 203 is fifty groups of four and three blocks left over.
    const std::size_t count = 203;  // several groups of four and a remainder
    for (D3DFORMAT format : {D3DFMT_DXT1, D3DFMT_DXT2, D3DFMT_DXT3, D3DFMT_DXT4, D3DFMT_DXT5}) {
        const std::size_t blockBytes = format == D3DFMT_DXT1 ? 8 : 16;
        std::vector<std::uint32_t> pixels(count * DxtBlockPixels);
        for (std::size_t b = 0; b < count; ++b) {
            // Five kinds against groups of four: each kind comes to stand at every position within
            // a group, next to different neighbours.
            const std::uint32_t kind = b % 5;
            const std::uint32_t base = random.Next();
            for (unsigned i = 0; i < DxtBlockPixels; ++i) {
                std::uint32_t& p = pixels[b * DxtBlockPixels + i];
                switch (kind) {
                case 0: p = random.Next(); break;                                          // noise, mixed alpha
                case 1: p = base | 0xFF000000u; break;                                     // flat
                case 2: p = (base + i * 0x00030201u) | 0xFF000000u; break;                 // gradient
                case 3: p = (base & 0x00FFFFFFu) | (i % 3 ? 0xFF000000u : 0u); break;      // holes
                // The random part fills the low four bits of each byte and the base the high four,
                // so the sum never carries into another channel.
                default: p = (random.Next() & 0x0F0F0F0Fu) + (base & 0xF0F0F0F0u); break;  // near-flat
                }
            }
        }
        // The row encoder gets its own copy, because the untouched pixels are needed again to
        // encode each block alone.
        std::vector<std::uint32_t> rowPixels = pixels;
        // Filled with a marker value so that a block the row encoder failed to write does not pass
        // for a result.
        std::vector<BYTE> row(count * blockBytes, 0xCD);
        EncodeDxtBlockRow(format, reinterpret_cast<std::uint32_t(*)[DxtBlockPixels]>(rowPixels.data()), count,
                          row.data());
        for (std::size_t b = 0; b < count; ++b) {
            std::uint32_t block[DxtBlockPixels];
            std::copy(pixels.begin() + b * DxtBlockPixels, pixels.begin() + (b + 1) * DxtBlockPixels, block);
            BYTE single[16];
            if (format == D3DFMT_DXT1) {
                EncodeDxt1Block(block, single);
            } else if (format == D3DFMT_DXT2 || format == D3DFMT_DXT3) {
                EncodeDxt3Block(block, single);
            } else {
                EncodeDxt5Block(block, single);
            }
            ASSERT_EQ(0, std::memcmp(single, row.data() + b * blockBytes, blockBytes))
                << "format " << format << " block " << b;
        }
    }
}

}  // namespace
