// The pixel stages. Every loop here runs over a batch with its choices already made: the sampler
// and the blend are template instances picked once per draw, the combine and fog loops pick
// their arithmetic before they start.
#include "platform/d3d8/raster/pixel_pipeline.h"

#include "platform/d3d8/raster/kernel_tier.h"
#include "platform/d3d8/raster/lane_kernels.h"
#include "platform/d3d8/raster/wide_kernels.h"

#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <utility>

namespace zq::raster {
namespace {

// ---- 8-bit channel arithmetic ------------------------------------------------------------------

inline __m128i MulDiv255(__m128i a, __m128i b) { return MulDiv255<Lanes128>(a, b); }

// Divides the product by 255 with rounding, without a division, for a and b in 0..255. Full white
// stays full: 255 * 255 + 128 = 65153, plus its high part 254 gives 65407, and the shift leaves
// 255.
inline std::uint32_t MulDiv255(std::uint32_t a, std::uint32_t b) {
    const std::uint32_t t = a * b + 128;
    return (t + (t >> 8)) >> 8;
}

inline std::uint32_t Channel(std::uint32_t color, int shift) { return (color >> shift) & 0xFFu; }

// Texture filtering weighs with 6-bit fractions, as graphics hardware commonly does; it keeps
// every product of the wide kernels within 16 bits.
constexpr int WeightBits = 6;
// Stands for a whole weight. A fraction masked from a position reaches at most 63, so the second
// texel of a pair never gets the full 64.
constexpr std::uint32_t WeightOne = 1u << WeightBits;

// Interpolates two packed colours with weight 0..64 of the second, rounded, all four channels.
inline std::uint32_t Lerp(std::uint32_t c0, std::uint32_t c1, std::uint32_t weight) {
    // Two channels share one 32-bit word, 16 bits apart. A channel's weighted sum is at most 255 *
    // 64 + 32 = 16352, so the lower channel cannot carry into the upper one. Blending 0 towards
    // 255 with weight 16 gives (4080 + 32) >> 6 = 64.
    const std::uint32_t inverse = WeightOne - weight;
    const std::uint32_t half = 0x00200020u;
    // The mask after the shift drops the upper channel's fraction bits, which have slid into the
    // gap above the lower channel.
    const std::uint32_t rb = (((c0 & 0xFF00FFu) * inverse + (c1 & 0xFF00FFu) * weight + half) >> WeightBits) &
                             0xFF00FFu;
    // Alpha and green are moved down before the multiply; left in place, alpha's product would run
    // off the top of the word.
    const std::uint32_t ag =
        ((((c0 >> 8) & 0xFF00FFu) * inverse + ((c1 >> 8) & 0xFF00FFu) * weight + half) >> WeightBits) & 0xFF00FFu;
    return rb | (ag << 8);
}

// ---- Texture addressing and sampling -----------------------------------------------------------

inline int WrapIndex(int i, int size) {
    // For a power of two the mask wraps negative indices as well, by two's complement: -1 & 7 is
    // 7.
    if ((size & (size - 1)) == 0) {
        return i & (size - 1);
    }
    // Coordinates seldom stray more than one repeat: spare the division there.
    if (static_cast<unsigned>(i) < static_cast<unsigned>(size)) {
        return i;
    }
    // One repeat to the left: with size 6, index -2 becomes 4. The mirrored case below, one repeat
    // to the right, takes 7 to 1.
    if (i < 0 && i >= -size) {
        return i + size;
    }
    if (i >= size && i - size < size) {
        return i - size;
    }
    // The remainder takes the sign of the dividend, so a negative one is lifted by one size: -13 %
    // 6 is -1, which becomes 5.
    const int m = i % size;
    return m < 0 ? m + size : m;
}

// Texel index for coordinate index i along an axis of `size` texels; -1 selects the border.
template <D3DTEXTUREADDRESS Mode>
inline int Resolve(int i, int size) {
    if constexpr (Mode == D3DTADDRESS_CLAMP) {
        return i < 0 ? 0 : (i >= size ? size - 1 : i);
    } else if constexpr (Mode == D3DTADDRESS_MIRROR) {
        // The pattern repeats every two sizes, its second half running backwards, and the edge
        // texel shows twice. With size 4, index 4 gives 7 - 4 = 3 and index -1 wraps to 7, which
        // gives 0.
        const int m = WrapIndex(i, 2 * size);
        return m < size ? m : 2 * size - 1 - m;
    } else if constexpr (Mode == D3DTADDRESS_MIRRORONCE) {
        // Reflects once about zero, so -1 maps to 0 and -2 to 1, and then holds the last texel:
        // with size 4, index -6 becomes 5 and ends at 3.
        const int a = i < 0 ? -i - 1 : i;
        return a >= size ? size - 1 : a;
    } else if constexpr (Mode == D3DTADDRESS_BORDER) {
        return (i < 0 || i >= size) ? -1 : i;
    } else {
        return WrapIndex(i, size);
    }
}

// Bounds the position while it is still a float, before it is scaled by 64 and turned into an int.
inline float Pin(float texelCoordinate) { return std::clamp(texelCoordinate, -TexelPin, TexelPin); }

// A negative index on either axis selects the border colour. Resolve gives -1 in border mode and
// an index within the level in the other modes. Rows lie one after another, exactly `width` texels
// apart.
inline std::uint32_t Fetch(const SampledLevel& level, int x, int y, D3DCOLOR border) {
    if (x < 0 || y < 0) {
        return border;
    }
    return level.texels[static_cast<std::size_t>(y) * level.width + static_cast<std::size_t>(x)];
}

// A level's size as the samplers use it.
struct Extent {
    // Holds each side both as int, for addressing, and as float, for scaling coordinates, so that
    // the sampling loops convert once per call and not once per pixel.
    explicit Extent(const SampledLevel& level)
        : width(static_cast<int>(level.width)), height(static_cast<int>(level.height)),
          fw(static_cast<float>(level.width)), fh(static_cast<float>(level.height)) {}
    int width, height;
    float fw, fh;
};

// Point sampling at a position in 1/64 texel.
template <D3DTEXTUREADDRESS U, D3DTEXTUREADDRESS V>
inline std::uint32_t PointAt(const SampledLevel& level, const Extent& size, int fx, int fy, D3DCOLOR border) {
    // The arithmetic shift rounds down, also below zero: position -1 lies in texel -1, not in
    // texel 0, and the address mode then decides what that means.
    const int x = Resolve<U>(fx >> WeightBits, size.width);
    const int y = Resolve<V>(fy >> WeightBits, size.height);
    return Fetch(level, x, y, border);
}

// Bilinear at a position in 1/64 texel, texel centres at half-texel positions: the position
// splits into texel and weight.
template <D3DTEXTUREADDRESS U, D3DTEXTUREADDRESS V>
inline std::uint32_t LinearAt(const SampledLevel& level, const Extent& size, int fx, int fy, D3DCOLOR border) {
    // Shift and mask agree for negative positions too. Position 100 is texel 1 with weight 36;
    // position -10 is texel -1 with weight 54, since -64 + 54 = -10.
    const int ix = fx >> WeightBits;
    const int iy = fy >> WeightBits;
    const auto wx = static_cast<std::uint32_t>(fx) & (WeightOne - 1);
    const auto wy = static_cast<std::uint32_t>(fy) & (WeightOne - 1);
    // The neighbour is stepped to first and resolved afterwards, so each of the two indices goes
    // through the address mode on its own. With wrapping, the right neighbour of the last column
    // is column 0.
    const int x0 = Resolve<U>(ix, size.width);
    const int x1 = Resolve<U>(ix + 1, size.width);
    const int y0 = Resolve<V>(iy, size.height);
    const int y1 = Resolve<V>(iy + 1, size.height);
    // Rows are blended first and rounded, then the column. SampleLinearLanes rounds at the same
    // two points, so keep both in step when changing either.
    const std::uint32_t top = Lerp(Fetch(level, x0, y0, border), Fetch(level, x1, y0, border), wx);
    const std::uint32_t bottom = Lerp(Fetch(level, x0, y1, border), Fetch(level, x1, y1, border), wx);
    return Lerp(top, bottom, wy);
}

// Positions from texture coordinates: floored for point sampling; for bilinear, half a texel
// back and rounded to the nearest 1/64 texel.
inline int PointPosition(float coordinate, float size) {
    // A coordinate of 0.5 on 8 texels gives 4.0 * 64 = 256, which PointAt reads as texel 4.
    return FloorToInt(Pin(coordinate * size) * static_cast<float>(WeightOne));
}
inline int LinearPosition(float coordinate, float size) {
    // A coordinate of 0.5 on 8 texels gives 3.5 * 64 = 224, which LinearAt reads as texel 3 with
    // weight 32: an even mix of texels 3 and 4. The final 0.5 rounds to the nearest step, since
    // the conversion floors.
    return FloorToInt(Pin(coordinate * size - 0.5f) * static_cast<float>(WeightOne) + 0.5f);
}

// The filter is settled at compile time here, so the loops below carry no test for it.
template <bool Linear, D3DTEXTUREADDRESS U, D3DTEXTUREADDRESS V>
inline std::uint32_t SampleAt(const SampledLevel& level, const Extent& size, int fx, int fy, D3DCOLOR border) {
    if constexpr (Linear) {
        return LinearAt<U, V>(level, size, fx, fy, border);
    } else {
        return PointAt<U, V>(level, size, fx, fy, border);
    }
}

// Must be given the same `Linear` as the SampleAt that consumes the result, because the half texel
// is taken off here and not there.
template <bool Linear>
inline int Position(float coordinate, float size) {
    return Linear ? LinearPosition(coordinate, size) : PointPosition(coordinate, size);
}

// One pixel at a time from texture coordinates.
template <bool Linear, D3DTEXTUREADDRESS U, D3DTEXTUREADDRESS V>
void SampleCoordinates(const SampledLevel& level, const float* u, const float* v, int count, D3DCOLOR border,
                       std::uint32_t* out) {
    const Extent size(level);
    for (int i = 0; i < count; ++i) {
        out[i] = SampleAt<Linear, U, V>(level, size, Position<Linear>(u[i], size.fw), Position<Linear>(v[i], size.fh),
                                        border);
    }
}

// One pixel at a time at positions.
template <bool Linear, D3DTEXTUREADDRESS U, D3DTEXTUREADDRESS V>
void SamplePositions(const SampledLevel& level, const int* fx, const int* fy, int count, D3DCOLOR border,
                     std::uint32_t* out) {
    // The positions arrive finished. For the linear filter they must already include the half
    // texel back, as CoordinatePositions produces them when `linear` is set.
    const Extent size(level);
    for (int i = 0; i < count; ++i) {
        out[i] = SampleAt<Linear, U, V>(level, size, fx[i], fy[i], border);
    }
}

// ---- Bilinear sampling in 128-bit lanes ----------------------------------------------------------

// Floors four floats to ints without SSE4's rounding instruction.
inline __m128i FloorToInts(__m128 value) {
    // Truncation rounds negative fractions up. The comparison yields -1 in lanes where that
    // happened, and adding it steps them down: -2.5 truncates to -2 and becomes -3.
    const __m128i truncated = _mm_cvttps_epi32(value);
    return _mm_add_epi32(truncated, _mm_castps_si128(_mm_cmpgt_ps(_mm_cvtepi32_ps(truncated), value)));
}

// An axis as the 128-bit sampler addresses it. Wrapping keeps the low bits of a power-of-two
// size; any other size is put back by one repeat, and a lane still outside sends its group the
// portable way.
struct LaneAxis {
    explicit LaneAxis(UINT n)
        : size(_mm_set1_epi32(static_cast<int>(n))), last(_mm_set1_epi32(static_cast<int>(n - 1))),
          powerOfTwo((n & (n - 1)) == 0) {}
    // `last` has two uses: it is the highest valid index, and for a power-of-two size it is also
    // the mask that wraps.
    __m128i size, last;
    bool powerOfTwo;
};

// Marks in `outside` the lanes it could not address.
template <D3DTEXTUREADDRESS Mode>
inline __m128i AddressLanes(__m128i i, const LaneAxis& axis, __m128i& outside) {
    // Clamp has its own branch and every other mode would be treated as wrap, so this must be
    // instantiated for those two modes alone, as LaneSampler does.
    const __m128i zero = _mm_setzero_si128();
    if constexpr (Mode == D3DTADDRESS_CLAMP) {
        // SSE2 has no 32-bit min or max, so both limits are applied with comparison masks:
        // negative lanes become 0, then lanes above `last` take `last`. Clamping can address any
        // index and leaves `outside` alone.
        const __m128i positive = _mm_and_si128(i, _mm_cmpgt_epi32(i, _mm_set1_epi32(-1)));
        const __m128i above = _mm_cmpgt_epi32(positive, axis.last);
        return _mm_or_si128(_mm_and_si128(above, axis.last), _mm_andnot_si128(above, positive));
    } else {
        if (axis.powerOfTwo) {
            // The mask reaches any distance in either direction, so no lane is marked here.
            return _mm_and_si128(i, axis.last);
        }
        // Adds one size to negative lanes, then takes one size off lanes at or above it. With size
        // 6, -2 becomes 4 and 7 becomes 1, while -8 only gets to -2 and is marked as outside.
        __m128i r = _mm_add_epi32(i, _mm_and_si128(_mm_cmpgt_epi32(zero, i), axis.size));
        r = _mm_sub_epi32(r, _mm_andnot_si128(_mm_cmpgt_epi32(axis.size, r), axis.size));
        // Marks are added to those of earlier calls, so one mask can gather the results of several
        // axes and neighbours.
        outside = _mm_or_si128(outside, _mm_or_si128(_mm_cmpgt_epi32(zero, r), _mm_cmpgt_epi32(r, axis.last)));
        return r;
    }
}

// Two pixels' horizontal pairs, `pair` = (left, right) of pixel A then of pixel B, weighed by
// (64 - w, w) per pixel: the portable Lerp, lane by lane, leaving A's and B's channels in 16 bits.
inline __m128i WeighTwoPairs(__m128i pair, __m128i weightA, __m128i weightB) {
    const __m128i zero = _mm_setzero_si128();
    // After widening, the left texel's four channels fill the low half and the right texel's the
    // high half, lined up with (64 - w) and w. Adding the register to itself shifted by 8 bytes
    // sums the two halves.
    const __m128i a = _mm_mullo_epi16(_mm_unpacklo_epi8(pair, zero), weightA);
    const __m128i b = _mm_mullo_epi16(_mm_unpackhi_epi8(pair, zero), weightB);
    const __m128i sums = _mm_unpacklo_epi64(_mm_add_epi16(a, _mm_srli_si128(a, 8)),
                                            _mm_add_epi16(b, _mm_srli_si128(b, 8)));
    // The largest sum is 255 * 64 + 32 = 16352, so neither the low 16-bit multiply nor the
    // additions lose a bit.
    return _mm_srli_epi16(_mm_add_epi16(sums, _mm_set1_epi16(WeightOne / 2)), WeightBits);
}

// (64 - w, w) for pixel `Lane` of four weights, as four 16-bit copies of each.
template <int Lane>
inline __m128i PairWeights(__m128i weights16) {
    // 0x55 repeats a two-bit lane number four times: lane 2 gives 0xAA, which copies weight 2 into
    // all four low words. The shuffle reads the low half only, so the four weights have to lie
    // there.
    const __m128i w = _mm_shufflelo_epi16(weights16, Lane * 0x55);
    return _mm_unpacklo_epi64(_mm_sub_epi16(_mm_set1_epi16(WeightOne), w), w);
}

// Bilinear with wrap or clamp: four pixels at a time, each horizontal pair one 64-bit load;
// groups with a pair across the edge, or a lane more than a repeat outside, go the portable way.
// Rows start at row x width, one 16-bit multiply-add (sides below 2^15).
template <D3DTEXTUREADDRESS U, D3DTEXTUREADDRESS V>
void SampleLinearLanes(const SampledLevel& level, const float* u, const float* v, int count, D3DCOLOR border,
                       std::uint32_t* out) {
    const std::uint32_t* texels = level.texels.data();
    const __m128 fw = _mm_set1_ps(static_cast<float>(level.width));
    const __m128 fh = _mm_set1_ps(static_cast<float>(level.height));
    const LaneAxis axisU(level.width), axisV(level.height);
    const __m128i width = _mm_set1_epi32(static_cast<int>(level.width));
    const __m128i one = _mm_set1_epi32(1);
    const __m128i fraction = _mm_set1_epi32(WeightOne - 1);
    // Follows LinearPosition step by step: half a texel back, pin, scale by 64, round. Groups that
    // fall back to SampleCoordinates use that function, so a difference here would show as seams
    // between groups.
    auto fixed = [](const float* p, __m128 size) {
        __m128 t = _mm_sub_ps(_mm_mul_ps(_mm_loadu_ps(p), size), _mm_set1_ps(0.5f));
        t = _mm_min_ps(_mm_max_ps(t, _mm_set1_ps(-TexelPin)), _mm_set1_ps(TexelPin));
        return FloorToInts(_mm_add_ps(_mm_mul_ps(t, _mm_set1_ps(static_cast<float>(WeightOne))), _mm_set1_ps(0.5f)));
    };
    for (int i = 0; i < count; i += 4) {
        // The arrays hold whole groups of four; lanes past `count` compute harmless values.
        const __m128i fx = fixed(u + i, fw);
        const __m128i fy = fixed(v + i, fh);
        const __m128i ix = _mm_srai_epi32(fx, WeightBits);
        const __m128i iy = _mm_srai_epi32(fy, WeightBits);
        // Collects the marks of all four address calls below; it has to start empty for each
        // group.
        __m128i outside = _mm_setzero_si128();
        const __m128i x0 = AddressLanes<U>(ix, axisU, outside);
        const __m128i x1 = AddressLanes<U>(_mm_add_epi32(ix, one), axisU, outside);
        const __m128i row0 = AddressLanes<V>(iy, axisV, outside);
        const __m128i row1 = AddressLanes<V>(_mm_add_epi32(iy, one), axisV, outside);
        // A pair can be loaded at once only if its texels are neighbours in memory. At a wrapped
        // edge x1 is 0 and at a clamped one x1 equals x0, so both fail the test. The two rows are
        // loaded separately and need not be adjacent.
        const __m128i paired = _mm_andnot_si128(outside, _mm_cmpeq_epi32(x1, _mm_add_epi32(x0, one)));
        // The mask has one bit per byte, so 0xFFFF means that all four lanes qualify. A single
        // failing lane sends the whole group the portable way, even if it lies past `count`.
        if (_mm_movemask_epi8(paired) != 0xFFFF) {
            SampleCoordinates<true, U, V>(level, u + i, v + i, std::min(4, count - i), border, out + i);
            continue;
        }
        alignas(16) int top[4], bottom[4];
        // SSE2 has no 32-bit low multiply. Rows are never negative after addressing and sides stay
        // below 2^15, so the upper 16 bits of each lane are zero and the multiply-add yields the
        // plain product. Row 3 of a level 256 wide, column 5, gives 773.
        _mm_store_si128(reinterpret_cast<__m128i*>(top), _mm_add_epi32(_mm_madd_epi16(row0, width), x0));
        _mm_store_si128(reinterpret_cast<__m128i*>(bottom), _mm_add_epi32(_mm_madd_epi16(row1, width), x0));
        // Each load reads the texel at the index and the one after it. The pairing test has
        // already shown that the second lies in the same row.
        auto pairs = [texels](int a, int b) {
            return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(texels + a)),
                                      _mm_loadl_epi64(reinterpret_cast<const __m128i*>(texels + b)));
        };
        // Packing leaves the four weights in the low half, where PairWeights looks for them; the
        // upper half is just a copy.
        const __m128i wx16 = _mm_packs_epi32(_mm_and_si128(fx, fraction), _mm_and_si128(fx, fraction));
        const __m128i w0 = PairWeights<0>(wx16), w1 = PairWeights<1>(wx16);
        const __m128i w2 = PairWeights<2>(wx16), w3 = PairWeights<3>(wx16);
        // Both rows use the same horizontal weights, as in LinearAt, where `wx` serves top and
        // bottom alike.
        const __m128i top01 = WeighTwoPairs(pairs(top[0], top[1]), w0, w1);
        const __m128i top23 = WeighTwoPairs(pairs(top[2], top[3]), w2, w3);
        const __m128i bottom01 = WeighTwoPairs(pairs(bottom[0], bottom[1]), w0, w1);
        const __m128i bottom23 = WeighTwoPairs(pairs(bottom[2], bottom[3]), w2, w3);
        // Each pixel's vertical weight over its four channels: pixels 0, 1 and 2, 3.
        const __m128i wy16 = _mm_packs_epi32(_mm_and_si128(fy, fraction), _mm_and_si128(fy, fraction));
        // Doubling twice spreads each weight over four words: w0 w0 w1 w1 and so on first, then
        // four copies of w0 followed by four of w1.
        const __m128i wyPairs = _mm_unpacklo_epi16(wy16, wy16);
        const __m128i wy01 = _mm_unpacklo_epi32(wyPairs, wyPairs);
        const __m128i wy23 = _mm_unpackhi_epi32(wyPairs, wyPairs);
        auto down = [](__m128i upper, __m128i lower, __m128i w) {
            const __m128i inverse = _mm_sub_epi16(_mm_set1_epi16(WeightOne), w);
            const __m128i sum = _mm_add_epi16(_mm_mullo_epi16(upper, inverse), _mm_mullo_epi16(lower, w));
            return _mm_srli_epi16(_mm_add_epi16(sum, _mm_set1_epi16(WeightOne / 2)), WeightBits);
        };
        // The blended values are within 0..255 already, so the saturating pack merely narrows them
        // and puts pixels 0 to 3 in order.
        const __m128i result = _mm_packus_epi16(down(top01, bottom01, wy01), down(top23, bottom23, wy23));
        if (i + 4 <= count) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), result);
        } else {
            // The last group may be partial: its result goes through a local array so that nothing
            // is written to `out` beyond `count`.
            alignas(16) std::uint32_t last[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(last), result);
            for (int k = 0; i + k < count; ++k) {
                out[i + k] = last[k];
            }
        }
    }
}

