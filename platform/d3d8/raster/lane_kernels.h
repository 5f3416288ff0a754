// Pixel loops written once over a lane type: Lanes128 for the SSE2 baseline, and a 256-bit type
// that the AVX2 file defines. Everything here has internal linkage on purpose: each file that
// uses it compiles its own copies for its own instruction set, so the linker can never give a
// baseline caller a copy built for AVX2.
#pragma once

#include <emmintrin.h>

#include <array>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "platform/d3d8/raster/line_walk.h"
#include "platform/d3d8/raster/pixel_pipeline.h"

namespace zq::raster {
namespace {

struct Lanes128 {
    using V = __m128i;
    static constexpr int Pixels = 4;
    static V Zero() { return _mm_setzero_si128(); }
    static V Set16(short v) { return _mm_set1_epi16(v); }
    static V Set32(std::uint32_t v) { return _mm_set1_epi32(static_cast<int>(v)); }
    static V Load(const std::uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const V*>(p)); }
    static void Store(std::uint32_t* p, V v) { _mm_storeu_si128(reinterpret_cast<V*>(p), v); }
    static V Add16(V a, V b) { return _mm_add_epi16(a, b); }
    static V Sub16(V a, V b) { return _mm_sub_epi16(a, b); }
    static V Mul16(V a, V b) { return _mm_mullo_epi16(a, b); }
    static V MulHigh16(V a, V b) { return _mm_mulhi_epu16(a, b); }
    static V AddSaturate16(V a, V b) { return _mm_adds_epu16(a, b); }
    static V Min16(V a, V b) { return _mm_min_epi16(a, b); }
    static V Or(V a, V b) { return _mm_or_si128(a, b); }
    static V And(V a, V b) { return _mm_and_si128(a, b); }
    static V AndNot(V a, V b) { return _mm_andnot_si128(a, b); }
    static V Low8(V a) { return _mm_unpacklo_epi8(a, Zero()); }
    static V High8(V a) { return _mm_unpackhi_epi8(a, Zero()); }
    static V Pack16(V a, V b) { return _mm_packus_epi16(a, b); }
    static V BroadcastAlpha(V a) { return _mm_shufflehi_epi16(_mm_shufflelo_epi16(a, 0xFF), 0xFF); }
    static V AlphaLanes() { return _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0); }
    static V Add32(V a, V b) { return _mm_add_epi32(a, b); }
    template <int Bits>
    static V ShiftLeft32(V a) {
        return _mm_slli_epi32(a, Bits);
    }
    static V PairLow32(V a) { return _mm_unpacklo_epi32(a, a); }
    static V PairHigh32(V a) { return _mm_unpackhi_epi32(a, a); }

    using F = __m128;
    static F SetF(float v) { return _mm_set1_ps(v); }
    static F LoadF(const float* p) { return _mm_loadu_ps(p); }
    static F AddF(F a, F b) { return _mm_add_ps(a, b); }
    static F SubF(F a, F b) { return _mm_sub_ps(a, b); }
    static F MulF(F a, F b) { return _mm_mul_ps(a, b); }
    static F DivF(F a, F b) { return _mm_div_ps(a, b); }
    static void StoreF(float* p, F v) { _mm_storeu_ps(p, v); }
    static V Lanes() { return _mm_setr_epi32(0, 1, 2, 3); }
    static F MaxF(F a, F b) { return _mm_max_ps(a, b); }
    static F MinF(F a, F b) { return _mm_min_ps(a, b); }
    static V GreaterMask(F a, F b) { return _mm_castps_si128(_mm_cmpgt_ps(a, b)); }
    static V Truncate(F a) { return _mm_cvttps_epi32(a); }
    static F ToFloat(V a) { return _mm_cvtepi32_ps(a); }
    static V Bits(F a) { return _mm_castps_si128(a); }
    static F FromBits(V a) { return _mm_castsi128_ps(a); }
};

// a x b / 255, rounded to nearest, on 16-bit lanes holding 0..255: with t = a x b + 128,
// (t + (t >> 8)) >> 8, which equals (t x 257) >> 16 for every t up to 65280 and takes one
// instruction fewer.
template <class L>
inline typename L::V MulDiv255(typename L::V a, typename L::V b) {
    const typename L::V t = L::Add16(L::Mul16(a, b), L::Set16(128));
    return L::MulHigh16(t, L::Set16(257));
}

