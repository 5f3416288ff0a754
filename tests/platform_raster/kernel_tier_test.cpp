// The tier choice from its override, and every tier this processor runs shading exactly as the
// portable one: a picture must not depend on the processor it was drawn on.
#include <gtest/gtest.h>

#include "tests/platform_raster/test_random.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/d3d8/raster/kernel_tier.h"
#include "platform/d3d8/raster/pixel_pipeline.h"
#include "platform/d3d8/raster/renderer.h"
#include "platform/d3d8/raster/row_coordinates.h"

namespace zq::raster {
namespace {

// One call of ChooseKernelTier. The best tier is passed in rather than detected, so choices for
// other processors are tested on whichever one runs this.
struct ChoiceCase {
    const char* name;
    const char* requested;
    KernelTier best;
    KernelTier chosen;
    bool warns;
};

TEST(KernelTier, OverrideChoosesALowerTierAndFallsBackToTheBestWithAWarning) {
    // Names match exactly or not at all: "AVX2" on an Avx512 processor yields Avx512 with a
    // warning, not Avx2. A known name above the best tier falls back in the same way.
    const ChoiceCase cases[] = {
        {"nothing requested", nullptr, KernelTier::Avx512, KernelTier::Avx512, false},
        {"an empty request", "", KernelTier::Avx2, KernelTier::Avx2, false},
        {"portable below avx512", "portable", KernelTier::Avx512, KernelTier::Portable, false},
        {"sse2 below avx2", "sse2", KernelTier::Avx2, KernelTier::Sse2, false},
        {"avx2 below avx512", "avx2", KernelTier::Avx512, KernelTier::Avx2, false},
        {"the best itself", "avx512", KernelTier::Avx512, KernelTier::Avx512, false},
        {"beyond the processor", "avx512", KernelTier::Avx2, KernelTier::Avx2, true},
        {"beyond a baseline processor", "avx2", KernelTier::Sse2, KernelTier::Sse2, true},
        {"names are lower case", "AVX2", KernelTier::Avx512, KernelTier::Avx512, true},
        {"unknown name", "neon", KernelTier::Avx2, KernelTier::Avx2, true},
        {"a name with a trailing space", "sse2 ", KernelTier::Avx2, KernelTier::Avx2, true},
    };
    for (const ChoiceCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts non-empty so that a choice without a warning has to clear the string; one that
        // merely left it alone would fail the next check.
        std::string warning = "left over";
        EXPECT_EQ(ChooseKernelTier(c.requested, c.best, warning), c.chosen);
        EXPECT_EQ(!warning.empty(), c.warns) << warning;
        // A warning has to name both what was asked for and what is used instead. The condition
        // also keeps the null request, which warns of nothing, away from find.
        if (c.warns) {
            EXPECT_NE(warning.find(c.requested), std::string::npos) << warning;
            EXPECT_NE(warning.find(KernelTierName(c.chosen)), std::string::npos) << warning;
        }
    }
}

TEST(KernelTier, NamesParseBackToTheirTiersAndTheTableIsIndexedByTier) {
    for (const KernelTier tier : AllKernelTiers) {
        EXPECT_EQ(ParseKernelTier(KernelTierName(tier)), tier);
        // Catches a table whose entries are out of step with the enum, which would run one tier's
        // kernels under another's name.
        EXPECT_EQ(KernelsOf(tier).tier, tier);
    }
    // Portable and Sse2 are the baseline required of any processor these tests run on; the tier in
    // use must be runnable too.
    EXPECT_TRUE(KernelTierRuns(KernelTier::Portable));
    EXPECT_TRUE(KernelTierRuns(KernelTier::Sse2));
    EXPECT_TRUE(KernelTierRuns(ActiveKernelTier()));
}

// One row of the shading comparison, turned into a pipeline state by StateOf. The blend factors
// are stored even when blend is false, and D3DFOG_NONE switches fog off altogether.
struct ShadeCase {
    const char* name;
    D3DTEXTUREFILTERTYPE filter;
    D3DTEXTUREADDRESS address;
    D3DTEXTUREOP op;
    bool blend;
    D3DBLEND source, dest;
    D3DFOGMODE fog;
    bool alphaTest;
    bool flatDiffuse;
    bool textured;
};

PipelineState StateOf(const ShadeCase& c, SampledTexturePtr texture) {
    PipelineState state;
    // An untextured case drops the texture here, though the test still loops over both textures
    // and so repeats such a case with new random batches.
    state.texture = c.textured ? std::move(texture) : nullptr;
    state.stage0.magFilter = state.stage0.minFilter = c.filter;
    state.stage0.addressU = state.stage0.addressV = c.address;
    state.stage0.colorOp = state.stage0.alphaOp = c.op;
    state.stage0.colorArg1 = state.stage0.alphaArg1 = D3DTA_TEXTURE;
    state.stage0.colorArg2 = state.stage0.alphaArg2 = D3DTA_DIFFUSE;
    state.states.alphaBlendEnable = c.blend ? TRUE : FALSE;
    state.states.srcBlend = c.source;
    state.states.destBlend = c.dest;
    state.states.fogEnable = c.fog != D3DFOG_NONE;
    state.states.fogTableMode = c.fog;
    state.states.fogDensity = 0.11f;
    // The test's depths run from 0 to 25, so linear fog meets pixels before its start, inside its
    // range and past its end. Depth 10.25 lies halfway: (19 - 10.25) / 17.5 = 0.5.
    state.states.fogStart = 1.5f;
    state.states.fogEnd = 19.0f;
    state.states.fogColor = 0x0030A0E0u;
    state.states.alphaTestEnable = c.alphaTest ? TRUE : FALSE;
    state.states.alphaFunc = D3DCMP_GREATER;
    // With GREATER an alpha of 0x70 fails and 0x71 passes. Random alphas fall on both sides, so
    // batches mix kept and dropped pixels.
    state.states.alphaRef = 0x70;
    return state;
}

// Takes the generator by reference: each texel advances it, so textures made one after another
// differ. All four channels are random, alpha included.
SampledTexturePtr RandomTexture(TestRandom& random, UINT width, UINT height) {
    auto texture = std::make_shared<SampledTexture>();
    SampledLevel level;
    level.width = width;
    level.height = height;
    for (UINT i = 0; i < width * height; ++i) {
        level.texels.push_back(random.Next());
    }
    texture->levels.push_back(std::move(level));
    return texture;
}

// A target row or a line's run (down a column) with a margin of known pixels round it.
struct TierCanvas {
    // The nine extra columns are split by Target's origin into three before a full row and six
    // after it.
    static constexpr int Pitch = BatchPixels + 9;
    // The same seed gives the same pixels, so two canvases start equal and any later difference
    // comes from shading. The random pixels also serve as the destination colours that blending
    // reads.
    explicit TierCanvas(std::uint32_t seed) : pixels(static_cast<std::size_t>(Pitch) * (BatchPixels + 4)) {
        TestRandom random(seed);
        for (std::uint32_t& p : pixels) {
            p = random.Next();
        }
    }
    // The result points into this canvas, which must outlive it. The origin is row 2, column 3; a
    // full run down the canvas ends on row BatchPixels + 1 and leaves two rows below it. For a
    // row, minor is not used and may be null.
    BatchTarget Target(bool row, const int* minor) {
        std::uint32_t* origin = pixels.data() + 2 * Pitch + 3;
        return row ? BatchTarget{origin} : BatchTarget{origin, minor, 0, 1, Pitch};
    }
    std::vector<std::uint32_t> pixels;
};

TEST(KernelTier, EveryTierThisProcessorRunsShadesAsThePortableTier) {
    const ShadeCase cases[] = {
        {"bilinear wrap, modulate, alpha blend, one colour", D3DTEXF_LINEAR, D3DTADDRESS_WRAP, D3DTOP_MODULATE, true,
         D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DFOG_NONE, false, true, true},
        {"bilinear clamp, modulate, added, shaded colours", D3DTEXF_LINEAR, D3DTADDRESS_CLAMP, D3DTOP_MODULATE, true,
         D3DBLEND_ONE, D3DBLEND_ONE, D3DFOG_NONE, false, false, true},
        {"point clamp, modulate, exp fog, added", D3DTEXF_POINT, D3DTADDRESS_CLAMP, D3DTOP_MODULATE, true,
         D3DBLEND_SRCALPHA, D3DBLEND_ONE, D3DFOG_EXP, false, true, true},
        {"point wrap, modulate 2x, exp2 fog, opaque", D3DTEXF_POINT, D3DTADDRESS_WRAP, D3DTOP_MODULATE2X, false,
         D3DBLEND_ONE, D3DBLEND_ZERO, D3DFOG_EXP2, false, false, true},
        {"bilinear mirror, modulate 4x, dest colour", D3DTEXF_LINEAR, D3DTADDRESS_MIRROR, D3DTOP_MODULATE4X, true,
         D3DBLEND_DESTCOLOR, D3DBLEND_SRCCOLOR, D3DFOG_NONE, false, false, true},
        {"bilinear wrap, add, linear fog, alpha test", D3DTEXF_LINEAR, D3DTADDRESS_WRAP, D3DTOP_ADD, true,
         D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DFOG_LINEAR, true, false, true},
        {"select texture, alpha test, not blended", D3DTEXF_LINEAR, D3DTADDRESS_CLAMP, D3DTOP_SELECTARG1, false,
         D3DBLEND_ONE, D3DBLEND_ZERO, D3DFOG_NONE, true, false, true},
        {"untextured, linear fog, saturated source alpha", D3DTEXF_LINEAR, D3DTADDRESS_WRAP, D3DTOP_MODULATE, true,
         D3DBLEND_SRCALPHASAT, D3DBLEND_INVDESTALPHA, D3DFOG_LINEAR, false, false, false},
    };
    TestRandom random;
    // One texture has power-of-two sides and the other has not, so address wrapping that works
    // only by masking bits would be caught.
    const SampledTexturePtr textures[] = {RandomTexture(random, 64, 32), RandomTexture(random, 300, 7)};
    alignas(32) int minor[BatchPixels];
    for (int k = 0; k < BatchPixels; ++k) {
        // Offsets of 0 to 3 keep a line's run within the canvas's columns and let it shift
        // sideways from pixel to pixel.
        minor[k] = static_cast<int>(random.Next() % 4);
    }
    for (const ShadeCase& c : cases) {
        for (const SampledTexturePtr& texture : textures) {
            const PipelineState state = StateOf(c, texture);
            const ShadeState portable = MakeShadeState(state, &KernelsOf(KernelTier::Portable));
            for (const KernelTier tier : AllKernelTiers) {
                // Portable is the reference itself, and a tier the processor lacks would fault on
                // its first unknown instruction.
                if (tier == KernelTier::Portable || !KernelTierRuns(tier)) {
                    continue;
                }
                const ShadeState fast = MakeShadeState(state, &KernelsOf(tier));
                for (int trial = 0; trial < 24; ++trial) {
                    SCOPED_TRACE(testing::Message() << c.name << ", " << texture->levels[0].width << " texels wide, "
                                                    << KernelTierName(tier) << ", trial " << trial);
                    PixelBatch batch;
                    // Counts from 1 to BatchPixels include ones that do not fill a whole vector.
                    // The arrays are filled to the end regardless, so a kernel that draws past
                    // count leaves a visible mark.
                    batch.count = 1 + static_cast<int>(random.Next() % BatchPixels);
                    const std::uint32_t flat = random.Next();
                    for (int i = 0; i < BatchPixels; ++i) {
                        // Coordinates reach well outside 0 to 1 on both sides, where the address
                        // modes differ. In the 64-texel texture u = -2.5 is texel position -160,
                        // which wraps to 32.
                        batch.u[i] = random.Between(-2.5f, 2.5f);
                        batch.v[i] = random.Between(-2.5f, 2.5f);
                        batch.depth[i] = random.Between(0.0f, 25.0f);
                        batch.diffuse[i] = c.flatDiffuse ? flat : random.Next();
                    }
                    batch.diffuseColor = flat;
                    // Of the 24 trials, 8 (0, 3, 6 and so on) draw a line's run and 16 a row.
                    const bool row = trial % 3 != 0;
                    const std::uint32_t seed = random.Next();
                    TierCanvas expected(seed), actual(seed);
                    // Separate copies, so that nothing one call leaves in its batch can reach the
                    // other.
                    PixelBatch viaPortable = batch, viaTier = batch;
                    // The one-colour path is switched on only for a tier that has it. The portable
                    // side keeps reading the diffuse array, filled with that same colour, so the
                    // shortcut is checked against the general path.
                    viaTier.oneDiffuse = c.flatDiffuse && fast.shadeOneColor != nullptr;
                    ShadePixels(portable, portable.magnify, viaPortable, expected.Target(row, minor));
                    ShadePixels(fast, fast.magnify, viaTier, actual.Target(row, minor));
                    // Compares the whole canvas, margins included, so a stray write beside the run
                    // fails as surely as a wrong colour.
                    ASSERT_EQ(actual.pixels, expected.pixels) << (row ? "row" : "line's run") << " of " << batch.count;
                }
            }
        }
    }
}

// The one-pass row shaders (sampling, one colour, blend) against the portable tier's sampler at
// the row's positions and its separate stages: rows inside the level and rows reaching out of it
// (which a shader may decline, drawing nothing), levels narrower than the window of texels,
// magnified and not, every blend pair with a one-pass kernel, every address mode.
TEST(KernelTier, RowShadersDrawWhatThePortableStagesDraw) {
    const std::pair<D3DBLEND, D3DBLEND> pairs[] = {{D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA},
                                                   {D3DBLEND_ONE, D3DBLEND_ONE},
                                                   {D3DBLEND_SRCALPHA, D3DBLEND_ONE}};
    const D3DTEXTUREADDRESS modes[] = {D3DTADDRESS_WRAP, D3DTADDRESS_CLAMP, D3DTADDRESS_MIRROR};
    // A fixed seed of this test's own, so its cases do not depend on what other tests draw.
    TestRandom random(97);
    int drawn = 0, declined = 0;
    for (const KernelTier tier : AllKernelTiers) {
        if (!KernelTierRuns(tier)) {
            continue;
        }
        for (int trial = 0; trial < 600; ++trial) {
            // Small sides from 1 to 40, powers of two from 1 to 512, and 500. Width and height
            // pick separately, so narrow, tall and mixed levels all come up.
            const UINT sides[] = {1u + random.Next() % 40, 1u << (random.Next() % 10), 500u};
            const UINT width = sides[random.Next() % 3], height = sides[random.Next() % 3];
            const SampledTexturePtr texture = RandomTexture(random, width, height);
            // The pair goes by trial % 3 and magnifying by trial % 2, so the six combinations get
            // 100 trials each per tier.
            const auto& [source, dest] = pairs[trial % 3];
            PipelineState state;
            state.texture = texture;
            // Both filters are the same, which lets the reference below use one sampler for
            // magnified and minified rows alike.
            state.stage0.magFilter = state.stage0.minFilter = D3DTEXF_POINT;
            state.stage0.addressU = modes[random.Next() % 3];
            state.stage0.addressV = modes[random.Next() % 3];
            state.stage0.alphaOp = D3DTOP_MODULATE;
            state.stage0.colorArg2 = state.stage0.alphaArg2 = D3DTA_DIFFUSE;
            state.states.alphaBlendEnable = TRUE;
            state.states.srcBlend = source;
            state.states.destBlend = dest;
            const ShadeState fast = MakeShadeState(state, &KernelsOf(tier));
            const ShadeState portable = MakeShadeState(state, &KernelsOf(KernelTier::Portable));
            const bool magnifying = trial % 2 == 0;
            const RowShadeFunction shader = magnifying ? fast.magnifyShadeRow : fast.minifyShadeRow;
            // A tier may have no one-pass shader for this state; there is nothing to compare then,
            // and the trial counts as neither drawn nor declined.
            if (shader == nullptr) {
                continue;
            }
            // Values mostly inside the level: magnified (a fraction of a texel a pixel, in any
            // direction) or a texel or two a pixel; a few start outside or run out.
            RowTexels row;
            const int x = static_cast<int>(random.Next() % 1500);
            const int count = 1 + static_cast<int>(random.Next() % BatchPixels);
            const UINT size[2] = {width, height};
            for (int axis = 0; axis < 2; ++axis) {
                const std::int64_t extent = static_cast<std::int64_t>(size[axis]) * RowOne;
                // Steps lie between -reach and reach: up to a third of a texel a pixel when
                // magnifying, up to two texels otherwise. Negative steps walk the texture
                // backwards.
                const std::int64_t reach = magnifying ? RowOne / 3 : 2 * RowOne;
                const std::int64_t step = static_cast<std::int64_t>(random.Next() % (2 * reach)) - reach;
                const bool outside = random.Next() % 8 == 0;
                // One start in eight is picked from three times the extent, from one extent before
                // the level to one after it. The others begin inside, but a long row may still run
                // out.
                const std::int64_t at = outside ? static_cast<std::int64_t>(random.Next() % (3 * extent)) - extent
                                                : static_cast<std::int64_t>(random.Next() % extent);
                row.step[axis] = step;
                // Positions are measured from pixel 0, so the start is moved back by x steps to
                // make pixel x land on the chosen value. With at = 10 texels, a quarter-texel step
                // and x = 100, start is -15 texels, and -15 + 25 = 10.
                row.start[axis] = at - step * x;
            }
            const std::uint32_t color = random.Next();
            const std::uint32_t seed = random.Next();
            TierCanvas expected(seed), actual(seed);
            std::uint32_t* target = actual.Target(true, nullptr).pixels;
            // False means the shader declined the row. Nothing has been drawn on the expected
            // canvas yet, so comparing the two proves the shader left its target alone.
            if (!shader(*texture->levels.data(), row, x, count, color, target)) {
                ++declined;
                ASSERT_EQ(actual.pixels, expected.pixels) << "a declined row draws nothing";
                continue;
            }
            ++drawn;
            PixelBatch batch;
            batch.count = count;
            // The reference takes its positions from the same row values, so both sides sample the
            // same places and only the shading is under test.
            RowPositions(row, x, count, false, batch.fx, batch.fy);
            batch.positionSampler = portable.magnifyAt;
            std::fill(batch.diffuse, batch.diffuse + count, color);
            // The sampler argument is null because the batch carries its own, positionSampler,
            // which reads at the positions just computed.
            ShadePixels(portable, nullptr, batch, expected.Target(true, nullptr));
            ASSERT_EQ(actual.pixels, expected.pixels)
                << KernelTierName(tier) << ", trial " << trial << ", level " << width << "x" << height << ", count "
                << count << ", modes " << state.stage0.addressU << "/" << state.stage0.addressV;
        }
    }
    // Guards against a test that passes by comparing nothing: with Avx512 both outcomes must have
    // occurred. Without it the counts are not checked, since the trials may all have been skipped
    // for want of a row shader.
    if (KernelTierRuns(KernelTier::Avx512)) {
        EXPECT_GT(drawn, 0) << "the row shaders declined every row";
        EXPECT_GT(declined, 0) << "no row reached out of its level";
    }
}

}  // namespace
}  // namespace zq::raster