// The order of this list fixes the layout of the sampler tables. ModeIndex and MakeSamplers both
// work from it, so entries may be reordered freely, but ModeCount has to follow when one is added.
constexpr D3DTEXTUREADDRESS Modes[] = {D3DTADDRESS_WRAP, D3DTADDRESS_MIRROR, D3DTADDRESS_CLAMP, D3DTADDRESS_BORDER,
                                       D3DTADDRESS_MIRRORONCE};
constexpr int ModeCount = 5;

int ModeIndex(D3DTEXTUREADDRESS mode) {
    for (int i = 0; i < ModeCount; ++i) {
        if (Modes[i] == mode) {
            return i;
        }
    }
    return 0;  // unknown modes wrap, as the default does
}

// Expands to one function pointer per pair of modes, U varying slowest. Entry 7 is 7 / 5 = 1 and 7
// % 5 = 2, mirror in U and clamp in V, which is the number ModePairIndex computes for that pair.
template <bool Linear, bool AtPositions, std::size_t... I>
constexpr auto MakeSamplers(std::index_sequence<I...>) {
    if constexpr (AtPositions) {
        return std::array<PositionSampleFunction, ModeCount * ModeCount>{
            &SamplePositions<Linear, Modes[I / ModeCount], Modes[I % ModeCount]>...};
    } else {
        return std::array<SampleFunction, ModeCount * ModeCount>{
            &SampleCoordinates<Linear, Modes[I / ModeCount], Modes[I % ModeCount]>...};
    }
}