constexpr D3DBLEND BlendFactors[] = {D3DBLEND_ZERO,         D3DBLEND_ONE,          D3DBLEND_SRCCOLOR,
                                     D3DBLEND_INVSRCCOLOR,  D3DBLEND_SRCALPHA,     D3DBLEND_INVSRCALPHA,
                                     D3DBLEND_DESTALPHA,    D3DBLEND_INVDESTALPHA, D3DBLEND_DESTCOLOR,
                                     D3DBLEND_INVDESTCOLOR, D3DBLEND_SRCALPHASAT};
constexpr int BlendFactorCount = 11;

int BlendFactorIndex(D3DBLEND factor) {
    for (int i = 0; i < BlendFactorCount; ++i) {
        if (BlendFactors[i] == factor) {
            return i;
        }
    }
    return 1;  // unknown factors count as ONE
}

// The factor of one blend operand for pixels in 16-bit lanes.
template <class L, D3DBLEND Factor>
inline typename L::V BlendFactor(typename L::V source, typename L::V dest) {
    const typename L::V full = L::Set16(255);
    if constexpr (Factor == D3DBLEND_ZERO) {
        return L::Zero();
    }
    if constexpr (Factor == D3DBLEND_ONE) {
        return full;
    }
    if constexpr (Factor == D3DBLEND_SRCCOLOR) {
        return source;
    }
    if constexpr (Factor == D3DBLEND_INVSRCCOLOR) {
        return L::Sub16(full, source);
    }
    if constexpr (Factor == D3DBLEND_SRCALPHA) {
        return L::BroadcastAlpha(source);
    }
    if constexpr (Factor == D3DBLEND_INVSRCALPHA) {
        return L::Sub16(full, L::BroadcastAlpha(source));
    }
    if constexpr (Factor == D3DBLEND_DESTALPHA) {
        return L::BroadcastAlpha(dest);
    }
    if constexpr (Factor == D3DBLEND_INVDESTALPHA) {
        return L::Sub16(full, L::BroadcastAlpha(dest));
    }
    if constexpr (Factor == D3DBLEND_DESTCOLOR) {
        return dest;
    }
    if constexpr (Factor == D3DBLEND_INVDESTCOLOR) {
        return L::Sub16(full, dest);
    }
    if constexpr (Factor == D3DBLEND_SRCALPHASAT) {
        // min(source alpha, 1 - dest alpha) for colour, 1 for alpha.
        const typename L::V f = L::Min16(L::BroadcastAlpha(source), L::Sub16(full, L::BroadcastAlpha(dest)));
        return L::Or(L::AndNot(L::AlphaLanes(), f), L::And(L::AlphaLanes(), full));
    }
    return full;
}

template <class L, D3DBLEND SourceFactor, D3DBLEND DestFactor>
inline typename L::V BlendLanes(typename L::V s, typename L::V d) {
    return L::AddSaturate16(MulDiv255<L>(s, BlendFactor<L, SourceFactor>(s, d)),
                            MulDiv255<L>(d, BlendFactor<L, DestFactor>(s, d)));
}

// dest = source x SourceFactor + dest x DestFactor, each product rounded, the sum saturated,
// for every whole group of L::Pixels; returns how many pixels that was. The target has no
// alpha, so its X byte reads and is written as 0xFF.
template <class L, D3DBLEND SourceFactor, D3DBLEND DestFactor>
int BlendGroups(const std::uint32_t* source, std::uint32_t* dest, int count) {
    const typename L::V opaque = L::Set32(0xFF000000u);
    int i = 0;
    for (; i + L::Pixels <= count; i += L::Pixels) {
        const typename L::V s = L::Load(source + i);
        const typename L::V d = L::Or(L::Load(dest + i), opaque);
        const typename L::V low = BlendLanes<L, SourceFactor, DestFactor>(L::Low8(s), L::Low8(d));
        const typename L::V high = BlendLanes<L, SourceFactor, DestFactor>(L::High8(s), L::High8(d));
        L::Store(dest + i, L::Or(L::Pack16(low, high), opaque));
    }
    return i;
}

