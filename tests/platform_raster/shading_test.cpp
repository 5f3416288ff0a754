// What colour a covered pixel gets: blending, lighting, the texture stage, filtering and
// addressing, perspective correction, fog, point sprites.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/platform_raster/canvas.h"
#include "tests/platform_raster/test_random.h"

namespace zq::raster::testing {
namespace {

// Takes the two corners in pixel coordinates, where whole numbers are pixel centres, and converts
// them with the canvas. The corners are copies, so their x and y are overwritten while depth,
// colour and texture coordinates stay as the caller set them. The order is top left, top right,
// bottom right, bottom left, which a triangle fan of two primitives needs; another order would
// leave part of the rectangle undrawn.
template <class Vertex>
std::vector<Vertex> QuadOver(const Canvas& c, float x0, float y0, float x1, float y1, Vertex corner0, Vertex corner1,
                             Vertex corner2, Vertex corner3) {
    corner0.x = c.X(x0), corner0.y = c.Y(y0);
    corner1.x = c.X(x1), corner1.y = c.Y(y0);
    corner2.x = c.X(x1), corner2.y = c.Y(y1);
    corner3.x = c.X(x0), corner3.y = c.Y(y1);
    return {corner0, corner1, corner2, corner3};
}

std::vector<ColoredVertex> FlatQuad(const Canvas& c, D3DCOLOR color) {
    // The zero position is a placeholder that QuadOver replaces. Running from 0 to the full width
    // puts the right and bottom edges on centres just past the last pixel, so the whole canvas is
    // covered.
    const ColoredVertex v = {0, 0, 0.5f, color};
    return QuadOver(c, 0, 0, static_cast<float>(c.Width()), static_cast<float>(c.Height()), v, v, v, v);
}

// ---- Blending ----------------------------------------------------------------------------------

struct FactorTerm {
    D3DBLEND factor;
    std::uint32_t sourceTerm;  // source x factor, worked out by hand for the colours below
    std::uint32_t destTerm;    // dest x factor
};

// source (a 0x40, r 0xFF, g 0x80, b 0x00) over dest (r 0x20, g 0x40, b 0xC0; the target's alpha
// reads as 0xFF); each product is c x f / 255 rounded to nearest.
constexpr std::uint32_t Source = 0x40FF8000u;
// The top byte is zero but counts as 0xFF in blending. That is why the DESTALPHA row below equals
// the ONE row and the INVDESTALPHA row equals the ZERO row.
constexpr std::uint32_t Dest = 0x002040C0u;
// With SRCALPHA the source's green is 0x80 x 0x40 / 255 = 32.1, so 0x20. Rounding shows in
// DESTCOLOR: the destination's blue is 0xC0 x 0xC0 / 255 = 144.6, which gives 0x91 where
// truncation would give 0x90. A change to Source or Dest means working out all rows again.
constexpr FactorTerm Terms[] = {
    {D3DBLEND_ZERO, 0x000000, 0x000000},      {D3DBLEND_ONE, 0xFF8000, 0x2040C0},
    {D3DBLEND_SRCCOLOR, 0xFF4000, 0x202000},  {D3DBLEND_INVSRCCOLOR, 0x004000, 0x0020C0},
    {D3DBLEND_SRCALPHA, 0x402000, 0x081030},  {D3DBLEND_INVSRCALPHA, 0xBF6000, 0x183090},
    {D3DBLEND_DESTALPHA, 0xFF8000, 0x2040C0}, {D3DBLEND_INVDESTALPHA, 0x000000, 0x000000},
    {D3DBLEND_DESTCOLOR, 0x202000, 0x041091}, {D3DBLEND_INVDESTCOLOR, 0xDF6000, 0x1C302F},
};

// Adds the two colours channel by channel, so a carry cannot spill into the neighbour. 0xFF8000 +
// 0x2040C0 gives 0xFFC0C0: red would be 0x11F and is held at 0xFF.
std::uint32_t SaturatedSum(std::uint32_t a, std::uint32_t b) {
    std::uint32_t out = 0;
    // Stops before the alpha byte, which leaves the top byte zero, the form in which At's result
    // is compared.
    for (int shift = 0; shift < 24; shift += 8) {
        const std::uint32_t sum = ((a >> shift) & 0xFFu) + ((b >> shift) & 0xFFu);
        out |= (sum > 255 ? 255 : sum) << shift;
    }
    return out;
}

// Runs all 100 pairs of the ten factors. The two terms are tabulated separately and summed here,
// so ten rows are enough to predict each pair.
TEST(Blending, EveryFactorPairAddsItsTwoTermsWithSaturation) {
    Canvas canvas(4, 4);
    // Selecting the diffuse for colour and alpha hands Source to the blender unchanged. A texture
    // or a modulation here would make the hand-worked terms wrong.
    canvas.state.stage0.colorOp = D3DTOP_SELECTARG1;
    canvas.state.stage0.colorArg1 = D3DTA_DIFFUSE;
    canvas.state.stage0.alphaArg1 = D3DTA_DIFFUSE;
    canvas.state.states.alphaBlendEnable = TRUE;
    for (const FactorTerm& source : Terms) {
        for (const FactorTerm& dest : Terms) {
            // Blending reads the target, so the result of the previous pair has to be wiped before
            // each draw.
            canvas.Clear(Dest);
            canvas.state.states.srcBlend = source.factor;
            canvas.state.states.destBlend = dest.factor;
            canvas.Draw(D3DPT_TRIANGLEFAN, FlatQuad(canvas, Source), ColoredFvf, 2);
            ASSERT_EQ(canvas.At(1, 2), SaturatedSum(source.sourceTerm, dest.destTerm))
                << "source factor " << source.factor << ", dest factor " << dest.factor;
        }
    }
}

// A source factor of ZERO makes the mistake visible: if blending still ran, nothing of the source
// would reach the target.
TEST(Blending, DisabledBlendingReplacesTheTarget) {
    Canvas canvas(4, 4);
    canvas.Clear(Dest);
    canvas.state.states.srcBlend = D3DBLEND_ZERO;  // ignored while blending is off
    canvas.Draw(D3DPT_TRIANGLEFAN, FlatQuad(canvas, Source), ColoredFvf, 2);
    // The mask takes off the source's 0x40 alpha, which is not part of what At is expected to
    // return.
    EXPECT_EQ(canvas.At(0, 0), Source & 0xFFFFFFu);
}

// ---- Lighting ----------------------------------------------------------------------------------

TEST(Lighting, WithoutLightsIsEmissivePlusAmbientTimesMaterialAmbientWithDiffuseAlpha) {
    Canvas canvas(4, 4);
    // A white target lets the vertex alpha show up in the result; over black, a wrong alpha would
    // be harder to tell from a wrong lit colour.
    canvas.Clear(0x00FFFFFFu);
    canvas.state.states.lighting = TRUE;
    canvas.state.stage0.alphaOp = D3DTOP_MODULATE;  // no texture: white times the vertex alpha
    // As fractions this is (0.502, 0.251, 0.125), the ambient light that is multiplied by the
    // material's ambient colour.
    canvas.state.states.ambient = 0x00804020u;
    canvas.state.material.Ambient = {0.5f, 1.0f, 0.25f, 1.0f};
    canvas.state.material.Emissive = {0.2f, 0.0f, 0.0f, 0.0f};
    // With no light in the scene the 0.9 of the colour must leave no trace, while the 0.5 of the
    // alpha must arrive as the alpha of the lit vertex.
    canvas.state.material.Diffuse = {0.9f, 0.9f, 0.9f, 0.5f};
    canvas.state.states.alphaBlendEnable = TRUE;
    canvas.state.states.srcBlend = D3DBLEND_SRCALPHA;
    canvas.state.states.destBlend = D3DBLEND_INVSRCALPHA;
    const TexturedVertex v = {0, 0, 0.5f, 0, 0};
    canvas.Draw(D3DPT_TRIANGLEFAN, QuadOver(canvas, 0, 0, 4, 4, v, v, v, v), TexturedFvf, 2);
    // Lit colour (0.2 + 0.502 x 0.5, 0.251 x 1, 0.125 x 0.25) = (115, 64, 8), alpha 128, blended
    // over white: c x 128/255 + 255 x 127/255.
    const std::uint32_t pixel = canvas.At(2, 2);
    // Red is 115 x 128/255 + 127 = 184.7. The tolerance of 1 allows for rounding in the lighting
    // and again in the blend.
    EXPECT_NEAR(Red(pixel), 185, 1);
    EXPECT_NEAR(Green(pixel), 159, 1);
    EXPECT_NEAR(Blue(pixel), 131, 1);
}

// One combination of lighting on or off and a vertex format with or without a diffuse colour; the
// four rows of the test cover them all.
struct UnlitCase {
    const char* name;
    bool lighting;
    bool vertexColor;
    std::uint32_t expected;
};

TEST(Lighting, SourcesOfTheVertexColour) {
    const UnlitCase cases[] = {
        {"unlit takes the vertex colour", false, true, 0x123456},
        {"unlit without a colour is white", false, false, 0xFFFFFF},
        {"lit ignores the vertex colour for ambient", true, true, 0x402010},
        {"lit without a colour", true, false, 0x402010},
    };
    for (const UnlitCase& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas(4, 4);
        canvas.Clear(0);
        canvas.state.states.lighting = c.lighting ? TRUE : FALSE;
        // A white material ambient passes this light through as it is, so both lit cases expect
        // 0x402010. The unlit cases must ignore it.
        canvas.state.states.ambient = 0x00402010u;
        canvas.state.material.Ambient = {1.0f, 1.0f, 1.0f, 1.0f};
        if (c.vertexColor) {
            canvas.Draw(D3DPT_TRIANGLEFAN, FlatQuad(canvas, 0xFF123456u), ColoredFvf, 2);
        } else {
            // QuadOver places the corners here and the loop below copies just the positions into a
            // vertex type without a colour. The colour of 0 is dropped on the way, so a black
            // result would mean that a missing colour was not replaced by white.
            const ColoredVertex v = {0, 0, 0.5f, 0};
            std::vector<ColoredVertex> quad = QuadOver(canvas, 0, 0, 4, 4, v, v, v, v);
            std::vector<TexturedVertex> positions;
            for (const ColoredVertex& q : quad) {
                positions.push_back({q.x, q.y, q.z, 0, 0});
            }
            canvas.Draw(D3DPT_TRIANGLEFAN, positions, TexturedFvf, 2);
        }
        EXPECT_EQ(canvas.At(1, 1), c.expected);
    }
}

// The colour at pixel x is 255 x / 8, so x = 2 gives 63.75 and x = 4 gives 127.5.
TEST(Lighting, GouraudInterpolatesVertexColoursAlongALine) {
    Canvas canvas(9, 1);
    canvas.Clear(0);
    const std::vector<ColoredVertex> line = {{canvas.X(0), canvas.Y(0), 0.5f, 0xFF000000u},
                                             {canvas.X(8), canvas.Y(0), 0.5f, 0xFFFFFFFFu}};
    canvas.Draw(D3DPT_LINELIST, line, ColoredFvf, 1);
    EXPECT_NEAR(Red(canvas.At(2, 0)), 64, 1);
    EXPECT_NEAR(Red(canvas.At(4, 0)), 128, 1);
    // This pixel is the line's end point, so the check also requires the last pixel of the line to
    // be drawn, with the end vertex's full colour.
    EXPECT_NEAR(Red(canvas.At(8, 0)), 255, 1);
}

TEST(Lighting, GouraudInterpolatesVertexColoursAcrossTheTriangle) {
    Canvas canvas(9, 1);
    canvas.Clear(0);
    const ColoredVertex black = {0, 0, 0.5f, 0xFF000000u};
    const ColoredVertex white = {0, 0, 0.5f, 0xFFFFFFFFu};
    // The left corners are black and the right ones white, so the ramp runs along x alone and both
    // triangles of the fan agree on it. Going from y = -1 to 2 keeps the upper and lower edges
    // away from the centres of the single row.
    canvas.Draw(D3DPT_TRIANGLEFAN, QuadOver(canvas, 0, -1, 8, 2, black, white, white, black), ColoredFvf, 2);
    // x / 8 of the way from black to white at the pixel centres.
    EXPECT_NEAR(Red(canvas.At(0, 0)), 0, 1);
    EXPECT_NEAR(Red(canvas.At(2, 0)), 64, 1);
    EXPECT_NEAR(Red(canvas.At(4, 0)), 128, 1);
    // 6/8 of 255 is 191.25. Pixel 8 is not checked, because its centre lies on the right edge,
    // which the fill rule leaves out.
    EXPECT_NEAR(Red(canvas.At(6, 0)), 191, 1);
}

// ---- Texture stage 0 ---------------------------------------------------------------------------

struct StageCase {
    const char* name;
    D3DTEXTUREOP op;
    std::uint32_t expectedColor;  // texel (a 0x80, 0x60, 0x40, 0x20) with diffuse (a 0x40, 0x10, 0x20, 0xFF)
    // Not compared for the disabled stage, whose alpha RunStage does not measure.
    std::uint32_t expectedAlpha;
};

// The two results come from separate draws, as a pixel read back from the canvas shows colour but
// no alpha.
struct StageOutput {
    std::uint32_t color;
    std::uint32_t alpha;  // nothing to read for a disabled stage
};

// Stage 0 running `op` for colour and alpha on the texture (argument 1, if any) and the diffuse
// (a 0x40, 0x10, 0x20, 0xFF; argument 2).
StageOutput RunStage(D3DTEXTUREOP op, SampledTexturePtr texture) {
    Canvas canvas(4, 4);
    // May be null, which is how the tests ask for a stage without a texture.
    canvas.state.texture = std::move(texture);
    canvas.state.stage0.colorArg1 = D3DTA_TEXTURE;
    canvas.state.stage0.colorArg2 = D3DTA_DIFFUSE;
    canvas.state.stage0.alphaArg1 = D3DTA_TEXTURE;
    canvas.state.stage0.alphaArg2 = D3DTA_DIFFUSE;
    canvas.state.stage0.colorOp = op;
    canvas.state.stage0.alphaOp = op;
    // All corners share one texture coordinate, so the whole quad has a single colour and it does
    // not matter which pixel is read.
    const ColoredTexturedVertex v = {0, 0, 0.5f, 0x401020FFu, 0.5f, 0.5f};
    const auto quad = QuadOver(canvas, 0, 0, 4, 4, v, v, v, v);
    canvas.Clear(0);
    canvas.Draw(D3DPT_TRIANGLEFAN, quad, ColoredTexturedFvf, 2);
    // The colour has to be read now, since the second draw below clears the canvas.
    StageOutput output{canvas.At(1, 1), 0};
    if (op == D3DTOP_DISABLE) {
        return output;  // a disabled stage disables its alpha too
    }
    // The alpha shows as red: white times the source alpha, blended onto black.
    canvas.state.stage0.colorOp = D3DTOP_SELECTARG1;
    // The colour comes from a white constant from here on, while the alpha operation and its
    // arguments stay as set for the first draw. An alpha of 0x80 therefore leaves 255 x 0x80 / 255
    // = 0x80 in red.
    canvas.state.stage0.colorArg1 = D3DTA_TFACTOR;
    canvas.state.states.textureFactor = 0xFFFFFFFFu;
    canvas.state.states.alphaBlendEnable = TRUE;
    canvas.state.states.srcBlend = D3DBLEND_SRCALPHA;
    // With a destination factor of ZERO nothing of the target is added to the measured alpha.
    canvas.state.states.destBlend = D3DBLEND_ZERO;
    canvas.Clear(0);
    canvas.Draw(D3DPT_TRIANGLEFAN, quad, ColoredTexturedFvf, 2);
    output.alpha = static_cast<std::uint32_t>(Red(canvas.At(1, 1)));
    return output;
}

// Modulate gives red 0x60 x 0x10 / 255 = 6.02, so 0x06, and alpha 0x80 x 0x40 / 255 = 32.1, so
// 0x20. Add covers saturation too: blue is 0x20 + 0xFF, held at 0xFF.
TEST(TextureStage, ColourAndAlphaOperationsOnTextureAndDiffuse) {
    const StageCase cases[] = {
        {"disable", D3DTOP_DISABLE, 0x1020FF, 0x40},
        {"select texture", D3DTOP_SELECTARG1, 0x604020, 0x80},
        {"select diffuse", D3DTOP_SELECTARG2, 0x1020FF, 0x40},
        {"modulate", D3DTOP_MODULATE, 0x060820, 0x20},
        {"add", D3DTOP_ADD, 0x7060FF, 0xC0},
    };
    for (const StageCase& c : cases) {
        SCOPED_TRACE(c.name);
        const StageOutput output = RunStage(c.op, MakeTexture(1, 1, {0x80604020u}));
        EXPECT_EQ(output.color, c.expectedColor);
        if (c.op != D3DTOP_DISABLE) {
            EXPECT_EQ(output.alpha, c.expectedAlpha);
        }
    }
}

TEST(TextureStage, WithoutATextureEveryOperationPassesTheDiffuseOn) {
    for (const D3DTEXTUREOP op : {D3DTOP_SELECTARG1, D3DTOP_SELECTARG2, D3DTOP_MODULATE, D3DTOP_ADD}) {
        SCOPED_TRACE(op);
        const StageOutput output = RunStage(op, nullptr);
        EXPECT_EQ(output.color, 0x1020FFu);
        EXPECT_EQ(output.alpha, 0x40u);
    }
}

// The vertex alpha has to reach the blender although the stage is left at its defaults. The target
// then keeps 255 x (255 - 64) / 255 = 191, which is 0xBF; an alpha taken as opaque would give
// plain black.
TEST(TextureStage, WithoutATextureTheDefaultStageBlendsByTheDiffuseAlpha) {
    Canvas canvas(4, 4);
    canvas.Clear(0x00FFFFFFu);
    canvas.state.states.alphaBlendEnable = TRUE;
    canvas.state.states.srcBlend = D3DBLEND_SRCALPHA;
    canvas.state.states.destBlend = D3DBLEND_INVSRCALPHA;
    canvas.Draw(D3DPT_TRIANGLEFAN, FlatQuad(canvas, 0x40000000u), ColoredFvf, 2);  // stage 0 defaults
    EXPECT_EQ(canvas.At(2, 2), 0xBFBFBFu);                                         // black at 0x40 over white
}

TEST(TextureStage, WithoutATextureModulateKeepsTheDiffuseColour) {
    Canvas canvas(4, 4);
    canvas.Clear(0);
    canvas.Draw(D3DPT_TRIANGLEFAN, FlatQuad(canvas, 0xFF336699u), ColoredFvf, 2);  // stage 0 defaults
    EXPECT_EQ(canvas.At(2, 2), 0x336699u);
}

// One row of eight pixels, u running from u0 at x = 0 to u1 at x = 8, over a texture of a
// black and a white texel, modulated by a diffuse grey of 0x80.
std::vector<std::uint32_t> SampleRow(D3DTEXTUREFILTERTYPE filter, D3DTEXTUREADDRESS address, float u0, float u1) {
    Canvas canvas(8, 1);
    canvas.Clear(0);
    canvas.state.texture = MakeTexture(2, 1, {0xFF000000u, 0xFFFFFFFFu});
    // The grey diffuse halves the texels, so a white one reads as 128. This shows that the sampled
    // colour goes on through the stage rather than straight to the target.
    canvas.state.stage0.colorArg2 = D3DTA_DIFFUSE;
    // Both filters are set alike, so the result does not hinge on whether the sampler counts the
    // row as magnified or minified.
    canvas.state.stage0.magFilter = filter;
    canvas.state.stage0.minFilter = filter;
    canvas.state.stage0.addressU = address;
    canvas.state.stage0.addressV = address;
    // v = 0.5 is the centre of the texture's one row, so linear filtering has nothing to blend
    // vertically and the reds depend on u alone.
    ColoredTexturedVertex left = {0, 0, 0.5f, 0xFF808080u, u0, 0.5f};
    ColoredTexturedVertex right = {0, 0, 0.5f, 0xFF808080u, u1, 0.5f};
    canvas.Draw(D3DPT_TRIANGLEFAN, QuadOver(canvas, 0, -1, 8, 2, left, right, right, left), ColoredTexturedFvf, 2);
    std::vector<std::uint32_t> reds;
    for (int x = 0; x < 8; ++x) {
        reds.push_back(static_cast<std::uint32_t>(Red(canvas.At(x, 0))));
    }
    return reds;
}

void ExpectRow(const std::vector<std::uint32_t>& actual, const std::vector<int>& expected, int tolerance) {
    // Stops before the loop indexes expected by the size of actual.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        // The cast keeps the difference signed; with unsigned values a red just below the expected
        // one would wrap to a huge number.
        EXPECT_NEAR(static_cast<int>(actual[i]), expected[i], tolerance) << "pixel " << i;
    }
}

struct FilterCase {
    const char* name;
    D3DTEXTUREFILTERTYPE filter;
    D3DTEXTUREADDRESS address;
    float u0, u1;
    std::vector<int> expected;  // red of each pixel: texel x 0x80 / 255
    // Zero for point sampling, which returns a texel as it is, and 1 for linear filtering, where
    // the weighted mean is rounded.
    int tolerance;
};

// In the first row u is 1/16 + x/8, so u x 2 is 0.875 at x = 3 and 1.125 at x = 4; the 1/16 keeps
// samples off the texel border. With linear filtering and wrap, x = 0 lies halfway between the
// white texel across the seam and the black one, which gives 64, and x = 7 lies a quarter past the
// white one, which gives 96.
TEST(TextureSampling, ModulatedFilteringAndAddressing) {
    // Point: texel floor(u x 2). Linear: texel coordinate u x 2 - 0.5 between the texel centres,
    // so u = x / 8 gives weights -0.5, -0.25, 0, 0.25, 0.5, 0.75, 1, 1.25 on the pair.
    const FilterCase cases[] = {
        {"point", D3DTEXF_POINT, D3DTADDRESS_WRAP, 1.0f / 16, 17.0f / 16, {0, 0, 0, 0, 128, 128, 128, 128}, 0},
        {"point, wrap repeats",
         D3DTEXF_POINT,
         D3DTADDRESS_WRAP,
         1.0f / 8,
         17.0f / 8,
         {0, 0, 128, 128, 0, 0, 128, 128},
         0},
        {"point, clamp holds the edge",
         D3DTEXF_POINT,
         D3DTADDRESS_CLAMP,
         1.0f / 8,
         17.0f / 8,
         {0, 0, 128, 128, 128, 128, 128, 128},
         0},
        {"point, mirror reflects",
         D3DTEXF_POINT,
         D3DTADDRESS_MIRROR,
         1.0f / 8,
         17.0f / 8,
         {0, 0, 128, 128, 128, 128, 0, 0},
         0},
        {"linear, clamp", D3DTEXF_LINEAR, D3DTADDRESS_CLAMP, 0.0f, 1.0f, {0, 0, 0, 32, 64, 96, 128, 128}, 1},
        {"linear, wrap blends across the seam",
         D3DTEXF_LINEAR,
         D3DTADDRESS_WRAP,
         0.0f,
         1.0f,
         {64, 32, 0, 32, 64, 96, 128, 96},
         1},
    };
    for (const FilterCase& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectRow(SampleRow(c.filter, c.address, c.u0, c.u1), c.expected, c.tolerance);
    }
}

// 4000 is a whole number of periods, so the row must equal the first point-sampled case above.
// Both coordinates are exact as floats, so a difference would come from the wrapping and not from
// the input.
TEST(TextureSampling, LongScrolledCoordinatesWrapLikeSmallOnes) {
    ExpectRow(SampleRow(D3DTEXF_POINT, D3DTADDRESS_WRAP, 4000.0f + 1.0f / 16, 4001.0f + 1.0f / 16),
              {0, 0, 0, 0, 128, 128, 128, 128}, 0);
}

TEST(TextureSampling, CoordinatesArePerspectiveCorrect) {
    // A quad from w = 1 (left, u = 0) to w = 3 (right, u = 1): at screen fraction s the
    // coordinate is s / (3 - 2 s), which reaches 0.5 at s = 0.75 (x = 12), not at the middle.
    Canvas canvas(16, 2);
    canvas.Clear(0);
    // Makes w equal to eye z, so the z of 1 and 3 in the vertices become the w of the comment
    // above.
    canvas.state.projection = EyeDepthProjection();
    canvas.state.texture = MakeTexture(2, 1, {0xFF000000u, 0xFFFFFFFFu});
    canvas.state.stage0.colorOp = D3DTOP_SELECTARG1;
    // x and y are plus or minus z, so after the division by w the corners land on the corners of
    // the view in spite of their different depths.
    const std::vector<TexturedVertex> quad = {
        {-1, 1, 1, 0, 0.5f}, {3, 3, 3, 1, 0.5f}, {3, -3, 3, 1, 0.5f}, {-1, -1, 1, 0, 0.5f}};
    canvas.Draw(D3DPT_TRIANGLEFAN, quad, TexturedFvf, 2);
    // Here s = 0.5 and the coordinate is 0.5 / 2 = 0.25, the black texel. Interpolation without
    // perspective would give 0.5 and white, so this pixel tells the two apart.
    EXPECT_EQ(canvas.At(8, 0), 0u);
    EXPECT_EQ(canvas.At(11, 0), 0u);
    // s = 0.8125 gives 0.59, the white texel. Pixel 12 is left out because its coordinate falls
    // exactly on the border between the texels.
    EXPECT_EQ(canvas.At(13, 0), 0xFFFFFFu);
}

// ---- Fog ---------------------------------------------------------------------------------------

struct FogCase {
    const char* name;
    D3DFOGMODE mode;
    // The exponential modes use the density and the linear mode uses start and end; the remaining
    // values in a row have no influence on its result.
    float density, start, end;
    int expectedKeep;  // 255 x the fog factor at eye depth 5
};

// The linear factor is (end - depth) / (end - start), held to 0..1: from 2 to 8 it is 3/6, from 1
// to 4 it would be -1/3 and becomes 0, from 6 to 9 it would be 4/3 and becomes 1. Squaring in exp2
// makes (0.1 x 5)^2 = 0.25.
TEST(Fog, TableFogFactorAtAKnownEyeDepth) {
    const FogCase cases[] = {
        {"exp, density 0.2: e^-1", D3DFOG_EXP, 0.2f, 0, 1, 94},
        {"exp2, density 0.2: e^-1", D3DFOG_EXP2, 0.2f, 0, 1, 94},
        {"exp2, density 0.1: e^-0.25", D3DFOG_EXP2, 0.1f, 0, 1, 199},
        {"linear, 2 to 8: half", D3DFOG_LINEAR, 1, 2, 8, 128},
        {"linear, beyond the end", D3DFOG_LINEAR, 1, 1, 4, 0},
        {"linear, before the start", D3DFOG_LINEAR, 1, 6, 9, 255},
    };
    for (const FogCase& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas(4, 4);
        canvas.Clear(0);
        // w = eye z: a perspective projection, so the fog runs on eye depth.
        canvas.state.projection = EyeDepthProjection();
        canvas.state.states.fogEnable = TRUE;
        canvas.state.states.fogTableMode = c.mode;
        canvas.state.states.fogDensity = c.density;
        canvas.state.states.fogStart = c.start;
        canvas.state.states.fogEnd = c.end;
        canvas.state.states.fogColor = 0x00FF0000u;
        // A constant depth gives all pixels the same fog; corners at plus or minus z still fill
        // the view once divided by w.
        const float z = 5.0f;
        const std::vector<ColoredVertex> quad = {
            {-z, z, z, 0xFF0000FFu}, {z, z, z, 0xFF0000FFu}, {z, -z, z, 0xFF0000FFu}, {-z, -z, z, 0xFF0000FFu}};
        canvas.Draw(D3DPT_TRIANGLEFAN, quad, ColoredFvf, 2);
        const std::uint32_t pixel = canvas.At(2, 2);
        // The quad is pure blue and the fog pure red, so blue shows the part kept and red the part
        // fogged, and the two add up to 255.
        EXPECT_NEAR(Blue(pixel), c.expectedKeep, 1);
        EXPECT_NEAR(Red(pixel), 255 - c.expectedKeep, 1);
    }
}

// No projection is set, so w says nothing about distance and the fog has to run on z: (1 - 0.25) /
// 1 = 0.75, and 255 x 0.75 = 191.
TEST(Fog, WithoutPerspectiveTheDeviceDepthIsUsed) {
    Canvas canvas(4, 4);
    canvas.Clear(0);
    canvas.state.states.fogEnable = TRUE;
    canvas.state.states.fogTableMode = D3DFOG_LINEAR;
    canvas.state.states.fogStart = 0.0f;
    canvas.state.states.fogEnd = 1.0f;
    std::vector<ColoredVertex> quad = FlatQuad(canvas, 0xFFFFFFFFu);
    for (ColoredVertex& v : quad) {
        v.z = 0.25f;
    }
    canvas.Draw(D3DPT_TRIANGLEFAN, quad, ColoredFvf, 2);
    EXPECT_NEAR(Red(canvas.At(1, 1)), 191, 1);  // factor 0.75 towards black fog
}

// ---- Points ------------------------------------------------------------------------------------

struct PointSizeCase {
    const char* name;
    // When FALSE, the size is taken as pixels and a, b and c are ignored; the first row sets a to
    // 1 to show it.
    BOOL scale;
    float size, a, b, c, minimum;
    int expectedSide;  // pixels; viewport height 64, eye distance 4
};

// The side is height x size x sqrt(1 / (A + B d + C d^2)) with d = 4, then held between the
// minimum and the maximum. With A = 4, B = 3 and C = 3 the sum is 4 + 12 + 48 = 64, so the side is
// 64 / 8 = 8. The last two rows would come to 1.6 and 256 without the limits.
TEST(PointSprites, SizeFromViewportHeightScaleFactorsAndEyeDistance) {
    const PointSizeCase cases[] = {
        {"no scaling: size in pixels", FALSE, 6, 1, 0, 0, 0, 6},
        {"C: 64 x 0.5 / 4", TRUE, 0.5f, 0, 0, 1, 0, 8},
        {"B: 64 x 0.25 x sqrt(1/4)", TRUE, 0.25f, 0, 1, 0, 0, 8},
        {"A: 64 x 0.25 x sqrt(1/4)", TRUE, 0.25f, 4, 0, 0, 0, 8},
        {"A, B and C: 64 x 1 x sqrt(1/64)", TRUE, 1.0f, 4, 3, 3, 0, 8},
        {"minimum wins", TRUE, 0.1f, 0, 0, 1, 4, 4},
        {"maximum wins", TRUE, 16.0f, 0, 0, 1, 0, 64},
    };
    for (const PointSizeCase& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas(80, 80);
        // Smaller than the canvas on purpose: scaling by the canvas height of 80 would turn the 8
        // of the C row into 10. The margin also exposes pixels drawn outside the viewport.
        canvas.state.viewport = {0, 0, 64, 64, 0.0f, 1.0f};
        canvas.Clear(0);
        canvas.state.projection = EyeDepthProjection();
        RenderStates& rs = canvas.state.states;
        rs.pointSpriteEnable = TRUE;
        rs.pointScaleEnable = c.scale;
        rs.pointSize = c.size;
        rs.pointScaleA = c.a;
        rs.pointScaleB = c.b;
        rs.pointScaleC = c.c;
        rs.pointSizeMin = c.minimum;
        rs.pointSizeMax = 64.0f;
        canvas.Draw(D3DPT_POINTLIST, std::vector<ColoredVertex>{{0, 0, 4, 0xFFFFFFFFu}}, ColoredFvf, 1);
        // Centred on pixel (32, 32) of the viewport: [32 - side/2, 32 + side/2) in both axes.
        int covered = 0, left = 99, top = 99;
        // left and top start beyond the canvas, so a sprite that draws nothing fails the position
        // checks as well as the count.
        for (int y = 0; y < 80; ++y) {
            for (int x = 0; x < 80; ++x) {
                if (canvas.At(x, y) != 0) {
                    ++covered;
                    left = std::min(left, x);
                    top = std::min(top, y);
                }
            }
        }
        const int side = std::min(c.expectedSide, 64);
        EXPECT_EQ(covered, side * side);
        EXPECT_EQ(left, 32 - side / 2);
        EXPECT_EQ(top, 32 - side / 2);
    }
}

TEST(PointSprites, TextureCoordinatesRunFromTopLeftToBottomRight) {
    Canvas canvas(16, 16);
    canvas.Clear(0);
    // Row by row from the top: red and green, then blue and white. Four different colours reveal a
    // flipped or swapped axis.
    canvas.state.texture = MakeTexture(2, 2, {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu});
    canvas.state.states.pointSpriteEnable = TRUE;
    canvas.state.states.pointSize = 8.0f;
    // The vertex carries no texture coordinates, so the ones used must be generated across the
    // sprite. Its white colour leaves the texels unchanged.
    canvas.Draw(D3DPT_POINTLIST, std::vector<ColoredVertex>{{0, 0, 0.5f, 0xFFFFFFFFu}}, ColoredFvf, 1);
    // The sprite covers [4, 12) in both axes; its quadrants take the four texels.
    EXPECT_EQ(canvas.At(5, 5), 0xFF0000u);
    EXPECT_EQ(canvas.At(10, 5), 0x00FF00u);
    EXPECT_EQ(canvas.At(5, 10), 0x0000FFu);
    EXPECT_EQ(canvas.At(10, 10), 0xFFFFFFu);
    EXPECT_EQ(canvas.At(3, 8), 0u);
    EXPECT_EQ(canvas.At(12, 8), 0u);
}

// Random overlapping sprites of one colour each, across tile edges, drawn twice: once as the
// one-colour kernel draws them, once with the vertex colour complemented and complemented back
// by the stage argument, which takes the stage-by-stage path to the same numbers.
std::vector<std::uint32_t> RandomSprites(bool complemented, D3DTEXTUREFILTERTYPE filter, D3DBLEND source, D3DBLEND dest,
                                         bool fog) {
    // The two runs being compared need the same sequence, so the number and order of the draws
    // from it must not depend on the parameters.
    TestRandom random;
    Canvas canvas(300, 170);
    canvas.Clear(0x00406080u);
    std::vector<std::uint32_t> texels(48 * 40);
    for (std::uint32_t& texel : texels) {
        texel = random.Next();
    }
    PipelineState& s = canvas.state;
    s.texture = MakeTexture(48, 40, texels);
    s.stage0.magFilter = filter;
    s.stage0.minFilter = filter;
    s.stage0.alphaOp = D3DTOP_MODULATE;
    if (complemented) {
        // The alpha takes its arguments the other way round, so it is worked out on its own.
        s.stage0.colorArg1 = D3DTA_DIFFUSE | D3DTA_COMPLEMENT;
        // Complementing twice restores the value, 255 - (255 - c) = c, and a product does not care
        // about the order of its arguments, so this path must reach the same colours.
        s.stage0.colorArg2 = D3DTA_TEXTURE;
        s.stage0.alphaArg2 = D3DTA_DIFFUSE | D3DTA_COMPLEMENT;
    }
    s.states.alphaBlendEnable = TRUE;
    s.states.srcBlend = source;
    s.states.destBlend = dest;
    s.states.fogEnable = fog ? TRUE : FALSE;
    s.states.fogTableMode = D3DFOG_EXP;
    s.states.fogDensity = 1.5f;
    s.states.fogColor = 0x00C08040u;
    s.states.pointSpriteEnable = TRUE;
    for (int i = 0; i < 60; ++i) {
        // The size is a render state and not part of the vertex, hence a separate draw for each
        // sprite. The draws must also keep their order, because overlapping sprites blend over one
        // another.
        s.states.pointSize = random.Between(1.0f, 140.0f);
        const D3DCOLOR color = random.Next();
        // Braces evaluate their contents from left to right, so x, y and depth take their random
        // numbers in a fixed order; function arguments would not guarantee that.
        const ColoredVertex point = {canvas.X(random.Between(0.0f, 300.0f)), canvas.Y(random.Between(0.0f, 170.0f)),
                                     random.Between(0.0f, 1.0f), complemented ? ~color : color};
        canvas.Draw(D3DPT_POINTLIST, std::vector<ColoredVertex>{point}, ColoredFvf, 1);
    }
    return canvas.Pixels();
}

TEST(PointSprites, OneColourSpritesMatchTheStageByStageResult) {
    const D3DBLEND pairs[][2] = {{D3DBLEND_ONE, D3DBLEND_ONE},
                                 {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA},
                                 {D3DBLEND_SRCALPHA, D3DBLEND_ONE}};
    for (const D3DTEXTUREFILTERTYPE filter : {D3DTEXF_POINT, D3DTEXF_LINEAR}) {
        for (const auto& pair : pairs) {
            for (const bool fog : {false, true}) {
                SCOPED_TRACE(::testing::Message() << "filter " << filter << ", blend " << pair[0] << "/" << pair[1]
                                                  << (fog ? ", fogged" : ""));
                const std::vector<std::uint32_t> expected = RandomSprites(true, filter, pair[0], pair[1], fog);
                const std::vector<std::uint32_t> actual = RandomSprites(false, filter, pair[0], pair[1], fog);
                // An image of a single colour would mean that the sprites drew nothing, and two
                // such images would match without proving anything.
                ASSERT_NE(expected, std::vector<std::uint32_t>(expected.size(), expected.front()));
                for (std::size_t i = 0; i < expected.size(); ++i) {
                    // The 300 is the canvas width in RandomSprites and turns the index back into x
                    // and y; the two must change together.
                    ASSERT_EQ(actual[i], expected[i]) << "pixel " << i % 300 << ", " << i / 300;
                }
            }
        }
    }
}

TEST(PointSprites, APointWhoseCentreLeavesTheViewIsDropped) {
    Canvas canvas(16, 16);
    canvas.Clear(0);
    canvas.state.states.pointSize = 10.0f;
    // The first centre is at pixel 8 + 1.05 x 8 = 16.4, just outside, but with a size of 10 the
    // square would reach back to 11.4. Cutting the square to the view instead of dropping the
    // point would leave pixels behind. The second lies in front of the near plane, at a depth
    // below 0.
    canvas.Draw(D3DPT_POINTLIST, std::vector<ColoredVertex>{{1.05f, 0, 0.5f, 0xFFFFFFFFu}, {0, 0, -0.1f, 0xFFFFFFFFu}},
                ColoredFvf, 2);
    for (std::uint32_t pixel : canvas.Pixels()) {
        EXPECT_EQ(pixel & 0xFFFFFFu, 0u);
    }
}

}  // namespace
}  // namespace zq::raster::testing