constexpr auto ModePairs = std::make_index_sequence<ModeCount * ModeCount>{};
constexpr auto PointSamplers = MakeSamplers<false, false>(ModePairs);
constexpr auto LinearSamplers = MakeSamplers<true, false>(ModePairs);
constexpr auto PointPositionSamplers = MakeSamplers<false, true>(ModePairs);
constexpr auto LinearPositionSamplers = MakeSamplers<true, true>(ModePairs);

// Must mirror the split by division and remainder in MakeSamplers. Unknown modes map to 0, so the
// result stays within the table.
std::size_t ModePairIndex(D3DTEXTUREADDRESS u, D3DTEXTUREADDRESS v) {
    return static_cast<std::size_t>(ModeIndex(u) * ModeCount + ModeIndex(v));
}

// Covers every filter and mode pair, so the result is never null; MakeShadeState relies on this
// for its starting values.
SampleFunction SamplerFor(D3DTEXTUREFILTERTYPE filter, D3DTEXTUREADDRESS u, D3DTEXTUREADDRESS v) {
    const std::size_t index = ModePairIndex(u, v);
    return IsLinearFilter(filter) ? LinearSamplers[index] : PointSamplers[index];
}

// ---- Texture stage 0 ---------------------------------------------------------------------------

void Fill(std::uint32_t* out, int count, std::uint32_t value) { FillPixels(out, count, value); }

