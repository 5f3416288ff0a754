// The 512-bit versions of the one-colour shading loop, of point sampling (also shaded in the same pass) and of a line's
// run, compiled for AVX-512 (F and BW) and chosen at run time when the processor has it. Each gives exactly the result
// of its 256-bit counterpart.
#pragma once

#include "platform/d3d8/raster/line_walk.h"
#include "platform/d3d8/raster/pixel_pipeline.h"

namespace zq::raster {

// True when this processor runs the wider kernels; kernel_tier.h chooses with it.
bool WiderKernelsAvailable();

// As WideOneColorShader, sixteen pixels at a time. Null for pairs without one.
OneColorShadeFunction WiderOneColorShader(D3DFOGMODE fog, D3DBLEND source, D3DBLEND dest);

// LineRun (line_walk.h) in whole groups of sixteen: the same values.
void WiderLineRun(const LineWalk& walk, int first, int count, bool coordinates, float* t, int* minor, float* u,
                  float* v, float* w);

// The point sampler from texture coordinates with wrap or clamp on each axis, sixteen pixels at a
// time, for levels with sides below 2^15; null for other filters and modes.
SampleFunction WiderSampler(D3DTEXTUREFILTERTYPE filter, D3DTEXTUREADDRESS u, D3DTEXTUREADDRESS v);

// Point samples along a row in its fixed-point form x one colour, blended into `dest` with the
// pair of factors, sixteen pixels at a time: exactly the row sampler followed by the one-colour
// kernel, for rows that stay inside the level (any address mode; it declines the others). Null
// for linear filters and pairs without a one-colour kernel.
RowShadeFunction WiderRowShader(D3DTEXTUREFILTERTYPE filter, D3DTEXTUREADDRESS u, D3DTEXTUREADDRESS v, bool magnifying,
                                D3DBLEND source, D3DBLEND dest);

}  // namespace zq::raster