// The pixels past the last whole group of four, one at a time with the same arithmetic.
template <D3DBLEND SourceFactor, D3DBLEND DestFactor>
void BlendSingles(const std::uint32_t* source, std::uint32_t* dest, int count) {
    for (int i = 0; i < count; ++i) {
        const __m128i s = Lanes128::Low8(_mm_cvtsi32_si128(static_cast<int>(source[i])));
        const __m128i d = Lanes128::Low8(_mm_cvtsi32_si128(static_cast<int>(dest[i] | 0xFF000000u)));
        const __m128i mixed = BlendLanes<Lanes128, SourceFactor, DestFactor>(s, d);
        dest[i] = static_cast<std::uint32_t>(_mm_cvtsi128_si32(Lanes128::Pack16(mixed, mixed))) | 0xFF000000u;
    }
}

// The lane type of the one-pixel-at-a-time loops: BlendFor and FogFor of it run the singles.
struct OnePixel {
    static constexpr int Pixels = 1;
};

template <class L, D3DBLEND SourceFactor, D3DBLEND DestFactor>
void BlendRow(const std::uint32_t* source, std::uint32_t* dest, int count) {
    if constexpr (std::is_same_v<L, OnePixel>) {
        BlendSingles<SourceFactor, DestFactor>(source, dest, count);
    } else {
        int done = BlendGroups<L, SourceFactor, DestFactor>(source, dest, count);
        if constexpr (L::Pixels > Lanes128::Pixels) {
            done += BlendGroups<Lanes128, SourceFactor, DestFactor>(source + done, dest + done, count - done);
        }
        BlendSingles<SourceFactor, DestFactor>(source + done, dest + done, count - done);
    }
}

template <class L, std::size_t... I>
constexpr std::array<BlendFunction, BlendFactorCount * BlendFactorCount> MakeBlendTable(std::index_sequence<I...>) {
    return {&BlendRow<L, BlendFactors[I / BlendFactorCount], BlendFactors[I % BlendFactorCount]>...};
}

// The blend loop for a pair of factors, for lane type L.
template <class L>
BlendFunction BlendFor(D3DBLEND source, D3DBLEND dest) {
    static constexpr auto Table = MakeBlendTable<L>(std::make_index_sequence<BlendFactorCount * BlendFactorCount>{});
    return Table[static_cast<std::size_t>(BlendFactorIndex(source) * BlendFactorCount + BlendFactorIndex(dest))];
}

// ---- Lines -------------------------------------------------------------------------------------

// LineRun (line_walk.h) over lanes of L::Pixels.
template <class L>
void LineRunGroups(const LineWalk& walk, int first, int count, bool coordinates, float* t, int* minor, float* u,
                   float* v, float* w) {
    using F = typename L::F;
    const F start = L::SetF(walk.major0), scale = L::SetF(walk.inverseSpan);
    const F minorStart = L::SetF(walk.minor0), minorRun = L::SetF(walk.minorRun);
    const F q0 = L::SetF(walk.q0), dq = L::SetF(walk.dq);
    const F u0 = L::SetF(walk.u0), du = L::SetF(walk.du);
    const F v0 = L::SetF(walk.v0), dv = L::SetF(walk.dv);
    for (int k = 0; k < count; k += L::Pixels) {
        const typename L::V column = L::Add32(L::Set32(static_cast<std::uint32_t>(first + k)), L::Lanes());
        const F tk = L::MulF(L::SubF(L::ToFloat(column), start), scale);
        const F rounded = L::AddF(L::AddF(minorStart, L::MulF(minorRun, tk)), L::SetF(0.5f));
        const typename L::V truncated = L::Truncate(rounded);
        L::StoreF(t + k, tk);
        L::Store(reinterpret_cast<std::uint32_t*>(minor + k),
                 L::Add32(truncated, L::GreaterMask(L::ToFloat(truncated), rounded)));
        if (coordinates) {
            const F wk = L::DivF(L::SetF(1.0f), L::AddF(q0, L::MulF(dq, tk)));
            L::StoreF(u + k, L::MulF(L::AddF(u0, L::MulF(du, tk)), wk));
            L::StoreF(v + k, L::MulF(L::AddF(v0, L::MulF(dv, tk)), wk));
            L::StoreF(w + k, wk);
        }
    }
}