// Resolves one stage argument to a row of packed colours, applying its modifiers.
const std::uint32_t* StageArgument(DWORD argument, const ShadeState& shade, const PixelBatch& batch,
                                   std::uint32_t* scratch) {
    const std::uint32_t* source = batch.diffuse;  // diffuse, and current (stage 0 starts from diffuse)
    // The result may point at one of the batch's own rows or at `scratch`. The caller must
    // therefore treat it as read-only and keep `scratch` untouched for as long as it is in use.
    switch (argument & D3DTA_SELECTMASK) {
    case D3DTA_TEXTURE: source = batch.texel; break;
    case D3DTA_TFACTOR:
        Fill(scratch, batch.count, shade.textureFactor);
        source = scratch;
        break;
    // These two sources read as zero in all four channels, alpha included.
    case D3DTA_SPECULAR:
    case D3DTA_TEMP:
        Fill(scratch, batch.count, 0);
        source = scratch;
        break;
    default: break;
    }
    // Without a modifier the source row is handed back directly and no pixel is copied.
    if ((argument & (D3DTA_COMPLEMENT | D3DTA_ALPHAREPLICATE)) == 0) {
        return source;
    }
    // For a constant source this loop rewrites `scratch` in place, which works because each pixel
    // is read before it is stored.
    for (int i = 0; i < batch.count; ++i) {
        std::uint32_t c = source[i];
        if (argument & D3DTA_ALPHAREPLICATE) {
            // Copies alpha into all four bytes: 0x40 becomes 0x40404040, and with the complement
            // as well 0xBFBFBFBF.
            c = (c >> 24) * 0x01010101u;
        }
        if (argument & D3DTA_COMPLEMENT) {
            c = ~c;
        }
        scratch[i] = c;
    }
    return scratch;
}

