/*
 * Maps each instruction-set tier to its set of pixel loops and settles which tier the process
 * draws with. ActiveKernelTier reads the environment once, passes the request and the processor's
 * best tier to ChooseKernelTier, and keeps the answer; KernelsOf then turns a tier into its row of
 * the table. The small functions ahead of the table adapt loops to the table's signatures, fall
 * back to a narrower loop, or answer null where a tier has none. Names and table rows are both
 * indexed by the tier's enum value, so their order must follow KernelTier.
 */
#include "platform/d3d8/raster/kernel_tier.h"

#include <cstdio>
#include <cstdlib>

#include "platform/d3d8/raster/lane_kernels.h"
#include "platform/d3d8/raster/wide_kernels.h"
#include "platform/d3d8/raster/wider_kernels.h"

namespace zq::raster {
namespace {

constexpr const char* TierNames[] = {"portable", "sse2", "avx2", "avx512"};

SampleFunction PortableSamplers(D3DTEXTUREFILTERTYPE filter, D3DTEXTUREADDRESS u, D3DTEXTUREADDRESS v, bool) {
    return PortableSampler(filter, u, v);
}

PositionSampleFunction PortablePositionSamplers(D3DTEXTUREFILTERTYPE filter, D3DTEXTUREADDRESS u, D3DTEXTUREADDRESS v,
                                                bool) {
    return PortablePositionSampler(filter, u, v);
}

// The table holds a function that answers null rather than a null pointer, so a caller can call
// the chooser on any tier and test only its result.
RowSampleFunction NoRowSampler(D3DTEXTUREFILTERTYPE, D3DTEXTUREADDRESS, D3DTEXTUREADDRESS, bool) { return nullptr; }

SampleFunction LaneSamplers(D3DTEXTUREFILTERTYPE filter, D3DTEXTUREADDRESS u, D3DTEXTUREADDRESS v, bool) {
    return LaneSampler(filter, u, v);
}

SampleFunction WiderSamplers(D3DTEXTUREFILTERTYPE filter, D3DTEXTUREADDRESS u, D3DTEXTUREADDRESS v, bool magnifying) {
    // Null here means no 512-bit loop for this combination, so the 256-bit choice stands in; only
    // that one takes magnifying into account.
    if (SampleFunction f = WiderSampler(filter, u, v)) {
        return f;
    }
    return WideSampler(filter, u, v, magnifying);
}

void WideModulateShifted(const std::uint32_t* a, const std::uint32_t* b, std::uint32_t* out, int count, int shift) {
    // WideModulate has no shift parameter, so any nonzero shift goes to the 128-bit loop, even on
    // the AVX-512 tier.
    if (shift == 0) {
        WideModulate(a, b, out, count);
    } else {
        LaneModulate(a, b, out, count, shift);
    }
}

ModulateBlendFunction NoModulateBlender(D3DBLEND, D3DBLEND) { return nullptr; }
RowShadeFunction NoRowShader(D3DTEXTUREFILTERTYPE, D3DTEXTUREADDRESS, D3DTEXTUREADDRESS, bool, D3DBLEND, D3DBLEND) {
    return nullptr;
}
OneColorShadeFunction NoOneColorShader(D3DFOGMODE, D3DBLEND, D3DBLEND) { return nullptr; }

OneColorShadeFunction WiderOneColorShaders(D3DFOGMODE fog, D3DBLEND source, D3DBLEND dest) {
    if (OneColorShadeFunction f = WiderOneColorShader(fog, source, dest)) {
        return f;
    }
    return WideOneColorShader(fog, source, dest);
}

// Entries are positional: a new field in TierKernels needs a value at the same place in all four
// rows.
const TierKernels Tiers[] = {
    {KernelTier::Portable, PortableSamplers, PortablePositionSamplers, NoRowSampler, nullptr, InterpolateRow, LineRun,
     PortableModulate, FogFor<OnePixel>, BlendFor<OnePixel>, NoModulateBlender, NoOneColorShader, NoRowShader},
    {KernelTier::Sse2, LaneSamplers, PortablePositionSamplers, NoRowSampler, nullptr, InterpolateRow, LineRun,
     LaneModulate, FogFor<Lanes128>, BlendFor<Lanes128>, NoModulateBlender, NoOneColorShader, NoRowShader},
    {KernelTier::Avx2, WideSampler, WidePositionSampler, WideRowSampler, WideRowPositions, WideInterpolateRow,
     WideLineRun, WideModulateShifted, WideFog, WideBlender, WideModulateBlender, WideOneColorShader, NoRowShader},
    {KernelTier::Avx512, WiderSamplers, WidePositionSampler, WideRowSampler, WideRowPositions, WideInterpolateRow,
     WiderLineRun, WideModulateShifted, WideFog, WideBlender, WideModulateBlender, WiderOneColorShaders,
     WiderRowShader},
};

}  // namespace

const char* KernelTierName(KernelTier tier) { return TierNames[static_cast<int>(tier)]; }

std::optional<KernelTier> ParseKernelTier(std::string_view name) {
    for (const KernelTier tier : AllKernelTiers) {
        // The match is exact and case-sensitive: "avx2" is found, "AVX2" is not.
        if (name == KernelTierName(tier)) {
            return tier;
        }
    }
    return std::nullopt;
}

KernelTier BestKernelTier() {
    if (WiderKernelsAvailable()) {
        return KernelTier::Avx512;
    }
    // Portable is never the answer here; it runs only when requested by name.
    return WideKernelsAvailable() ? KernelTier::Avx2 : KernelTier::Sse2;
}

KernelTier ChooseKernelTier(const char* requested, KernelTier best, std::string& warning) {
    warning.clear();
    if (requested == nullptr || *requested == '\0') {
        return best;
    }
    const std::optional<KernelTier> tier = ParseKernelTier(requested);
    if (!tier) {
        warning = std::string("ZQ_RASTER_TIER=") + requested +
                  " is not one of portable, sse2, avx2, avx512; drawing with " + KernelTierName(best);
        return best;
    }
    // Relies on the enum rising with capability: with best Avx2, "avx512" warns and yields Avx2,
    // while "sse2" passes and is returned below.
    if (*tier > best) {
        warning = std::string("ZQ_RASTER_TIER=") + requested + " is beyond this processor; drawing with " +
                  KernelTierName(best);
        return best;
    }
    return *tier;
}

KernelTier ActiveKernelTier() {
    // A function-local static is initialised once, even with threads racing to the first call, so
    // the warning prints at most once and later changes to the variable have no effect.
    static const KernelTier Active = [] {
        std::string warning;
        const KernelTier tier = ChooseKernelTier(std::getenv("ZQ_RASTER_TIER"), BestKernelTier(), warning);
        if (!warning.empty()) {
            std::fprintf(stderr, "zq_raster: %s\n", warning.c_str());
        }
        return tier;
    }();
    return Active;
}

const TierKernels& KernelsOf(KernelTier tier) { return Tiers[static_cast<int>(tier)]; }

}  // namespace zq::raster