// ---- Fog ---------------------------------------------------------------------------------------

// 2^x for x <= 0: exact at integers, within a few parts per million between.
template <class L>
inline typename L::F Exp2(typename L::F x) {
    x = L::MaxF(x, L::SetF(-126.0f));
    const typename L::V truncated = L::Truncate(x);
    // Truncation rounds negative values up; step down where it did.
    const typename L::V whole = L::Add32(truncated, L::GreaterMask(L::ToFloat(truncated), x));
    const typename L::F f = L::SubF(x, L::ToFloat(whole));
    // The polynomial in pairs of terms (c0 + c1 f) + f^2 ((c2 + c3 f) + f^2 (c4 + c5 f)): half
    // the chain of dependent steps of one-term-at-a-time, which short batches wait on.
    const typename L::F f2 = L::MulF(f, f);
    const typename L::F low = L::AddF(L::MulF(L::SetF(0.69314718f), f), L::SetF(1.0f));
    const typename L::F middle = L::AddF(L::MulF(L::SetF(0.05550411f), f), L::SetF(0.24022650f));
    const typename L::F high = L::AddF(L::MulF(L::SetF(0.00133336f), f), L::SetF(0.00961813f));
    const typename L::F p = L::AddF(low, L::MulF(f2, L::AddF(middle, L::MulF(f2, high))));
    return L::FromBits(L::Add32(L::Bits(p), L::template ShiftLeft32<23>(whole)));
}

constexpr float Log2E = 1.44269504f;

// colour = colour x keep + fog x (1 - keep) on red, green and blue; alpha stays. On the 16-bit
// channel lanes of L::Pixels pixels as unpacklo/unpackhi_epi8 lay them out, so a kernel that
// has its colours there already fogs them without packing. The draw's constants are copied in
// once: vector stores may alias anything, so read through the state they would be read again
// for every group.
template <class L, D3DFOGMODE Mode>
struct FogLanes {
    using V = typename L::V;
    using F = typename L::F;
    explicit FogLanes(const ShadeState& shade)
        : fog(L::Low8(L::Set32(shade.fogColor))), density(L::SetF(shade.fogDensity)), end(L::SetF(shade.fogEnd)) {
        // A linear curve of no length is a step at its end, made of a very steep slope.
        const float range = shade.fogEnd - shade.fogStart;
        scale = L::SetF(range != 0.0f ? 1.0f / range : 1.0e30f);
    }

    // The fraction of the surface colour that survives the fog, 0..1.
    F Keep(F depth) const {
        F keep;
        if constexpr (Mode == D3DFOG_EXP) {
            keep = Exp2<L>(L::MulF(L::MulF(depth, density), L::SetF(-Log2E)));
        } else if constexpr (Mode == D3DFOG_EXP2) {
            const F d = L::MulF(depth, density);
            keep = Exp2<L>(L::MulF(L::MulF(d, d), L::SetF(-Log2E)));
        } else {
            keep = L::MulF(L::SubF(end, depth), scale);
        }
        return L::MinF(L::MaxF(keep, L::SetF(0.0f)), L::SetF(1.0f));
    }

    // The part of the colour that stays, 0..255, of each pixel at its depth.
    V Keep255(F depth) const { return L::Truncate(L::AddF(L::MulF(Keep(depth), L::SetF(255.0f)), L::SetF(0.5f))); }

    void Apply(V& low, V& high, F depth) const {
        // Each pixel's keep over its four 16-bit channel lanes, in the unpacks' pixel order.
        const V keep255 = Keep255(depth);
        const V pairs = L::Or(keep255, L::template ShiftLeft32<16>(keep255));
        low = Mix(low, L::PairLow32(pairs));
        high = Mix(high, L::PairHigh32(pairs));
    }

    // Neither product exceeds its weight's share of 255, so the sum never saturates.
    V Mix(V channels, V keep) const {
        const V full = L::Set16(255);
        const V mixed = L::AddSaturate16(MulDiv255<L>(channels, keep), MulDiv255<L>(fog, L::Sub16(full, keep)));
        return L::Or(L::AndNot(L::AlphaLanes(), mixed), L::And(L::AlphaLanes(), channels));
    }