// The scaling by 2 or 4 comes after the rounded division and is then capped. For 200 * 200 the
// division gives 157; with a shift of 1 that is 314, stored as 255.
void ModulateSingles(const std::uint32_t* a, const std::uint32_t* b, std::uint32_t* out, int count, int shift) {
    for (int i = 0; i < count; ++i) {
        std::uint32_t result = 0;
        for (int s = 0; s < 32; s += 8) {
            const std::uint32_t c = MulDiv255(Channel(a[i], s), Channel(b[i], s)) << shift;
            result |= std::min(c, 255u) << s;
        }
        out[i] = result;
    }
}

// Gives the same results as ModulateSingles, four pixels per step. The cap comes from the unsigned
// saturating pack, which reads its input as signed; with shifts up to 2 the largest value is 255 *
// 4 = 1020, well inside that range.
void ModulateLanes(const std::uint32_t* a, const std::uint32_t* b, std::uint32_t* out, int count, int shift) {
    const __m128i zero = _mm_setzero_si128();
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
        const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        __m128i lo = MulDiv255(_mm_unpacklo_epi8(va, zero), _mm_unpacklo_epi8(vb, zero));
        __m128i hi = MulDiv255(_mm_unpackhi_epi8(va, zero), _mm_unpackhi_epi8(vb, zero));
        if (shift > 0) {
            lo = _mm_sll_epi16(lo, _mm_cvtsi32_si128(shift));
            hi = _mm_sll_epi16(hi, _mm_cvtsi32_si128(shift));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(lo, hi));
    }
    // The remaining zero to three pixels take the scalar loop, so `count` need not be a multiple
    // of four.
    ModulateSingles(a + i, b + i, out + i, count - i, shift);
}

// Runs `op` on each channel of each pixel, alpha included. `op` may return values outside 0..255,
// since they are clamped here, and it gets the pixel index so that blends can look up their
// weight.
template <class PerChannel>
void ChannelRows(const std::uint32_t* a, const std::uint32_t* b, std::uint32_t* out, int count, PerChannel op) {
    for (int i = 0; i < count; ++i) {
        std::uint32_t result = 0;
        for (int s = 0; s < 32; s += 8) {
            const int c = op(static_cast<int>(Channel(a[i], s)), static_cast<int>(Channel(b[i], s)), i);
            result |= static_cast<std::uint32_t>(std::clamp(c, 0, 255)) << s;
        }
        out[i] = result;
    }
}

// One operation over whole rows; for the blend operations `weights` holds the alpha source.
void ApplyOperation(const TierKernels& kernels, D3DTEXTUREOP op, const std::uint32_t* a, const std::uint32_t* b,
                    const std::uint32_t* weights, std::uint32_t* out, int count) {
    switch (op) {
    case D3DTOP_SELECTARG2: std::memmove(out, b, sizeof(std::uint32_t) * static_cast<std::size_t>(count)); return;
    case D3DTOP_MODULATE: kernels.modulate(a, b, out, count, 0); return;
    case D3DTOP_MODULATE2X: kernels.modulate(a, b, out, count, 1); return;
    case D3DTOP_MODULATE4X: kernels.modulate(a, b, out, count, 2); return;
    case D3DTOP_ADD: {
        // The saturating byte addition equals the clamped sum. In the portable tier the loop ends
        // at once with i at 0, and ChannelRows does the entire row; otherwise it does the
        // remainder.
        int i = 0;
        for (; kernels.tier != KernelTier::Portable && i + 4 <= count; i += 4) {
            const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
            const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_adds_epu8(va, vb));
        }
        ChannelRows(a + i, b + i, out + i, count - i, [](int x, int y, int) { return x + y; });
        return;
    }
    // 128 acts as zero here: 200 and 100 give 172. The doubled form below gives 344 for the same
    // pair, clamped to 255.
    case D3DTOP_ADDSIGNED: ChannelRows(a, b, out, count, [](int x, int y, int) { return x + y - 128; }); return;
    case D3DTOP_ADDSIGNED2X: ChannelRows(a, b, out, count, [](int x, int y, int) { return 2 * (x + y - 128); }); return;
    case D3DTOP_SUBTRACT: ChannelRows(a, b, out, count, [](int x, int y, int) { return x - y; }); return;
    case D3DTOP_ADDSMOOTH:
        ChannelRows(a, b, out, count, [](int x, int y, int) {
            // The sum less the product approaches white without clipping: 128 and 128 give 256 -
            // 64 = 192.
            return x + y - static_cast<int>(MulDiv255(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)));
        });
        return;
    case D3DTOP_BLENDDIFFUSEALPHA:
    case D3DTOP_BLENDTEXTUREALPHA:
    case D3DTOP_BLENDFACTORALPHA:
    case D3DTOP_BLENDCURRENTALPHA:
        // Argument 1 is weighted by alpha and argument 2 by the rest. With values 200 and 100 and
        // alpha 64, the rounded parts are 50 and 75, so the result is 125.
        ChannelRows(a, b, out, count, [weights](int x, int y, int i) {
            const auto alpha = weights[i] >> 24;
            return static_cast<int>(MulDiv255(static_cast<std::uint32_t>(x), alpha) +
                                    MulDiv255(static_cast<std::uint32_t>(y), 255 - alpha));
        });
        return;
    case D3DTOP_BLENDTEXTUREALPHAPM:
        // Argument 1 is taken as already multiplied by its alpha, so only argument 2 is scaled;
        // the clamp in ChannelRows catches sums above 255.
        ChannelRows(a, b, out, count, [weights](int x, int y, int i) {
            return x + static_cast<int>(MulDiv255(static_cast<std::uint32_t>(y), 255 - (weights[i] >> 24)));
        });
        return;
    default:  // SELECTARG1 and the operations this device does not offer
        std::memmove(out, a, sizeof(std::uint32_t) * static_cast<std::size_t>(count));
        return;
    }
}

const std::uint32_t* BlendWeights(D3DTEXTUREOP op, const ShadeState& shade, const PixelBatch& batch,
                                  std::uint32_t* scratch) {
    // The default serves the diffuse and the current alpha, which are the same in stage 0.
    // Operations that do not blend get the row too and ignore it.
    switch (op) {
    case D3DTOP_BLENDTEXTUREALPHA:
    case D3DTOP_BLENDTEXTUREALPHAPM: return batch.texel;
    case D3DTOP_BLENDFACTORALPHA: Fill(scratch, batch.count, shade.textureFactor); return scratch;
    default: return batch.diffuse;
    }
}

