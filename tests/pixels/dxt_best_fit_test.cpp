#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "pixels/dxt_blocks.h"
#include "pixels/dxt_color_fit.h"
#include "pixels/dxt_quality.h"
#include "pixels/pixel_arithmetic.h"
#include "pixels/surface_loading.h"
#include "tests/pixels/pixel_test_support.h"

namespace {

using Pixels = std::uint32_t[DxtBlockPixels];

std::uint32_t IndexOf(const BYTE* block, unsigned pixel) {
    return (std::uint32_t(block[4 + pixel / 4]) >> (2 * (pixel % 4))) & 3u;
}

// Squared RGB error of the decoded block over the pixels that are not left out.
long SquaredError(const Pixels& original, const BYTE* block, const bool (&leftOut)[DxtBlockPixels]) {
    Pixels decoded;
    DecodeDxt1Block(block, decoded);
    long sum = 0;
    for (unsigned i = 0; i < DxtBlockPixels; ++i) {
        for (unsigned shift : {0u, 8u, 16u}) {
            const long d = long(original[i] >> shift & 255u) - long(decoded[i] >> shift & 255u);
            sum += leftOut[i] ? 0 : d * d;
        }
    }
    return sum;
}

// The kinds of block a picture offers; pixels in `holes` are black, which the key 0 to 0
// leaves out of the fit.
void MakeBlock(TestRandom& random, int kind, Pixels& pixels, std::uint32_t& holes) {
    const std::uint32_t base = random.Next(), other = random.Next();
    holes = kind == 3 ? random.Next() & 0xFFFFu & ~1u : 0;  // pixel 0 always takes part
    for (unsigned i = 0; i < DxtBlockPixels; ++i) {
        std::uint32_t p;
        switch (kind) {
        case 0: p = random.Next(); break;                                                        // noise
        case 1: p = base + i * 0x00050302u; break;                                               // gradient
        case 2: p = (random.Next() & 1u) ? base : other; break;                                  // two colours
        case 3: p = (base & 0xF0F0F0F0u) + (random.Next() & 0x0F0F0F0Fu); break;                 // grain, holes
        case 4: p = (base & 0xE0E0E0E0u) + (random.Next() & 0x1F1F1F1Fu) * (i % 4 == 0); break;  // edges
        default: p = (base & 0xFEFEFEFEu) + (random.Next() & 1u) * 0x00010101u; break;           // near one colour
        }
        pixels[i] = holes >> i & 1u ? 0xFF000000u : (p | 0xFF000000u) == 0xFF000000u ? 0xFF010101u : p | 0xFF000000u;
    }
}

constexpr int BlockKinds = 6;

// The closer fit decodes no worse than the principal-axis fit on any block, does better over
// many, and keeps the modes: opaque blocks decode opaque, left-out pixels transparent.
TEST(DxtBestFit, NoWorseThanTheDefaultAndKeepsTheModes) {
    TestRandom random(31);
    for (int kind = 0; kind < BlockKinds; ++kind) {
        long defaultTotal = 0, bestTotal = 0;
        for (int trial = 0; trial < 200; ++trial) {
            Pixels pixels;
            std::uint32_t holes;
            MakeBlock(random, kind, pixels, holes);
            const std::uint32_t keyLow = holes ? 0 : 0x00FFFFFFu, keyHigh = 0;
            BYTE fitted[8], best[8];
            FitColorBlock(pixels, fitted, keyLow, keyHigh);
            const ColorFitRequest request{pixels, best, keyLow, keyHigh};
            FitColorBlocksBest(&request, 1);
            bool leftOut[DxtBlockPixels];
            for (unsigned i = 0; i < DxtBlockPixels; ++i) {
                leftOut[i] = holes >> i & 1u;
            }
            const long defaultError = SquaredError(pixels, fitted, leftOut),
                       bestError = SquaredError(pixels, best, leftOut);
            ASSERT_LE(bestError, defaultError) << "kind " << kind << " trial " << trial;
            defaultTotal += defaultError;
            bestTotal += bestError;
            Pixels decoded;
            DecodeDxt1Block(best, decoded);
            for (unsigned i = 0; i < DxtBlockPixels; ++i) {
                ASSERT_EQ(decoded[i] >> 24, leftOut[i] ? 0u : 255u) << "kind " << kind << " pixel " << i;
                if (holes) {  // three colours: index 3 is the transparent one
                    ASSERT_EQ(IndexOf(best, i) == 3, leftOut[i]) << "kind " << kind << " pixel " << i;
                }
            }
        }
        EXPECT_LT(bestTotal, defaultTotal) << "kind " << kind;
    }
}

// Blocks for the wider search besides MakeBlock's: soft gradients with grain, as photographs
// have, and colours in three groups along a line, which the three-colour mode can suit.
void MakeWideBlock(TestRandom& random, int kind, Pixels& pixels, std::uint32_t& holes) {
    if (kind < BlockKinds) {
        MakeBlock(random, kind, pixels, holes);
        return;
    }
    holes = 0;
    const std::uint32_t base = random.Next() & 0x7F7F7Fu, step = random.Next() & 0x070707u;
    for (unsigned i = 0; i < DxtBlockPixels; ++i) {
        std::uint32_t p;
        if (kind == BlockKinds) {
            p = base + step * (i % 4 + i / 4) + (random.Next() & 0x030303u);
        } else {
            p = base + step * 8u * (random.Next() % 3u);
        }
        pixels[i] = 0xFF000000u | p;
    }
}

constexpr int WideBlockKinds = BlockKinds + 2;

// The colour half of a block decodes the same whether it is read as DXT1 reads it or, as
// Direct3D reads the alpha formats' colour halves, always with four colours.
bool ReadsTheSameEitherWay(const BYTE* colorBlock) {
    BYTE block[16] = {};
    std::memcpy(block + 8, colorBlock, 8);
    Pixels likeDxt1, alwaysFour;
    DecodeDxt3Block(block, likeDxt1, DxtAlphaFormatColors::LikeDxt1);
    DecodeDxt3Block(block, alwaysFour, DxtAlphaFormatColors::AlwaysFour);
    return std::memcmp(likeDxt1, alwaysFour, sizeof likeDxt1) == 0;
}

// The wider search goes on from where the first stops and keeps only what decodes closer: it
// is never worse on any block, and better over many. It keeps the format's rules: an opaque
// DXT1 block may take the three-colour mode but never index 3, pixels left out stay
// transparent, and the colour halves of the alpha formats never take the three-colour order.
TEST(DxtBestFit, TheWiderSearchIsNeverWorseAndKeepsTheFormatsRules) {
    enum class Use { OpaqueDxt1, AlphaFormatColors, WithHoles };
    const struct {
        const char* name;
        Use use;
    } uses[] = {{"opaque DXT1", Use::OpaqueDxt1},
                {"colour half of DXT3 or DXT5", Use::AlphaFormatColors},
                {"DXT1 with transparent pixels", Use::WithHoles}};
    for (const auto& use : uses) {
        SCOPED_TRACE(use.name);
        TestRandom random(2024);
        long nearTotal = 0, wideTotal = 0, threeColorBlocks = 0;
        for (int kind = 0; kind < WideBlockKinds; ++kind) {
            for (int trial = 0; trial < 600; ++trial) {
                Pixels pixels;
                std::uint32_t holes = 0;
                MakeWideBlock(random, kind, pixels, holes);
                if (use.use == Use::WithHoles) {
                    holes |= (random.Next() & 0xFFFFu & ~1u) | (holes == 0 ? 0x8000u : 0u);
                    for (unsigned i = 0; i < DxtBlockPixels; ++i) {
                        pixels[i] = holes >> i & 1u ? 0xFF000000u : pixels[i] == 0xFF000000u ? 0xFF010101u : pixels[i];
                    }
                } else {
                    holes = 0;
                }
                const bool opaque = holes == 0;
                const std::uint32_t keyLow = opaque ? 0x00FFFFFFu : 0u;
                BYTE nearBlock[8], wideBlock[8];
                const ColorFitRequest nearRequest{pixels, nearBlock, keyLow, 0u, use.use == Use::OpaqueDxt1};
                const ColorFitRequest wideRequest{pixels, wideBlock, keyLow, 0u, use.use == Use::OpaqueDxt1};
                FitColorBlocksBest(&nearRequest, 1, BestFitSearch::Near);
                FitColorBlocksBest(&wideRequest, 1, BestFitSearch::Wide);
                bool leftOut[DxtBlockPixels];
                for (unsigned i = 0; i < DxtBlockPixels; ++i) {
                    leftOut[i] = holes >> i & 1u;
                }
                const long nearError = SquaredError(pixels, nearBlock, leftOut);
                const long wideError = SquaredError(pixels, wideBlock, leftOut);
                ASSERT_LE(wideError, nearError) << "kind " << kind << " trial " << trial;
                nearTotal += nearError;
                wideTotal += wideError;
                Pixels decoded;
                DecodeDxt1Block(wideBlock, decoded);
                for (unsigned i = 0; i < DxtBlockPixels; ++i) {
                    ASSERT_EQ(decoded[i] >> 24, leftOut[i] ? 0u : 255u) << "kind " << kind << " pixel " << i;
                }
                const bool threeColors = Load16(wideBlock) <= Load16(wideBlock + 2);
                threeColorBlocks += opaque && threeColors;
                if (use.use == Use::AlphaFormatColors) {
                    ASSERT_TRUE(ReadsTheSameEitherWay(wideBlock)) << "kind " << kind << " trial " << trial;
                }
            }
        }
        EXPECT_LT(wideTotal, nearTotal);
        if (use.use == Use::OpaqueDxt1) {
            EXPECT_GT(threeColorBlocks, 0);  // the three-colour mode is taken where it fits better
        } else if (use.use == Use::AlphaFormatColors) {
            EXPECT_EQ(threeColorBlocks, 0);
        }
    }
}

// Each pixel taking part gets the nearest of the colours its block's endpoints decode to, in
// whichever mode the stored order of the endpoints selects.
TEST(DxtBestFit, EveryPixelTakesTheNearestColourOfItsEndpoints) {
    TestRandom random(57);
    for (int kind = 0; kind < BlockKinds; ++kind) {
        for (int trial = 0; trial < 200; ++trial) {
            Pixels pixels;
            std::uint32_t holes;
            MakeBlock(random, kind, pixels, holes);
            BYTE block[8];
            const ColorFitRequest request{pixels, block, holes ? 0u : 0x00FFFFFFu, 0u};
            FitColorBlocksBest(&request, 1);
            // The palette: the same endpoints with every index set to k.
            Pixels palette[4];
            for (unsigned k = 0; k < 4; ++k) {
                BYTE uniform[8];
                std::memcpy(uniform, block, 4);
                std::memset(uniform + 4, int(k * 0x55u), 4);
                DecodeDxt1Block(uniform, palette[k]);
            }
            auto distance = [&](unsigned pixel, unsigned k) {
                long sum = 0;
                for (unsigned shift : {0u, 8u, 16u}) {
                    const long d = long(pixels[pixel] >> shift & 255u) - long(palette[k][0] >> shift & 255u);
                    sum += d * d;
                }
                return sum;
            };
            for (unsigned i = 0; i < DxtBlockPixels; ++i) {
                if (holes >> i & 1u) {
                    continue;
                }
                const unsigned chosen = IndexOf(block, i);
                ASSERT_EQ(palette[chosen][0] >> 24, 255u) << "kind " << kind << " trial " << trial << " pixel " << i;
                for (unsigned k = 0; k < 4; ++k) {
                    if (palette[k][0] >> 24 == 255u) {
                        ASSERT_LE(distance(i, chosen), distance(i, k))
                            << "kind " << kind << " trial " << trial << " pixel " << i << " entry " << k;
                    }
                }
            }
        }
    }
}

// Fitting many blocks in one call gives each the bytes it gets alone, whatever its place in
// the batch (a count that is no multiple of four leaves a partial group at the end).
TEST(DxtBestFit, ABatchFitsEachBlockAsAlone) {
    TestRandom random(90);
    constexpr std::size_t Count = 39;
    std::vector<std::uint32_t> pixels(Count * DxtBlockPixels);
    std::vector<std::uint32_t> keys(Count);
    for (std::size_t b = 0; b < Count; ++b) {
        Pixels one;
        std::uint32_t holes;
        MakeBlock(random, int(b % BlockKinds), one, holes);
        std::memcpy(&pixels[b * DxtBlockPixels], one, sizeof one);
        keys[b] = holes ? 0u : 0x00FFFFFFu;
    }
    std::vector<BYTE> together(Count * 8), alone(Count * 8);
    std::vector<ColorFitRequest> requests;
    for (std::size_t b = 0; b < Count; ++b) {
        requests.push_back(ColorFitRequest{&pixels[b * DxtBlockPixels], &together[b * 8], keys[b], 0u});
    }
    FitColorBlocksBest(requests.data(), Count);
    for (std::size_t b = 0; b < Count; ++b) {
        const ColorFitRequest request{&pixels[b * DxtBlockPixels], &alone[b * 8], keys[b], 0u};
        FitColorBlocksBest(&request, 1);
        EXPECT_EQ(std::memcmp(&together[b * 8], &alone[b * 8], 8), 0) << "block " << b;
    }
}

// The nearest colour a block can make of one channel value: any two levels, at two thirds
// (four colours) or half way (three colours), the levels themselves included.
int NearestMade(int value, int bits, bool thirds) {
    const int top = (1 << bits) - 1;
    int best = 256;
    for (int a = 0; a <= top; ++a) {
        for (int b = 0; b <= top; ++b) {
            const int wa = bits == 5 ? (a << 3 | a >> 2) : (a << 2 | a >> 4);
            const int wb = bits == 5 ? (b << 3 | b >> 2) : (b << 2 | b >> 4);
            const int made = thirds ? (2 * wa + wb + 1) / 3 : (wa + wb) / 2;
            best = std::abs(made - value) < best ? std::abs(made - value) : best;
        }
    }
    return best;
}

// A block of one colour decodes to the nearest colour any block can make of it, channel by
// channel, in both modes.
TEST(DxtBestFit, OneColourBlocksComeAsCloseAsTheLevelsAllow) {
    TestRandom random(8);
    for (int trial = 0; trial < 64; ++trial) {
        const std::uint32_t colour = trial < 8 ? 0x010101u * std::uint32_t(trial * 36) : random.Next() & 0xFFFFFFu;
        for (bool withHoles : {false, true}) {
            Pixels pixels;
            for (unsigned i = 0; i < DxtBlockPixels; ++i) {
                pixels[i] = 0xFF000000u | (withHoles && i % 3 == 1 ? 0u : colour == 0 ? 1u : colour);
            }
            BYTE block[8];
            const ColorFitRequest request{pixels, block, withHoles ? 0u : 0x00FFFFFFu, 0u};
            FitColorBlocksBest(&request, 1);
            Pixels decoded;
            DecodeDxt1Block(block, decoded);
            for (unsigned i = 0; i < DxtBlockPixels; ++i) {
                if (withHoles && i % 3 == 1) {
                    EXPECT_EQ(decoded[i], 0u);
                    continue;
                }
                for (unsigned shift : {0u, 8u, 16u}) {
                    const int value = int(pixels[i] >> shift & 255u), got = int(decoded[i] >> shift & 255u);
                    EXPECT_EQ(std::abs(got - value), NearestMade(value, shift == 8 ? 6 : 5, !withHoles))
                        << std::hex << colour << " shift " << std::dec << shift << " holes " << withHoles;
                }
            }
        }
    }
}

// The choice reaches the DXT surfaces written on the thread while the scope lives, and only
// them: a conversion inside it stores the closer fit's blocks, one after it the default's.
TEST(DxtBestFit, QualityScopeSelectsTheFitOfConvertedSurfaces) {
    TestImage source(D3DFMT_A8R8G8B8, 8, 4, 4);
    source.FillRandom(77);
    for (UINT y = 0; y < 4; ++y) {
        for (UINT x = 0; x < 8; ++x) {
            source.SetPixel(x, y, source.Pixel(x, y) | 0xFF000000u);
        }
    }
    std::vector<std::uint32_t> blocks(2 * DxtBlockPixels);
    for (unsigned b = 0; b < 2; ++b) {
        for (unsigned i = 0; i < DxtBlockPixels; ++i) {
            blocks[b * DxtBlockPixels + i] = source.Pixel(4 * b + i % 4, i / 4);
        }
    }
    auto expected = [&](DxtQuality quality) {
        std::vector<std::uint32_t> pixels = blocks;
        std::vector<BYTE> out(16);
        EncodeDxtBlockRow(D3DFMT_DXT1, reinterpret_cast<std::uint32_t(*)[DxtBlockPixels]>(pixels.data()), 2, out.data(),
                          quality);
        return out;
    };
    auto convert = [&] {
        TestImage target(D3DFMT_DXT1, 8, 4, 2);
        SurfaceRegion to = target.Region(WholeBox(8, 4));
        EXPECT_EQ(ConvertAndFilter(to, source.Region(), ImageFilter::None), D3D_OK);
        return std::vector<BYTE>(target.bytes.begin(), target.bytes.begin() + 16);
    };
    ASSERT_NE(expected(DxtQuality::Best), expected(DxtQuality::Default));  // noise: the fits differ
    EXPECT_EQ(CurrentDxtQuality(), DxtQuality::Default);
    {
        const DxtQualityScope scope(DxtQuality::Best);
        EXPECT_EQ(convert(), expected(DxtQuality::Best));
    }
    EXPECT_EQ(CurrentDxtQuality(), DxtQuality::Default);
    EXPECT_EQ(convert(), expected(DxtQuality::Default));
}

}  // namespace