    V fog;
    F density, end, scale;
};

// Fogs the batch's colours in whole groups of L::Pixels: the batch arrays have room, lanes
// past the count are ignored.
template <class L, D3DFOGMODE Mode>
void FogGroups(const ShadeState& shade, PixelBatch& batch) {
    using V = typename L::V;
    const FogLanes<L, Mode> fog(shade);
    for (int i = 0; i < batch.count; i += L::Pixels) {
        const V c = L::Load(batch.color + i);
        V low = L::Low8(c), high = L::High8(c);
        fog.Apply(low, high, L::LoadF(batch.depth + i));
        L::Store(batch.color + i, L::Pack16(low, high));
    }
}

// The same one pixel at a time.
template <D3DFOGMODE Mode>
void FogSingles(const ShadeState& shade, PixelBatch& batch) {
    const FogLanes<Lanes128, Mode> fog(shade);
    for (int i = 0; i < batch.count; ++i) {
        __m128i low = Lanes128::Low8(_mm_cvtsi32_si128(static_cast<int>(batch.color[i])));
        __m128i high = Lanes128::Zero();
        fog.Apply(low, high, _mm_set1_ps(batch.depth[i]));
        batch.color[i] = static_cast<std::uint32_t>(_mm_cvtsi128_si32(Lanes128::Pack16(low, high)));
    }
}

template <class L>
void FogFor(const ShadeState& shade, PixelBatch& batch) {
    if constexpr (std::is_same_v<L, OnePixel>) {
        switch (shade.fogMode) {
        case D3DFOG_EXP: FogSingles<D3DFOG_EXP>(shade, batch); break;
        case D3DFOG_EXP2: FogSingles<D3DFOG_EXP2>(shade, batch); break;
        default: FogSingles<D3DFOG_LINEAR>(shade, batch); break;
        }
    } else {
        switch (shade.fogMode) {
        case D3DFOG_EXP: FogGroups<L, D3DFOG_EXP>(shade, batch); break;
        case D3DFOG_EXP2: FogGroups<L, D3DFOG_EXP2>(shade, batch); break;
        default: FogGroups<L, D3DFOG_LINEAR>(shade, batch); break;
        }
    }
}

// ---- Texture x one colour, fogged and blended ----------------------------------------------------

// No fog at all: the stand-in for FogLanes, never applied.
struct NoFog {
    explicit NoFog(const ShadeState&) {}
};

template <class L, D3DFOGMODE Mode>
using FogOrNone = std::conditional_t<Mode == D3DFOG_NONE, NoFog, FogLanes<L, Mode>>;

// Texture x one colour, fogged, blended, L::Pixels pixels at a time; only the last group is
// masked. A row is read and written as it lies; a line's run is gathered and put back through
// the lane type's scatter. For the wide lane types, which have the masked and gathering
// operations this needs.
template <class L, D3DBLEND SourceFactor, D3DBLEND DestFactor, D3DFOGMODE Fog, bool Row>
void ShadeOneColorGroups(const ShadeState& shade, const PixelBatch& batch, const BatchTarget& target) {
    using V = typename L::V;
    const V opaque = L::Set32(0xFF000000u);
    // A broadcast colour unpacks to the same channels in low and high halves.
    const V color = L::Low8(L::Set32(batch.diffuseColor));
    const FogOrNone<L, Fog> fog(shade);
    // Copied out, like the fog's constants: the stores below could alias the originals.
    std::uint32_t* const pixels = target.pixels;
    const int* const minorOf = target.minor;
    const V minorOrigin = L::Set32(static_cast<std::uint32_t>(target.minorOrigin));
    const V minorStride = L::Set32(static_cast<std::uint32_t>(target.minorStride));
    const V majorStride = L::Set32(static_cast<std::uint32_t>(target.majorStride));
    auto group = [&](int i, int n) {
        const typename L::Mask mask = L::FirstLanes(n);
        const V texel = L::LoadLanes(batch.texel + i, mask, n);
        V offsets = L::Zero();
        V d;
        if constexpr (Row) {
            d = L::LoadLanes(pixels + i, mask, n);
        } else {
            const V minor = L::LoadLanes(minorOf + i, mask, n);
            const V column = L::Add32(L::Set32(static_cast<std::uint32_t>(i)), L::Lanes());
            offsets = L::Add32(L::Mul32(L::Sub32(minor, minorOrigin), minorStride), L::Mul32(column, majorStride));
            d = L::GatherLanes(pixels, offsets, mask);
        }
        d = L::Or(d, opaque);
        V low = MulDiv255<L>(L::Low8(texel), color);
        V high = MulDiv255<L>(L::High8(texel), color);
        if constexpr (Fog != D3DFOG_NONE) {
            fog.Apply(low, high, L::FromBits(L::LoadLanes(batch.depth + i, mask, n)));
        }
        low = BlendLanes<L, SourceFactor, DestFactor>(low, L::Low8(d));
        high = BlendLanes<L, SourceFactor, DestFactor>(high, L::High8(d));
        const V result = L::Or(L::Pack16(low, high), opaque);
        if constexpr (Row) {
            L::StoreLanes(pixels + i, mask, n, result);
        } else {
            L::ScatterLanes(pixels, offsets, mask, n, result);
        }
    };
    const int count = batch.count;
    int i = 0;
    for (; i + L::Pixels <= count; i += L::Pixels) {
        group(i, L::Pixels);
    }
    if (i < count) {
        group(i, count - i);
    }
}

