// The per-pixel stages of one draw: sample stage 0's texture, combine it with the diffuse
// colour, fog, alpha-test, blend with the target. Each stage is a straight loop over a batch of
// pixels; everything that depends on the draw's states is chosen once per draw in ShadeState.
#pragma once

#include <cstdint>

#include "platform/d3d8/raster/raster_types.h"
#include "platform/d3d8/raster/row_coordinates.h"

namespace zq::raster {

using SampleFunction = void (*)(const SampledLevel& level, const float* u, const float* v, int count, D3DCOLOR border,
                                std::uint32_t* out);

// The same at positions in 1/64 texel, already placed for the filter (see row_coordinates.h).
using PositionSampleFunction = void (*)(const SampledLevel& level, const int* fx, const int* fy, int count,
                                        D3DCOLOR border, std::uint32_t* out);

// The same for `count` pixels of a row from column x, from the row's fixed-point form; false
// where the row is out of the kernel's reach.
using RowSampleFunction = bool (*)(const SampledLevel& level, const RowTexels& row, int x, int count, D3DCOLOR border,
                                   std::uint32_t* out);

// Filters beyond linear (anisotropic, cubic) are drawn as linear.
inline bool IsLinearFilter(D3DTEXTUREFILTERTYPE filter) { return filter != D3DTEXF_POINT && filter != D3DTEXF_NONE; }

// Up to one tile row of pixels, either one contiguous span or scattered positions.
struct PixelBatch {
    int count = 0;
    alignas(16) float u[BatchPixels];
    alignas(16) float v[BatchPixels];
    alignas(16) float depth[BatchPixels];  // fog depth
    alignas(16) std::uint32_t diffuse[BatchPixels];
    alignas(16) std::uint32_t texel[BatchPixels];
    alignas(16) std::uint32_t color[BatchPixels];
    alignas(16) std::uint32_t scratch[BatchPixels];
    alignas(16) std::uint8_t keep[BatchPixels];  // alpha test result
    // Set where the texture positions are given in fx, fy instead of u, v: the sampler for them.
    PositionSampleFunction positionSampler = nullptr;
    bool sampled = false;  // texel is filled in already
    // Set where every pixel's diffuse colour is diffuseColor and `diffuse` was left unfilled,
    // which only the draws with ShadeState::shadeOneColor allow.
    bool oneDiffuse = false;
    std::uint32_t diffuseColor = 0;
    alignas(16) int fx[BatchPixels];
    alignas(16) int fy[BatchPixels];

    // Back to the plain batch: texture coordinates in u, v and a filled diffuse row.
    void UsePlainInputs() {
        positionSampler = nullptr;
        sampled = false;
        oneDiffuse = false;
    }
};

// Where a batch's pixels lie: a row from `pixels`, or a line's run, whose pixel k is at
// pixels + (minor[k] - minorOrigin) x minorStride + k x majorStride. A run never holds one pixel
// twice.
struct BatchTarget {
    std::uint32_t* pixels = nullptr;
    const int* minor = nullptr;  // null for a row
    int minorOrigin = 0;
    int minorStride = 0;
    int majorStride = 1;

    bool IsRow() const { return minor == nullptr; }
    std::uint32_t& At(int k) const {
        if (IsRow()) {
            return pixels[k];
        }
        return pixels[static_cast<std::ptrdiff_t>(minor[k] - minorOrigin) * minorStride +
                      static_cast<std::ptrdiff_t>(k) * majorStride];
    }
};

// Blends `count` shaded pixels into a row of the target.
using BlendFunction = void (*)(const std::uint32_t* source, std::uint32_t* dest, int count);

// Blends a x b / 255 into dest; `product` is room for a row the function may use on the way.
using ModulateBlendFunction = void (*)(const std::uint32_t* a, const std::uint32_t* b, std::uint32_t* product,
                                       std::uint32_t* dest, int count);

struct ShadeState;

// Texture times the batch's one diffuse colour, fogged where the draw fogs, blended into the
// target: in one pass, exactly what the separate stages give.
using OneColorShadeFunction = void (*)(const ShadeState& shade, const PixelBatch& batch, const BatchTarget& target);

// Samples `count` pixels of a row from column x from the row's fixed-point form, multiplies them
// by one colour and blends them into `dest`, in one pass; false where the row is out of the
// kernel's reach (nothing is drawn then).
using RowShadeFunction = bool (*)(const SampledLevel& level, const RowTexels& row, int x, int count,
                                  std::uint32_t color, std::uint32_t* dest);

struct TierKernels;

// Everything the pixel stages need from one draw, resolved from its PipelineState.
struct ShadeState {
    const TierKernels* kernels = nullptr;  // the tier's loops the draw runs; null: the active tier's
    SampledTexturePtr texture;             // keeps the texels alive while the draw is queued
    const SampledLevel* level = nullptr;   // level 0, or null when nothing usable is bound
    SampleFunction magnify = nullptr;
    SampleFunction minify = nullptr;
    PositionSampleFunction magnifyAt = nullptr;  // the same two for positions
    PositionSampleFunction minifyAt = nullptr;
    RowSampleFunction magnifyRow = nullptr;  // and along rows, where there are such kernels
    RowSampleFunction minifyRow = nullptr;
    bool usesTexture = false;  // some stage argument reads the texture
    bool usesDiffuse = true;
    TextureStage stage;
    D3DCOLOR textureFactor = 0xFFFFFFFFu;
    D3DCOLOR border = 0;