// Stage 0's current colour is the diffuse one: the same argument either way.
DWORD StageZeroArgument(DWORD argument) {
    if ((argument & D3DTA_SELECTMASK) != D3DTA_CURRENT) {
        return argument;
    }
    // Swaps only the selector and keeps the modifier bits, so a complemented current still differs
    // from a plain diffuse.
    return (argument & ~static_cast<DWORD>(D3DTA_SELECTMASK)) | D3DTA_DIFFUSE;
}

// True when the alpha channel comes out of the colour's operation anyway.
bool AlphaFollowsColor(const TextureStage& stage) {
    // ApplyOperation treats all four channels alike, so equal operations and arguments give equal
    // alpha. Both arguments are compared even if the operation uses one; the cost is at most a
    // second pass that yields the same alpha.
    return stage.alphaOp == stage.colorOp && StageZeroArgument(stage.alphaArg1) == StageZeroArgument(stage.colorArg1) &&
           StageZeroArgument(stage.alphaArg2) == StageZeroArgument(stage.colorArg2);
}

void CombineStage(const ShadeState& shade, PixelBatch& batch) {
    const int count = batch.count;
    const TextureStage& stage = shade.stage;
    // A disabled colour operation switches off the whole stage: diffuse passes through and the
    // alpha operation is not consulted.
    if (stage.colorOp == D3DTOP_DISABLE) {
        std::memcpy(batch.color, batch.diffuse, sizeof(std::uint32_t) * static_cast<std::size_t>(count));
        return;
    }
    // These rows hold one batch, so `count` must not exceed BatchPixels.
    alignas(16) std::uint32_t arg1[BatchPixels], arg2[BatchPixels], weights[BatchPixels];
    const std::uint32_t* a = StageArgument(stage.colorArg1, shade, batch, arg1);
    const std::uint32_t* b = StageArgument(stage.colorArg2, shade, batch, arg2);
    const bool sameForAlpha = AlphaFollowsColor(stage);
    ApplyOperation(KernelsOf(shade), stage.colorOp, a, b, BlendWeights(stage.colorOp, shade, batch, weights),
                   batch.color, count);
    if (sameForAlpha) {
        return;
    }
    // Alpha is computed as a full row of packed colours in the batch's scratch row, and the loop
    // at the end takes the top byte from it. The local argument rows can be reused because the
    // colour pass is finished with them.
    std::uint32_t* alpha = batch.scratch;
    if (stage.alphaOp == D3DTOP_DISABLE) {
        std::memcpy(alpha, batch.diffuse, sizeof(std::uint32_t) * static_cast<std::size_t>(count));
    } else {
        a = StageArgument(stage.alphaArg1, shade, batch, arg1);
        b = StageArgument(stage.alphaArg2, shade, batch, arg2);
        ApplyOperation(KernelsOf(shade), stage.alphaOp, a, b, BlendWeights(stage.alphaOp, shade, batch, weights), alpha,
                       count);
    }
    for (int i = 0; i < count; ++i) {
        batch.color[i] = (batch.color[i] & 0x00FFFFFFu) | (alpha[i] & 0xFF000000u);
    }
}

// ---- Alpha test --------------------------------------------------------------------------------

void AlphaTestStage(const ShadeState& shade, PixelBatch& batch) {
    // Leaves the colours alone and just records a verdict per pixel; ShadePixels applies it after
    // blending. A function not listed below, such as D3DCMP_ALWAYS, lets the pixel pass.
    const std::uint32_t ref = shade.alphaRef;
    for (int i = 0; i < batch.count; ++i) {
        const std::uint32_t a = batch.color[i] >> 24;
        bool pass = true;
        switch (shade.alphaFunc) {
        case D3DCMP_NEVER: pass = false; break;
        case D3DCMP_LESS: pass = a < ref; break;
        case D3DCMP_EQUAL: pass = a == ref; break;
        case D3DCMP_LESSEQUAL: pass = a <= ref; break;
        case D3DCMP_GREATER: pass = a > ref; break;
        case D3DCMP_NOTEQUAL: pass = a != ref; break;
        case D3DCMP_GREATEREQUAL: pass = a >= ref; break;
        default: break;
        }
        batch.keep[i] = pass ? 1 : 0;
    }
}

// ---- Blending ----------------------------------------------------------------------------------

void CopyRow(const std::uint32_t* source, std::uint32_t* dest, int count) {
    // Unblended pixels are stored with full alpha, whatever alpha the combine stage produced.
    for (int i = 0; i < count; ++i) {
        dest[i] = source[i] | 0xFF000000u;
    }
}

// With no texture bound, an operation that would read the texture passes the current colour
// (or alpha) on unchanged, as untextured drawing with the default stage expects: the diffuse
// alpha, not an opaque one, reaches the blend. MODULATE by opaque white already does that.
void PassCurrentWithoutTexture(TextureStage& stage) {
    // Looks at the arguments the operation really uses: SELECTARG1 with a texture as its second
    // argument does not count as a read. The two texture-alpha blends count whatever their
    // arguments are.
    auto reads = [](D3DTEXTUREOP op, DWORD arg1, DWORD arg2) {
        const auto texture = [](DWORD arg) { return (arg & D3DTA_SELECTMASK) == D3DTA_TEXTURE; };
        const bool usesArg2 = op != D3DTOP_SELECTARG1;
        const bool usesArg1 = op != D3DTOP_SELECTARG2;
        return op != D3DTOP_DISABLE && op != D3DTOP_MODULATE &&
               ((usesArg1 && texture(arg1)) || (usesArg2 && texture(arg2)) || op == D3DTOP_BLENDTEXTUREALPHA ||
                op == D3DTOP_BLENDTEXTUREALPHAPM);
    };
    // Colour and alpha are judged separately, so one may be replaced while the other keeps its
    // operation.
    if (reads(stage.colorOp, stage.colorArg1, stage.colorArg2)) {
        stage.colorOp = D3DTOP_SELECTARG1;
        stage.colorArg1 = D3DTA_CURRENT;
    }
    if (reads(stage.alphaOp, stage.alphaArg1, stage.alphaArg2)) {
        stage.alphaOp = D3DTOP_SELECTARG1;
        stage.alphaArg1 = D3DTA_CURRENT;
    }
}

}  // namespace