template <class L, D3DFOGMODE Fog, D3DBLEND SourceFactor, D3DBLEND DestFactor>
void ShadeOneColorLanes(const ShadeState& shade, const PixelBatch& batch, const BatchTarget& target) {
    if (target.IsRow()) {
        ShadeOneColorGroups<L, SourceFactor, DestFactor, Fog, true>(shade, batch, target);
    } else {
        ShadeOneColorGroups<L, SourceFactor, DestFactor, Fog, false>(shade, batch, target);
    }
}

// The kernel for a pair of blend factors, for the pairs the effects draw with; null for the
// others, which keep the separate loops. `Kernel<S, D>::Run` is the kernel for a pair.
template <class Function, template <D3DBLEND, D3DBLEND> class Kernel>
Function FusedBlendKernel(D3DBLEND source, D3DBLEND dest) {
    if (source == D3DBLEND_SRCALPHA && dest == D3DBLEND_INVSRCALPHA) {
        return &Kernel<D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA>::Run;
    }
    if (source == D3DBLEND_ONE && dest == D3DBLEND_ONE) {
        return &Kernel<D3DBLEND_ONE, D3DBLEND_ONE>::Run;
    }
    if (source == D3DBLEND_SRCALPHA && dest == D3DBLEND_ONE) {
        return &Kernel<D3DBLEND_SRCALPHA, D3DBLEND_ONE>::Run;
    }
    return nullptr;
}

template <class L, D3DFOGMODE Fog>
struct OneColorKernel {
    template <D3DBLEND S, D3DBLEND D>
    struct For {
        static void Run(const ShadeState& shade, const PixelBatch& batch, const BatchTarget& target) {
            ShadeOneColorLanes<L, Fog, S, D>(shade, batch, target);
        }
    };
};

// The one-colour kernel of lane type L for a fog mode (D3DFOG_NONE: not fogged) and a pair of
// factors, or null.
template <class L>
OneColorShadeFunction OneColorShaderFor(D3DFOGMODE fog, D3DBLEND source, D3DBLEND dest) {
    switch (fog) {
    case D3DFOG_NONE:
        return FusedBlendKernel<OneColorShadeFunction, OneColorKernel<L, D3DFOG_NONE>::template For>(source, dest);
    case D3DFOG_EXP:
        return FusedBlendKernel<OneColorShadeFunction, OneColorKernel<L, D3DFOG_EXP>::template For>(source, dest);
    case D3DFOG_EXP2:
        return FusedBlendKernel<OneColorShadeFunction, OneColorKernel<L, D3DFOG_EXP2>::template For>(source, dest);
    default:
        return FusedBlendKernel<OneColorShadeFunction, OneColorKernel<L, D3DFOG_LINEAR>::template For>(source, dest);
    }
}

}  // namespace
}  // namespace zq::raster