    bool fog = false;
    bool fogUsesW = false;  // eye depth (perspective projection) or device z
    D3DFOGMODE fogMode = D3DFOG_NONE;
    float fogStart = 0.0f, fogEnd = 1.0f, fogDensity = 1.0f;
    D3DCOLOR fogColor = 0;

    bool alphaTest = false;
    D3DCMPFUNC alphaFunc = D3DCMP_ALWAYS;
    std::uint32_t alphaRef = 0;

    bool blend = false;
    D3DBLEND sourceBlend = D3DBLEND_ONE;
    D3DBLEND destBlend = D3DBLEND_ZERO;
    BlendFunction blendRow = nullptr;  // for the two factors, chosen once per draw
    // Stage 0's modulate and the blend in one pass, where the draw allows it; else null.
    ModulateBlendFunction modulateBlend = nullptr;
    // For batches of one diffuse colour, where the draw allows it; else null.
    OneColorShadeFunction shadeOneColor = nullptr;
    // For rows of one diffuse colour along a row's fixed-point form, sampling and shading in one
    // pass, where the draw and the level allow it; else null.
    RowShadeFunction magnifyShadeRow = nullptr;
    RowShadeFunction minifyShadeRow = nullptr;
};

// With the loops of `kernels` (null: the active tier's).
ShadeState MakeShadeState(const PipelineState& state, const TierKernels* kernels = nullptr);

// The tier table of the draw.
const TierKernels& KernelsOf(const ShadeState& shade);

// The one-pixel-at-a-time sampler for a filter and address modes, for every level.
SampleFunction PortableSampler(D3DTEXTUREFILTERTYPE filter, D3DTEXTUREADDRESS u, D3DTEXTUREADDRESS v);

// The one-pixel-at-a-time sampler at positions.
PositionSampleFunction PortablePositionSampler(D3DTEXTUREFILTERTYPE filter, D3DTEXTUREADDRESS u, D3DTEXTUREADDRESS v);

// The 128-bit bilinear sampler for levels with sides below 2^15 with wrap or clamp, or null. Same results
// as the portable one.
SampleFunction LaneSampler(D3DTEXTUREFILTERTYPE filter, D3DTEXTUREADDRESS u, D3DTEXTUREADDRESS v);

// out = a x b / 255 per channel, rounded, shifted left by `shift` and saturated: one pixel at a
// time, and in 128-bit lanes.
void PortableModulate(const std::uint32_t* a, const std::uint32_t* b, std::uint32_t* out, int count, int shift);
void LaneModulate(const std::uint32_t* a, const std::uint32_t* b, std::uint32_t* out, int count, int shift);

// Positions in 1/64 texel of `count` texture coordinates along an axis of `size` texels, exactly
// as the samplers from coordinates place them: `linear` for the bilinear filter.
void CoordinatePositions(const float* coordinate, int count, float size, bool linear, int* out);

// Runs the stages on `batch` (u, v or positions, depth and diffuse filled in) and writes its
// pixels to the target.
void ShadePixels(const ShadeState& shade, SampleFunction sampler, PixelBatch& batch, const BatchTarget& target);

}  // namespace zq::raster