// Turns the pipeline state into the choices ShadePixels needs for a draw: resolved stage,
// samplers, fog, test and blend functions. A null `kernels` selects the active set. The order
// matters, since the samplers and the one-pass shortcuts are derived from the stage after its
// untextured adjustment.
ShadeState MakeShadeState(const PipelineState& state, const TierKernels* kernels) {
    ShadeState shade;
    shade.kernels = kernels != nullptr ? kernels : &ActiveKernels();
    const TierKernels& k = *shade.kernels;
    const RenderStates& rs = state.states;
    shade.stage = state.stage0;
    shade.textureFactor = rs.textureFactor;
    shade.border = state.stage0.borderColor;
    shade.texture = state.texture;
    if (shade.texture && !shade.texture->levels.empty() && !shade.texture->levels[0].texels.empty()) {
        // Only the top level is used. The pointer refers into the texture's own list of levels,
        // which must stay in place while this state is in use.
        shade.level = &shade.texture->levels[0];
    }
    auto readsTexture = [](DWORD arg) { return (arg & D3DTA_SELECTMASK) == D3DTA_TEXTURE; };
    // Has to precede everything that reads `st` below, because it can rewrite the operations and
    // arguments. It works on the copy in `shade`, not on the pipeline's stage.
    if (shade.level == nullptr) {
        PassCurrentWithoutTexture(shade.stage);
    }
    const TextureStage& st = shade.stage;
    // ShadePixels samples only if this comes out true. The texture-alpha blends are listed by name
    // because they read the texel's alpha even when neither argument selects the texture. MODULATE
    // with nothing bound still counts, and then reads white.
    if (st.colorOp != D3DTOP_DISABLE) {
        shade.usesTexture = readsTexture(st.colorArg1) || readsTexture(st.colorArg2) ||
                            (st.alphaOp != D3DTOP_DISABLE &&
                             (readsTexture(st.alphaArg1) || readsTexture(st.alphaArg2))) ||
                            st.colorOp == D3DTOP_BLENDTEXTUREALPHA || st.alphaOp == D3DTOP_BLENDTEXTUREALPHA ||
                            st.colorOp == D3DTOP_BLENDTEXTUREALPHAPM || st.alphaOp == D3DTOP_BLENDTEXTUREALPHAPM;
    }
    // The portable samplers go in first. The kernels may return null for a filter or mode they do
    // not offer, and the portable choice then stands.
    shade.magnify = SamplerFor(st.magFilter, st.addressU, st.addressV);
    shade.minify = SamplerFor(st.minFilter, st.addressU, st.addressV);
    shade.magnifyAt = PortablePositionSampler(st.magFilter, st.addressU, st.addressV);
    shade.minifyAt = PortablePositionSampler(st.minFilter, st.addressU, st.addressV);
    // The kernel samplers are considered only for levels whose sides are both below the limit;
    // larger levels keep the portable ones.
    if (shade.level != nullptr && shade.level->width < WideLevelSideLimit && shade.level->height < WideLevelSideLimit) {
        if (SampleFunction f = k.sampler(st.magFilter, st.addressU, st.addressV, true)) {
            shade.magnify = f;
        }
        if (SampleFunction f = k.sampler(st.minFilter, st.addressU, st.addressV, false)) {
            shade.minify = f;
        }
        if (PositionSampleFunction f = k.positionSampler(st.magFilter, st.addressU, st.addressV, true)) {
            shade.magnifyAt = f;
        }
        if (PositionSampleFunction f = k.positionSampler(st.minFilter, st.addressU, st.addressV, false)) {
            shade.minifyAt = f;
        }
        // There is no portable row sampler to fall back on, so whatever the kernels return is
        // stored as it is.
        shade.magnifyRow = k.rowSampler(st.magFilter, st.addressU, st.addressV, true);
        shade.minifyRow = k.rowSampler(st.minFilter, st.addressU, st.addressV, false);
    }

    shade.fog = rs.fogEnable && rs.fogTableMode != D3DFOG_NONE;
    shade.fogMode = rs.fogTableMode;
    shade.fogStart = rs.fogStart;
    shade.fogEnd = rs.fogEnd;
    shade.fogDensity = rs.fogDensity;
    shade.fogColor = rs.fogColor;
    // A perspective projection (w = eye z) fogs by eye depth; any other by device depth.
    shade.fogUsesW = state.projection._34 == 1.0f && state.projection._44 == 0.0f;

    // A comparison that passes everything is dropped here, which spares ShadePixels the verdicts
    // and the copy of the target row.
    shade.alphaTest = rs.alphaTestEnable && rs.alphaFunc != D3DCMP_ALWAYS;
    shade.alphaFunc = rs.alphaFunc;
    // The reference is compared with an 8-bit alpha, so only its low byte is kept.
    shade.alphaRef = rs.alphaRef & 0xFFu;

    shade.blend = rs.alphaBlendEnable != FALSE;
    shade.sourceBlend = rs.srcBlend;
    shade.destBlend = rs.destBlend;
    // These two source factors set both sides of the blend and override the destination factor.
    if (rs.srcBlend == D3DBLEND_BOTHSRCALPHA) {
        shade.sourceBlend = D3DBLEND_SRCALPHA;
        shade.destBlend = D3DBLEND_INVSRCALPHA;
    } else if (rs.srcBlend == D3DBLEND_BOTHINVSRCALPHA) {
        shade.sourceBlend = D3DBLEND_INVSRCALPHA;
        shade.destBlend = D3DBLEND_SRCALPHA;
    }
    shade.blendRow = k.blender(shade.sourceBlend, shade.destBlend);
    // The alpha test rules the shortcut out because the combined passes have no step for verdicts.
    // AlphaFollowsColor is required since one modulate then has to yield all four channels.
    const bool modulateThenBlend = shade.blend && !shade.alphaTest && st.colorOp == D3DTOP_MODULATE &&
                                   AlphaFollowsColor(st);
    // Nothing between the modulate and the blend: both in one pass.
    if (modulateThenBlend && !shade.fog) {
        shade.modulateBlend = k.modulateBlender(shade.sourceBlend, shade.destBlend);
    }
    // Stage 0's current colour is the diffuse one.
    auto diffuse = [](DWORD arg) { return arg == D3DTA_DIFFUSE || arg == D3DTA_CURRENT; };
    // Compares whole arguments and not just selectors, so one with a complement or alpha-replicate
    // modifier does not qualify.
    const bool textureTimesDiffuse = (st.colorArg1 == D3DTA_TEXTURE && diffuse(st.colorArg2)) ||
                                     (diffuse(st.colorArg1) && st.colorArg2 == D3DTA_TEXTURE);
    if (modulateThenBlend && textureTimesDiffuse && shade.usesTexture) {
        // Unlike modulateBlend, this shader may run with fog, so the mode goes into the choice and
        // D3DFOG_NONE stands for fog switched off.
        const D3DFOGMODE fog = shade.fog ? shade.fogMode : D3DFOG_NONE;
        shade.shadeOneColor = k.oneColorShader(fog, shade.sourceBlend, shade.destBlend);
        // The row shaders take no fog mode, so they are looked up only for draws without fog, and
        // they share the size limit of the other kernel samplers.
        if (shade.shadeOneColor != nullptr && !shade.fog && shade.level != nullptr &&
            shade.level->width < WideLevelSideLimit && shade.level->height < WideLevelSideLimit) {
            shade.magnifyShadeRow = k.rowShader(st.magFilter, st.addressU, st.addressV, true, shade.sourceBlend,
                                                shade.destBlend);
            shade.minifyShadeRow = k.rowShader(st.minFilter, st.addressU, st.addressV, false, shade.sourceBlend,
                                               shade.destBlend);
        }
    }
    return shade;
}

