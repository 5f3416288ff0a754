// The instruction-set tier the pixel loops run on, chosen once per process, and the table of
// the loops each tier provides. Every tier gives exactly the pixels of the portable one; the
// faster tiers only take less time.
//
// The tier is the best this processor runs, or a lower one named by ZQ_RASTER_TIER
// (portable, sse2, avx2, avx512). A name that is unknown, or a tier the processor lacks, is
// reported once on standard error and the best tier the processor runs is used.
//
// | loop                                   | portable  | sse2      | avx2    | avx512  |
// |----------------------------------------|-----------|-----------|---------|---------|
// | bilinear sampling from coordinates     | one pixel | 128-bit   | 256-bit | 256-bit |
// | point sampling from coordinates        | one pixel | one pixel | 256-bit | 512-bit |
// | sampling at positions, along a row     | one pixel | one pixel | 256-bit | 256-bit |
// | a row's positions, its u, v and w      | one pixel | one pixel | 256-bit | 256-bit |
// | a line's run                           | 128-bit   | 128-bit   | 256-bit | 512-bit |
// | modulate, fog, blend                   | one pixel | 128-bit   | 256-bit | 256-bit |
// | modulate and blend in one pass         | -         | -         | 256-bit | 256-bit |
// | texture x one colour, fog, blend       | -         | -         | 256-bit | 512-bit |
// | point samples along a row x one colour,| -         | -         | -       | 512-bit |
// |   blended, in one pass                 |           |           |         |         |
//
// "One pixel" loops may use 128-bit registers for one pixel's four channels; a line's run has
// no one-pixel form, its lanes compute each value with the steps of one pixel. "-": the tier
// runs the separate loops instead.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/d3d8/raster/line_walk.h"
#include "platform/d3d8/raster/pixel_pipeline.h"
#include "platform/d3d8/raster/row_coordinates.h"

namespace zq::raster {

enum class KernelTier { Portable, Sse2, Avx2, Avx512 };

constexpr KernelTier AllKernelTiers[] = {KernelTier::Portable, KernelTier::Sse2, KernelTier::Avx2, KernelTier::Avx512};

// The name ZQ_RASTER_TIER takes for a tier.
const char* KernelTierName(KernelTier tier);
std::optional<KernelTier> ParseKernelTier(std::string_view name);

// The highest tier this processor runs (every lower one runs too).
KernelTier BestKernelTier();
inline bool KernelTierRuns(KernelTier tier) { return tier <= BestKernelTier(); }

// The tier for a requested name (null or empty: none requested) on a processor whose best tier
// is `best`; `warning` gets the message for a name that cannot be followed, else stays empty.
KernelTier ChooseKernelTier(const char* requested, KernelTier best, std::string& warning);

// The tier of this process: ChooseKernelTier of ZQ_RASTER_TIER, read at the first call.
KernelTier ActiveKernelTier();

using ModulateFunction = void (*)(const std::uint32_t* a, const std::uint32_t* b, std::uint32_t* out, int count,
                                  int shift);
using InterpolateRowFunction = void (*)(const TriangleSetup& triangle, int y, int x, int count, float* u, float* v,
                                        float* w);
using WrappedRowPositionsFunction = void (*)(const RowTexels& row, int x, int count, bool linear, const UINT size[2],
                                             const bool wrap[2], int* fx, int* fy);
using LineRunFunction = void (*)(const LineWalk& walk, int first, int count, bool coordinates, float* t, int* minor,
                                 float* u, float* v, float* w);

// What one tier provides. A chooser that returns null, or a null entry, means the tier has no
// loop of its own for that case and the portable loop (or the separate stages) runs.
struct TierKernels {
    KernelTier tier;
    SampleFunction (*sampler)(D3DTEXTUREFILTERTYPE filter, D3DTEXTUREADDRESS u, D3DTEXTUREADDRESS v, bool magnifying);
    PositionSampleFunction (*positionSampler)(D3DTEXTUREFILTERTYPE filter, D3DTEXTUREADDRESS u, D3DTEXTUREADDRESS v,
                                              bool magnifying);
    RowSampleFunction (*rowSampler)(D3DTEXTUREFILTERTYPE filter, D3DTEXTUREADDRESS u, D3DTEXTUREADDRESS v,
                                    bool magnifying);
    WrappedRowPositionsFunction rowPositions;  // null: RowPositions
    InterpolateRowFunction interpolateRow;
    LineRunFunction lineRun;
    ModulateFunction modulate;
    void (*fog)(const ShadeState& shade, PixelBatch& batch);
    BlendFunction (*blender)(D3DBLEND source, D3DBLEND dest);
    ModulateBlendFunction (*modulateBlender)(D3DBLEND source, D3DBLEND dest);
    OneColorShadeFunction (*oneColorShader)(D3DFOGMODE fog, D3DBLEND source, D3DBLEND dest);
    RowShadeFunction (*rowShader)(D3DTEXTUREFILTERTYPE filter, D3DTEXTUREADDRESS u, D3DTEXTUREADDRESS v,
                                  bool magnifying, D3DBLEND source, D3DBLEND dest);
};

const TierKernels& KernelsOf(KernelTier tier);
inline const TierKernels& ActiveKernels() { return KernelsOf(ActiveKernelTier()); }

}  // namespace zq::raster
