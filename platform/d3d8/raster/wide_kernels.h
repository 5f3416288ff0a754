// The 256-bit versions of the hottest pixel loops, compiled for AVX2 and chosen at run time
// when the processor has it. Each gives exactly the result of its 128-bit counterpart.
#pragma once

#include <cstdint>

#include "platform/d3d8/raster/line_walk.h"
#include "platform/d3d8/raster/pixel_pipeline.h"
#include "platform/d3d8/raster/row_coordinates.h"

namespace zq::raster {

// True when this processor runs the wide kernels; kernel_tier.h chooses with it.
bool WideKernelsAvailable();

// The wide samplers take levels of any size whose sides are below this.
constexpr UINT WideLevelSideLimit = 1u << 15;

// Bilinear and point samplers with wrap or clamp on each axis; null when the combination has
// no wide kernel. The bilinear one for `magnifying` also tries to read
// eight pixels from eight neighbouring texels at once, which pays only on magnified textures.
SampleFunction WideSampler(D3DTEXTUREFILTERTYPE filter, D3DTEXTUREADDRESS u, D3DTEXTUREADDRESS v,
                           bool magnifying = false);

// The same kernels along a row in its fixed-point form (see RowPositions); false where the row
// is out of their reach.
RowSampleFunction WideRowSampler(D3DTEXTUREFILTERTYPE filter, D3DTEXTUREADDRESS u, D3DTEXTUREADDRESS v,
                                 bool magnifying = false);

// The same kernels at positions in 1/64 texel.
PositionSampleFunction WidePositionSampler(D3DTEXTUREFILTERTYPE filter, D3DTEXTUREADDRESS u, D3DTEXTUREADDRESS v,
                                           bool magnifying = false);

// Perspective-correct u, v and w for `count` pixels of one triangle row starting at x.
void WideInterpolateRow(const TriangleSetup& triangle, int y, int x, int count, float* u, float* v, float* w);

// RowPositions for whole groups of eight (at most a tile row) from column x, for a level of
// size[0] x size[1] texels whose axes wrap where wrap[] says: the same positions.
void WideRowPositions(const RowTexels& row, int x, int count, bool linear, const UINT size[2], const bool wrap[2],
                      int* fx, int* fy);

// LineRun in whole groups of eight: the same values.
void WideLineRun(const LineWalk& walk, int first, int count, bool coordinates, float* t, int* minor, float* u, float* v,
                 float* w);

// Table fog on the batch's colours by its depths.
void WideFog(const ShadeState& shade, PixelBatch& batch);

// The blend loop for a pair of factors.
BlendFunction WideBlender(D3DBLEND source, D3DBLEND dest);

// Blends a x b / 255 (per channel, rounded) into dest with the pair of factors, in one pass:
// exactly the modulate loop into `product` followed by the blend loop. Null for pairs without one.
ModulateBlendFunction WideModulateBlender(D3DBLEND source, D3DBLEND dest);

// Texture x one colour, fogged by the fog mode (D3DFOG_NONE: not fogged) and blended with the
// pair of factors, into a row or a line's run. Null for pairs without one.
OneColorShadeFunction WideOneColorShader(D3DFOGMODE fog, D3DBLEND source, D3DBLEND dest);

// out = a x b / 255 per channel, rounded.
void WideModulate(const std::uint32_t* a, const std::uint32_t* b, std::uint32_t* out, int count);

}  // namespace zq::raster