SampleFunction PortableSampler(D3DTEXTUREFILTERTYPE filter, D3DTEXTUREADDRESS u, D3DTEXTUREADDRESS v) {
    return SamplerFor(filter, u, v);
}

PositionSampleFunction PortablePositionSampler(D3DTEXTUREFILTERTYPE filter, D3DTEXTUREADDRESS u, D3DTEXTUREADDRESS v) {
    const std::size_t index = ModePairIndex(u, v);
    return IsLinearFilter(filter) ? LinearPositionSamplers[index] : PointPositionSamplers[index];
}

SampleFunction LaneSampler(D3DTEXTUREFILTERTYPE filter, D3DTEXTUREADDRESS u, D3DTEXTUREADDRESS v) {
    // A null result means that this sampler does not cover the case and the caller has to use
    // another: point and unfiltered sampling here, modes other than wrap and clamp below.
    if (filter == D3DTEXF_POINT || filter == D3DTEXF_NONE) {
        return nullptr;
    }
    const bool wrapU = u == D3DTADDRESS_WRAP, wrapV = v == D3DTADDRESS_WRAP;
    if (!(wrapU || u == D3DTADDRESS_CLAMP) || !(wrapV || v == D3DTADDRESS_CLAMP)) {
        return nullptr;
    }
    if (wrapU) {
        return wrapV ? &SampleLinearLanes<D3DTADDRESS_WRAP, D3DTADDRESS_WRAP>
                     : &SampleLinearLanes<D3DTADDRESS_WRAP, D3DTADDRESS_CLAMP>;
    }
    return wrapV ? &SampleLinearLanes<D3DTADDRESS_CLAMP, D3DTADDRESS_WRAP>
                 : &SampleLinearLanes<D3DTADDRESS_CLAMP, D3DTADDRESS_CLAMP>;
}

void PortableModulate(const std::uint32_t* a, const std::uint32_t* b, std::uint32_t* out, int count, int shift) {
    ModulateSingles(a, b, out, count, shift);
}

void LaneModulate(const std::uint32_t* a, const std::uint32_t* b, std::uint32_t* out, int count, int shift) {
    ModulateLanes(a, b, out, count, shift);
}

// A state whose kernels were never filled in falls back to the active set.
const TierKernels& KernelsOf(const ShadeState& shade) {
    return shade.kernels != nullptr ? *shade.kernels : ActiveKernels();
}

// `size` is the level's width for u and its height for v. `linear` must match the filter of the
// sampler that will read the positions, as the two kinds differ by half a texel.
void CoordinatePositions(const float* coordinate, int count, float size, bool linear, int* out) {
    for (int i = 0; i < count; ++i) {
        out[i] = linear ? LinearPosition(coordinate[i], size) : PointPosition(coordinate[i], size);
    }
}

// Takes one batch from texel to target: sample, combine, fog, alpha test, blend. Two shortcuts
// leave early when MakeShadeState found that several of these steps can run as one.
void ShadePixels(const ShadeState& shade, SampleFunction sampler, PixelBatch& batch, const BatchTarget& target) {
    const int count = batch.count;
    if (count <= 0) {
        return;
    }
    // A batch marked as sampled arrives with its texels filled in, and sampling again would
    // overwrite them.
    if (shade.usesTexture && !batch.sampled) {
        // Ready positions take precedence over the u and v coordinates, and with them the
        // `sampler` argument goes unused.
        if (shade.level != nullptr && batch.positionSampler != nullptr) {
            batch.positionSampler(*shade.level, batch.fx, batch.fy, count, shade.border, batch.texel);
        } else if (shade.level != nullptr && sampler != nullptr) {
            sampler(*shade.level, batch.u, batch.v, count, shade.border, batch.texel);
        } else {
            Fill(batch.texel, count, 0xFFFFFFFFu);  // nothing bound samples as opaque white
        }
    }
    // Calls the shader without testing it for null, so a batch may set `oneDiffuse` only if
    // MakeShadeState supplied shadeOneColor.
    if (batch.oneDiffuse) {
        shade.shadeOneColor(shade, batch, target);
        return;
    }
    // This pass works on consecutive pixels, so other targets take the long way below. Skipping
    // fog and alpha test loses nothing, as MakeShadeState sets the function only when both are
    // off.
    if (shade.modulateBlend != nullptr && target.IsRow()) {
        alignas(16) std::uint32_t arg1[BatchPixels], arg2[BatchPixels];
        const std::uint32_t* a = StageArgument(shade.stage.colorArg1, shade, batch, arg1);
        const std::uint32_t* b = StageArgument(shade.stage.colorArg2, shade, batch, arg2);
        shade.modulateBlend(a, b, batch.color, target.pixels, count);
        return;
    }
    CombineStage(shade, batch);
    if (shade.fog) {
        KernelsOf(shade).fog(shade, batch);
    }
    // The test reads the alpha of `batch.color`, so it must come after CombineStage has filled
    // that row.
    if (shade.alphaTest) {
        AlphaTestStage(shade, batch);
    }

    // A line's pixels are gathered into a row, blended, and put back.
    std::uint32_t* row = target.pixels;
    alignas(16) std::uint32_t gathered[BatchPixels];
    if (!target.IsRow()) {
        for (int i = 0; i < count; ++i) {
            gathered[i] = target.At(i);
        }
        row = gathered;
    }
    std::uint32_t* result = row;
    alignas(16) std::uint32_t staged[BatchPixels];
    // The blend writes every pixel of its row. With the alpha test on it works on a copy, so that
    // the target's old values survive for the pixels that failed.
    if (shade.alphaTest) {
        std::memcpy(staged, row, sizeof(std::uint32_t) * static_cast<std::size_t>(count));
        result = staged;
    }
    if (shade.blend) {
        shade.blendRow(batch.color, result, count);
    } else {
        CopyRow(batch.color, result, count);
    }
    if (shade.alphaTest) {
        // Only pixels that passed are copied back; the others keep the value they had before the
        // blend.
        for (int i = 0; i < count; ++i) {
            if (batch.keep[i]) {
                row[i] = staged[i];
            }
        }
    }
    if (!target.IsRow()) {
        // Puts back the whole gathered row. Pixels rejected by the alpha test are rewritten with
        // the value read from them earlier.
        for (int i = 0; i < count; ++i) {
            target.At(i) = gathered[i];
        }
    }
}

}  // namespace zq::raster
