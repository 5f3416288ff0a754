// The closer colour fit: endpoints that the squared error of the decoded block itself steers.
// It starts from the better of the principal-axis fit and the colours' extent, so it never
// decodes worse than the default; then alternating least-squares endpoints and nearest indices,
// then single steps of the quantised endpoints while they lower the error. Plain RGB error, in
// bytes, exactly as the decoder's integer arithmetic reproduces the block.
#include <cmath>
#include <cstdint>

#include "pixels/dxt_color_fit.h"
#include "pixels/float_lanes.h"
#include "pixels/pixel_arithmetic.h"

namespace {

std::int32_t ByteOf(std::uint32_t word, unsigned shift) { return static_cast<std::int32_t>((word >> shift) & 255u); }

std::int32_t Widen5(std::int32_t x) { return x << 3 | x >> 2; }
std::int32_t Widen6(std::int32_t x) { return x << 2 | x >> 4; }

// Quantised endpoints: red and blue 0 to 31, green 0 to 63.
struct Endpoint {
    std::int32_t r, g, b;
    std::uint32_t Word() const { return static_cast<std::uint32_t>(r << 11 | g << 5 | b); }
};

Endpoint EndpointOf(std::uint32_t word) {
    return Endpoint{static_cast<std::int32_t>(word >> 11 & 31u), static_cast<std::int32_t>(word >> 5 & 63u),
                    static_cast<std::int32_t>(word & 31u)};
}

std::int32_t Clamp(std::int32_t v, std::int32_t high) { return v < 0 ? 0 : v > high ? high : v; }

// A byte value (any float) to the nearest level.
Endpoint Quantize(const float (&rgb)[3]) {
    return Endpoint{Clamp(TruncateToInt(rgb[0] * (31.0f / 255.0f) + 0.5f), 31),
                    Clamp(TruncateToInt(rgb[1] * (63.0f / 255.0f) + 0.5f), 63),
                    Clamp(TruncateToInt(rgb[2] * (31.0f / 255.0f) + 0.5f), 31)};
}

// For one channel value, the two quantised ends whose interpolated colour comes closest:
// two thirds of the way (four-colour blocks) or half way (three-colour blocks).
struct FlatPair {
    std::uint8_t high, low;
};

struct FlatTables {
    FlatTables() {
        Fill(thirds5, 31, Widen5, true);
        Fill(thirds6, 63, Widen6, true);
        Fill(halves5, 31, Widen5, false);
        Fill(halves6, 63, Widen6, false);
    }
    template <class Widen>
    static void Fill(FlatPair (&table)[256], std::int32_t top, Widen widen, bool thirds) {
        for (std::int32_t v = 0; v < 256; ++v) {
            std::int32_t bestError = 256;
            for (std::int32_t high = 0; high <= top; ++high) {
                for (std::int32_t low = 0; low <= top; ++low) {
                    const std::int32_t a = widen(high), b = widen(low);
                    const std::int32_t made = thirds ? (2 * a + b + 1) / 3 : (a + b) / 2;
                    const std::int32_t error = made > v ? made - v : v - made;
                    if (error < bestError) {
                        bestError = error;
                        table[v] = FlatPair{static_cast<std::uint8_t>(high), static_cast<std::uint8_t>(low)};
                    }
                }
            }
        }
    }
    FlatPair thirds5[256], thirds6[256], halves5[256], halves6[256];
};

const FlatTables& Flat() {
    static const FlatTables Tables;
    return Tables;
}

// One block: its colours as floats, channel by channel, and which pixels take part.
struct Block {
    alignas(16) float r[DxtBlockPixels], g[DxtBlockPixels], b[DxtBlockPixels];
    alignas(16) float weight[DxtBlockPixels];  // 1 taking part, 0 not
    bool takesPart[DxtBlockPixels];
    unsigned count;
    float sum[3];  // of each channel over the pixels taking part
    bool fourColors;
};

// The colours a block with these words decodes to: four, or three (the fourth transparent).
struct Palette {
    alignas(16) float r[4], g[4], b[4];
    unsigned entries;
};

// The palette of one channel: the two ends (bytes) and the colours between them.
void MakeChannel(std::uint32_t c0, std::uint32_t c1, bool four, float* channel) {
    channel[0] = static_cast<float>(c0);
    channel[1] = static_cast<float>(c1);
    if (four) {
        channel[2] = static_cast<float>((2 * c0 + c1 + 1) / 3);
        channel[3] = static_cast<float>((c0 + 2 * c1 + 1) / 3);
    } else {
        channel[2] = static_cast<float>((c0 + c1) / 2);
        channel[3] = 0.0f;
    }
}

std::uint32_t WidenedChannel(Endpoint e, int channel) {
    return static_cast<std::uint32_t>(channel == 0 ? Widen5(e.r) : channel == 1 ? Widen6(e.g) : Widen5(e.b));
}

// Built in place by every caller: the call and the returned copy cost more than the palette.
[[gnu::always_inline]] inline Palette MakePalette(Endpoint e0, Endpoint e1, bool four) {
    Palette p;
    float* channels[3] = {p.r, p.g, p.b};
    p.entries = four ? 4 : 3;
    for (int k = 0; k < 3; ++k) {
        MakeChannel(WidenedChannel(e0, k), WidenedChannel(e1, k), four, channels[k]);
    }
    return p;
}

[[gnu::always_inline]] inline Palette MakePalette(std::uint32_t word0, std::uint32_t word1) {
    return MakePalette(EndpointOf(word0), EndpointOf(word1), word0 > word1);
}

// The words as stored: four-colour blocks larger first, three-colour blocks smaller first.
struct Candidate {
    std::uint32_t word0, word1;
};

Candidate Order(const Block& block, std::uint32_t x, std::uint32_t y) {
    const bool swap = block.fourColors ? x < y : x > y;
    return swap ? Candidate{y, x} : Candidate{x, y};
}

Candidate Order(const Block& block, Endpoint a, Endpoint b) { return Order(block, a.Word(), b.Word()); }

// The nearest palette entry of four pixels, their distances given one entry at a time. A
// squared distance is a whole number below 2^18, so four times it plus the entry is exact in a
// float: the smallest of those less four times the smallest distance is the nearest entry, the
// first of equals.
struct Nearest {
    FloatLanes distance = BroadcastLanes(INFINITY), key = BroadcastLanes(INFINITY);

    void Add(FloatLanes entryDistance, unsigned k) {
        distance = MinLanes(distance, entryDistance);
        key = MinLanes(key, entryDistance * BroadcastLanes(4.0f) + BroadcastLanes(static_cast<float>(k)));
    }

    // The byte of the indices of pixels q to q + 3 (3 for pixels not taking part): four indices
    // weighed 1, 4, 16 and 64 add up exactly to it.
    std::uint32_t IndexByte(const Block& block, unsigned q) const {
        alignas(16) static constexpr float Places[4] = {1.0f, 4.0f, 16.0f, 64.0f};
        const FloatLanes w = LoadLanes(block.weight + q), three = BroadcastLanes(3.0f);
        const FloatLanes index = three + (key - distance * BroadcastLanes(4.0f) - three) * w;
        return static_cast<std::uint32_t>(SumLanes(index * LoadLanes(Places))) << (2 * q);
    }
};

// The squared error of the block decoded with palette `p` and each pixel's nearest colour,
// and the indices.
template <unsigned Entries>
float EvaluatePalette(const Block& block, const Palette& p, std::uint32_t& indices) {
    FloatLanes total = BroadcastLanes(0.0f);
    std::uint32_t word = 0;
    for (unsigned q = 0; q < DxtBlockPixels; q += 4) {
        const FloatLanes r = LoadLanes(block.r + q), g = LoadLanes(block.g + q), b = LoadLanes(block.b + q);
        Nearest nearest;
        for (unsigned k = 0; k < Entries; ++k) {
            const FloatLanes dr = r - BroadcastLanes(p.r[k]), dg = g - BroadcastLanes(p.g[k]),
                             db = b - BroadcastLanes(p.b[k]);
            nearest.Add(dr * dr + dg * dg + db * db, k);
        }
        total = total + nearest.distance * LoadLanes(block.weight + q);
        word |= nearest.IndexByte(block, q);
    }
    indices = word;
    return SumLanes(total);
}

// The same error without the indices, for starts that are mostly thrown away.
template <unsigned Entries>
float PaletteError(const Block& block, const Palette& p) {
    FloatLanes total = BroadcastLanes(0.0f);
    for (unsigned q = 0; q < DxtBlockPixels; q += 4) {
        const FloatLanes r = LoadLanes(block.r + q), g = LoadLanes(block.g + q), b = LoadLanes(block.b + q);
        FloatLanes nearest = BroadcastLanes(INFINITY);
        for (unsigned k = 0; k < Entries; ++k) {
            const FloatLanes dr = r - BroadcastLanes(p.r[k]), dg = g - BroadcastLanes(p.g[k]),
                             db = b - BroadcastLanes(p.b[k]);
            nearest = MinLanes(nearest, dr * dr + dg * dg + db * db);
        }
        total = total + nearest * LoadLanes(block.weight + q);
    }
    return SumLanes(total);
}

float EvaluateError(const Block& block, Candidate c) {
    const Palette p = MakePalette(c.word0, c.word1);
    return p.entries == 4 ? PaletteError<4>(block, p) : PaletteError<3>(block, p);
}

float Evaluate(const Block& block, Candidate c, std::uint32_t& indices) {
    const Palette p = MakePalette(c.word0, c.word1);
    return p.entries == 4 ? EvaluatePalette<4>(block, p, indices) : EvaluatePalette<3>(block, p, indices);
}

// The endpoints (in bytes) that minimise the squared error for these indices, where the
// indices give each pixel its share of word0's colour; false when every pixel has the same.
// Shares are counted in thirds (four colours) or halves (three), whole numbers, so every sum
// and the determinant are exact whatever the order of adding.
bool LeastSquares(const Block& block, Candidate c, std::uint32_t indices, float (&e0)[3], float (&e1)[3]) {
    static constexpr float FourShares[4] = {3.0f, 0.0f, 2.0f, 1.0f};
    static constexpr float ThreeShares[4] = {2.0f, 0.0f, 1.0f, 0.0f};
    const bool four = c.word0 > c.word1;
    const float* shares = four ? FourShares : ThreeShares;
    const float whole = four ? 3.0f : 2.0f;
    alignas(16) float share[DxtBlockPixels];
    for (unsigned i = 0; i < DxtBlockPixels; ++i) {
        share[i] = shares[indices >> (2 * i) & 3u];
    }
    // With t = whole - s for pixels taking part, the sums of s t, t t and t x follow from
    // those of s, s s and s x.
    const FloatLanes zero = BroadcastLanes(0.0f);
    FloatLanes as = zero, aa = zero, ax[3] = {zero, zero, zero};
    for (unsigned q = 0; q < DxtBlockPixels; q += 4) {
        const FloatLanes s = LoadLanes(share + q) * LoadLanes(block.weight + q);
        as = as + s;
        aa = aa + s * s;
        ax[0] = ax[0] + s * LoadLanes(block.r + q);
        ax[1] = ax[1] + s * LoadLanes(block.g + q);
        ax[2] = ax[2] + s * LoadLanes(block.b + q);
    }
    const float sas = SumLanes(as), saa = SumLanes(aa);
    const float sab = whole * sas - saa;
    const float sbb = whole * whole * static_cast<float>(block.count) - 2.0f * whole * sas + saa;
    const float determinant = saa * sbb - sab * sab;
    if (!(determinant > 0.0f)) {
        return false;
    }
    const float scale = whole / determinant;
    for (int k = 0; k < 3; ++k) {
        const float sax = SumLanes(ax[k]), sbx = whole * block.sum[k] - sax;
        e0[k] = (sbb * sax - sab * sbx) * scale;
        e1[k] = (saa * sbx - sab * sax) * scale;
    }
    return true;
}

// The values are finite: no call for the cases of NaN.
float Larger(float a, float b) { return a > b ? a : b; }

// The starting segment: the extent of the colours along their principal axis. The sums are of
// bytes and their products, exact in floats in any order, so the covariance (times the count
// squared) is exact too.
void PrincipalSpan(const Block& block, float (&low)[3], float (&high)[3]) {
    const FloatLanes zero = BroadcastLanes(0.0f);
    FloatLanes sums[3] = {zero, zero, zero};
    FloatLanes products[6] = {zero, zero, zero, zero, zero, zero};  // rr rg rb gg gb bb
    for (unsigned q = 0; q < DxtBlockPixels; q += 4) {
        const FloatLanes w = LoadLanes(block.weight + q);
        const FloatLanes x[3] = {LoadLanes(block.r + q) * w, LoadLanes(block.g + q) * w, LoadLanes(block.b + q) * w};
        unsigned n = 0;
        for (int j = 0; j < 3; ++j) {
            sums[j] = sums[j] + x[j];
            for (int k = j; k < 3; ++k) {
                products[n] = products[n] + x[j] * x[k];
                ++n;
            }
        }
    }
    const std::int32_t count = static_cast<std::int32_t>(block.count);
    std::int32_t sum[3];
    for (int k = 0; k < 3; ++k) {
        sum[k] = static_cast<std::int32_t>(SumLanes(sums[k]));
    }
    float c[3][3];
    unsigned n = 0;
    for (int j = 0; j < 3; ++j) {
        for (int k = j; k < 3; ++k) {
            c[j][k] = c[k][j] =
                static_cast<float>(count * static_cast<std::int32_t>(SumLanes(products[n])) - sum[j] * sum[k]);
            ++n;
        }
    }
    // The axis: the column of the channel that varies most, times the eighth power of the
    // matrix, which three squarings give with a short chain of dependent steps. Each power is
    // scaled by its largest diagonal entry, its largest entry as the matrix is positive
    // semidefinite, to stay well within range.
    int start = 0;
    for (int k = 1; k < 3; ++k) {
        start = c[k][k] > c[start][start] ? k : start;
    }
    alignas(16) float power[3][4] = {};  // rows, the fourth lane unused
    for (int j = 0; j < 3; ++j) {
        for (int k = 0; k < 3; ++k) {
            power[j][k] = c[j][k];
        }
    }
    for (int round = 0; round < 3; ++round) {
        const FloatLanes rows[3] = {LoadLanes(power[0]), LoadLanes(power[1]), LoadLanes(power[2])};
        FloatLanes square[3];
        for (int j = 0; j < 3; ++j) {
            square[j] = BroadcastLanes(power[j][0]) * rows[0] + BroadcastLanes(power[j][1]) * rows[1] +
                        BroadcastLanes(power[j][2]) * rows[2];
            StoreLanes(power[j], square[j]);
        }
        const float largest = Larger(power[0][0], Larger(power[1][1], power[2][2]));
        if (!(largest > 0.0f)) {
            for (int j = 0; j < 3; ++j) {
                StoreLanes(power[j], rows[j]);
            }
            break;
        }
        const FloatLanes scale = BroadcastLanes(1.0f / largest);
        for (int j = 0; j < 3; ++j) {
            StoreLanes(power[j], square[j] * scale);
        }
    }
    float axis[3];
    for (int j = 0; j < 3; ++j) {
        axis[j] = power[j][0] * c[0][start] + power[j][1] * c[1][start] + power[j][2] * c[2][start];
    }
    const float length = axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2];
    if (!(length > 0.0f)) {
        axis[0] = axis[1] = axis[2] = 1.0f;
    }
    const float toMean = 1.0f / static_cast<float>(count);
    const float mean[3] = {static_cast<float>(sum[0]) * toMean, static_cast<float>(sum[1]) * toMean,
                           static_cast<float>(sum[2]) * toMean};
    FloatLanes tMin = BroadcastLanes(INFINITY), tMax = BroadcastLanes(-INFINITY);
    for (unsigned q = 0; q < DxtBlockPixels; q += 4) {
        const FloatLanes t = (LoadLanes(block.r + q) - BroadcastLanes(mean[0])) * BroadcastLanes(axis[0]) +
                             (LoadLanes(block.g + q) - BroadcastLanes(mean[1])) * BroadcastLanes(axis[1]) +
                             (LoadLanes(block.b + q) - BroadcastLanes(mean[2])) * BroadcastLanes(axis[2]);
        const FloatLanes inside = LessLanes(BroadcastLanes(0.0f), LoadLanes(block.weight + q));
        tMin = MinLanes(tMin, SelectLanes(inside, t, BroadcastLanes(INFINITY)));
        tMax = MaxLanes(tMax, SelectLanes(inside, t, BroadcastLanes(-INFINITY)));
    }
    const float norm = axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2];
    const float lowShare = MinOfLanes(tMin) / norm, highShare = MaxOfLanes(tMax) / norm;
    for (int k = 0; k < 3; ++k) {
        low[k] = mean[k] + lowShare * axis[k];
        high[k] = mean[k] + highShare * axis[k];
    }
}

constexpr int LeastSquaresRounds = 3;

void WriteBlock(BYTE* out, Candidate c, std::uint32_t indices) {
    Store16(out, c.word0);
    Store16(out + 2, c.word1);
    Store32(out + 4, indices);
}

// All pixels taking part have one colour: the pair of ends per channel that meets it best.
void FitFlat(const Block& block, unsigned first, BYTE* out) {
    const FlatTables& tables = Flat();
    const std::int32_t r = static_cast<std::int32_t>(block.r[first]), g = static_cast<std::int32_t>(block.g[first]),
                       b = static_cast<std::int32_t>(block.b[first]);
    const bool four = block.fourColors;
    const FlatPair pr = four ? tables.thirds5[r] : tables.halves5[r];
    const FlatPair pg = four ? tables.thirds6[g] : tables.halves6[g];
    const FlatPair pb = four ? tables.thirds5[b] : tables.halves5[b];
    const Endpoint high{pr.high, pg.high, pb.high}, low{pr.low, pg.low, pb.low};
    const Candidate c = Order(block, high, low);
    // Two thirds towards `high`: index 2 when it comes first, 3 when it was swapped behind.
    std::uint32_t index = 2;
    if (four && c.word0 != high.Word()) {
        index = 3;
    }
    std::uint32_t indices = 0;
    for (unsigned i = DxtBlockPixels; i-- > 0;) {
        indices = indices << 2 | (block.takesPart[i] ? index : 3u);
    }
    WriteBlock(out, c, indices);
}

// What a step of one channel leaves unchanged: for each palette entry and pixel, the squared
// distance in the other two channels, and in all three (for the entry of the endpoint that does
// not move, and the indices). A trial then costs one channel's arithmetic over the entries that
// move.
struct OtherChannels {
    alignas(16) float distance[3][4][DxtBlockPixels];  // channel left out, entry, pixel
    alignas(16) float whole[4][DxtBlockPixels];        // entry, pixel
};

// The palette in the block's mode whatever the order of the words: the error depends only on
// the set of colours, and equal words make one colour in either mode.
Palette ModePalette(const Block& block, Candidate c) {
    return MakePalette(EndpointOf(c.word0), EndpointOf(c.word1), block.fourColors);
}

void MeasureOtherChannels(const Block& block, const Palette& p, OtherChannels& out) {
    for (unsigned q = 0; q < DxtBlockPixels; q += 4) {
        const FloatLanes r = LoadLanes(block.r + q), g = LoadLanes(block.g + q), b = LoadLanes(block.b + q);
        for (unsigned k = 0; k < p.entries; ++k) {
            const FloatLanes dr = r - BroadcastLanes(p.r[k]), dg = g - BroadcastLanes(p.g[k]),
                             db = b - BroadcastLanes(p.b[k]);
            const FloatLanes rr = dr * dr, gg = dg * dg, bb = db * db;
            StoreLanes(out.distance[0][k] + q, gg + bb);
            StoreLanes(out.distance[1][k] + q, rr + bb);
            StoreLanes(out.distance[2][k] + q, rr + gg);
            StoreLanes(out.whole[k] + q, rr + gg + bb);
        }
    }
}

// The squared error with channel `channel` of the palette replaced by `values`, where endpoint
// entry `kept` stays as it was.
template <unsigned Entries>
float EvaluateChannel(const Block& block, const OtherChannels& others, int channel, unsigned kept,
                      const float (&values)[4]) {
    const float* x = channel == 0 ? block.r : channel == 1 ? block.g : block.b;
    const unsigned moved = 1 - kept;
    FloatLanes total = BroadcastLanes(0.0f);
    for (unsigned q = 0; q < DxtBlockPixels; q += 4) {
        const FloatLanes v = LoadLanes(x + q);
        FloatLanes best = LoadLanes(others.whole[kept] + q);
        FloatLanes d = v - BroadcastLanes(values[moved]);
        best = MinLanes(best, LoadLanes(others.distance[channel][moved] + q) + d * d);
        for (unsigned k = 2; k < Entries; ++k) {
            d = v - BroadcastLanes(values[k]);
            best = MinLanes(best, LoadLanes(others.distance[channel][k] + q) + d * d);
        }
        total = total + best * LoadLanes(block.weight + q);
    }
    return SumLanes(total);
}

// The squared errors with channel `channel` of the palette replaced by `down` and by `up`,
// where endpoint entry `kept` stays as it was: one pass over the pixels for the two steps of
// an endpoint's channel, which are always tried from the same palette.
template <unsigned Entries>
void EvaluateChannelSteps(const Block& block, const OtherChannels& others, int channel, unsigned kept,
                          const float (&down)[4], const float (&up)[4], float& downError, float& upError) {
    const float* x = channel == 0 ? block.r : channel == 1 ? block.g : block.b;
    const unsigned moved = 1 - kept;
    FloatLanes downTotal = BroadcastLanes(0.0f), upTotal = downTotal;
    for (unsigned q = 0; q < DxtBlockPixels; q += 4) {
        const FloatLanes v = LoadLanes(x + q);
        const FloatLanes stays = LoadLanes(others.whole[kept] + q);
        const FloatLanes rest = LoadLanes(others.distance[channel][moved] + q);
        FloatLanes d = v - BroadcastLanes(down[moved]), e = v - BroadcastLanes(up[moved]);
        FloatLanes downBest = MinLanes(stays, rest + d * d), upBest = MinLanes(stays, rest + e * e);
        for (unsigned k = 2; k < Entries; ++k) {
            const FloatLanes othersK = LoadLanes(others.distance[channel][k] + q);
            d = v - BroadcastLanes(down[k]);
            e = v - BroadcastLanes(up[k]);
            downBest = MinLanes(downBest, othersK + d * d);
            upBest = MinLanes(upBest, othersK + e * e);
        }
        const FloatLanes w = LoadLanes(block.weight + q);
        downTotal = downTotal + downBest * w;
        upTotal = upTotal + upBest * w;
    }
    downError = SumLanes(downTotal);
    upError = SumLanes(upTotal);
}

// The indices of the palette the distances were measured for.
std::uint32_t NearestIndices(const Block& block, const OtherChannels& others, unsigned entries) {
    std::uint32_t word = 0;
    for (unsigned q = 0; q < DxtBlockPixels; q += 4) {
        Nearest nearest;
        for (unsigned k = 0; k < entries; ++k) {
            nearest.Add(LoadLanes(others.whole[k] + q), k);
        }
        word |= nearest.IndexByte(block, q);
    }
    return word;
}

// Single steps of one channel of one endpoint, each kept when it lowers the error; true when
// any was kept, and then the indices of the new best. Errors are sums of squared byte
// differences, exact in floats, so the order of adding them does not matter.
bool StepEndpoints(const Block& block, Candidate& best, float& bestError, std::uint32_t& indices) {
    if (!(bestError > 0.0f)) {
        return false;
    }
    OtherChannels others;
    MeasureOtherChannels(block, ModePalette(block, best), others);
    bool improved = false;
    for (unsigned end = 0; end < 2; ++end) {
        for (int channel = 0; channel < 3; ++channel) {
            const unsigned shift = channel == 0 ? 11 : channel == 1 ? 5 : 0;
            const std::uint32_t top = channel == 1 ? 63u : 31u;
            const auto widen = [&](std::uint32_t word) {
                const std::int32_t level = static_cast<std::int32_t>(word >> shift & top);
                return static_cast<std::uint32_t>(channel == 1 ? Widen6(level) : Widen5(level));
            };
            // A step down that is kept is not followed by the step up, which would return to
            // where it came from; so both are measured from the same palette. (Unless the step
            // down reordered the words: then the step up moves the other end, below.)
            const std::uint32_t level = (end == 0 ? best.word0 : best.word1) >> shift & top;
            std::uint32_t downWords[2] = {best.word0, best.word1}, upWords[2] = {best.word0, best.word1};
            downWords[end] -= level > 0 ? 1u << shift : 0u;
            upWords[end] += level < top ? 1u << shift : 0u;
            // Entry k of the trial's channel sits where entry k of the kept distances does,
            // in either order of the words.
            alignas(16) float down[4], up[4];
            MakeChannel(widen(downWords[0]), widen(downWords[1]), block.fourColors, down);
            MakeChannel(widen(upWords[0]), widen(upWords[1]), block.fourColors, up);
            float downError = 0.0f, upError = 0.0f;
            if (block.fourColors) {
                EvaluateChannelSteps<4>(block, others, channel, 1 - end, down, up, downError, upError);
            } else {
                EvaluateChannelSteps<3>(block, others, channel, 1 - end, down, up, downError, upError);
            }
            const bool takeDown = level > 0 && downError < bestError;
            const bool takeUp = !takeDown && level < top && upError < bestError;
            if (takeDown || takeUp) {
                bestError = takeDown ? downError : upError;
                best = takeDown ? Order(block, downWords[0], downWords[1]) : Order(block, upWords[0], upWords[1]);
                improved = true;
                MeasureOtherChannels(block, ModePalette(block, best), others);
            }
            if (takeDown && best.word0 != downWords[0]) {
                std::uint32_t trial[2] = {best.word0, best.word1};
                if ((trial[end] >> shift & top) < top) {
                    trial[end] += 1u << shift;
                    alignas(16) float values[4];
                    MakeChannel(widen(trial[0]), widen(trial[1]), block.fourColors, values);
                    const float error = block.fourColors ? EvaluateChannel<4>(block, others, channel, 1 - end, values)
                                                         : EvaluateChannel<3>(block, others, channel, 1 - end, values);
                    if (error < bestError) {
                        bestError = error;
                        best = Order(block, trial[0], trial[1]);
                        MeasureOtherChannels(block, ModePalette(block, best), others);
                    }
                }
            }
        }
    }
    if (improved) {
        indices = NearestIndices(block, others, block.fourColors ? 4 : 3);
    }
    return improved;
}

// Rounds of least-squares endpoints for the indices of the last, each quantised and kept
// when it lowers the error, until the endpoints or the indices repeat.
void RefineLeastSquares(const Block& block, Candidate& best, float& bestError, std::uint32_t& bestIndices) {
    Candidate current = best;
    std::uint32_t currentIndices = bestIndices;
    float e0[3], e1[3];
    for (int round = 0; round < LeastSquaresRounds; ++round) {
        if (!LeastSquares(block, current, currentIndices, e0, e1)) {
            break;
        }
        const Candidate next = Order(block, Quantize(e0), Quantize(e1));
        if (next.word0 == current.word0 && next.word1 == current.word1) {
            break;
        }
        const std::uint32_t used = currentIndices;
        const bool usedFour = current.word0 > current.word1;
        current = next;
        const float error = Evaluate(block, current, currentIndices);
        if (error < bestError) {
            bestError = error;
            best = current;
            bestIndices = currentIndices;
        }
        // The same indices in the same mode would give the same endpoints again.
        if (currentIndices == used && (current.word0 > current.word1) == usedFour) {
            break;
        }
    }
}

// The first refinement of a start: least squares, then single steps; true when a step was
// kept, so that another round of steps may still help.
bool Refine(const Block& block, Candidate& best, float& bestError, std::uint32_t& bestIndices) {
    RefineLeastSquares(block, best, bestError, bestIndices);
    return StepEndpoints(block, best, bestError, bestIndices);
}

// Steps of one end in all three channels at once, up or down by a level of red and blue and
// two of green (about as many bytes each): moves that pay only as a whole, which single steps
// of one channel never reach. True when one was kept; the indices are then the new best's.
bool StepEndpointsTogether(const Block& block, Candidate& best, float& bestError, std::uint32_t& bestIndices) {
    bool improved = false;
    for (unsigned end = 0; end < 2; ++end) {
        for (const std::int32_t sign : {1, -1}) {
            Endpoint ends[2] = {EndpointOf(best.word0), EndpointOf(best.word1)};
            Endpoint& e = ends[end];
            e = Endpoint{Clamp(e.r + sign, 31), Clamp(e.g + 2 * sign, 63), Clamp(e.b + sign, 31)};
            const Candidate c = Order(block, ends[0], ends[1]);
            if (c.word0 == best.word0 && c.word1 == best.word1) {
                continue;
            }
            const float error = EvaluateError(block, c);
            if (error < bestError) {
                bestError = error;
                best = c;
                improved = true;
            }
        }
    }
    if (improved) {
        Evaluate(block, best, bestIndices);
    }
    return improved;
}

// A start of the wider search: the principal span with its ends moved in along it by `low`
// and `high` sixteenths of its length. `error` is that of the colours' projections onto the
// span, which ranks starts on one line: the part of each colour's error off the line is the
// same for all of them.
struct Inset {
    int low, high;
    float error;
};

constexpr float InsetStep = 1.0f / 16.0f;

// The span itself first, then the pairs that move the ends in by a quarter of the span at most
// (but the smallest step at the high end alone, which seldom pays), three lanes of four.
constexpr int InsetCount = 12;
constexpr int InsetLows[InsetCount] = {0, 1, 1, 0, 2, 1, 2, 0, 3, 2, 1, 3};
constexpr int InsetHighs[InsetCount] = {0, 0, 1, 2, 0, 2, 1, 3, 0, 2, 3, 1};

// The colours of the starts as shares of the span: the ends, the thirds and the midpoint.
struct InsetLevels {
    alignas(16) float low[InsetCount], high[InsetCount], third[InsetCount], twoThirds[InsetCount], half[InsetCount];
};

constexpr InsetLevels MakeInsetLevels() {
    InsetLevels levels{};
    for (int k = 0; k < InsetCount; ++k) {
        const float a = InsetStep * static_cast<float>(InsetLows[k]);
        const float b = 1.0f - InsetStep * static_cast<float>(InsetHighs[k]);
        levels.low[k] = a;
        levels.high[k] = b;
        levels.third[k] = (2.0f * a + b) * (1.0f / 3.0f);
        levels.twoThirds[k] = (a + 2.0f * b) * (1.0f / 3.0f);
        levels.half[k] = (a + b) * 0.5f;
    }
    return levels;
}

constexpr InsetLevels Levels = MakeInsetLevels();

// The two best starts for four colours and the best for three (the span itself among them).
struct InsetChoices {
    Inset four[2];
    Inset three;
};

InsetChoices ChooseInsets(const Block& block, const float (&low)[3], const float (&high)[3]) {
    InsetChoices choices{{{0, 0, INFINITY}, {0, 0, INFINITY}}, {0, 0, INFINITY}};
    float d[3], length = 0.0f;
    for (int k = 0; k < 3; ++k) {
        d[k] = high[k] - low[k];
        length += d[k] * d[k];
    }
    if (!(length > 0.0f)) {
        return choices;
    }
    // Each colour's place along the span, 0 at `low` and 1 at `high`.
    const float toShare = 1.0f / length;
    alignas(16) float share[DxtBlockPixels];
    for (unsigned q = 0; q < DxtBlockPixels; q += 4) {
        const FloatLanes t = (LoadLanes(block.r + q) - BroadcastLanes(low[0])) * BroadcastLanes(d[0] * toShare) +
                             (LoadLanes(block.g + q) - BroadcastLanes(low[1])) * BroadcastLanes(d[1] * toShare) +
                             (LoadLanes(block.b + q) - BroadcastLanes(low[2])) * BroadcastLanes(d[2] * toShare);
        StoreLanes(share + q, t);
    }
    // Errors in shares squared, a start a lane.
    alignas(16) float four[InsetCount], three[InsetCount];
    for (int group = 0; group < InsetCount; group += 4) {
        const FloatLanes la = LoadLanes(Levels.low + group), lb = LoadLanes(Levels.high + group),
                         l2 = LoadLanes(Levels.third + group), l3 = LoadLanes(Levels.twoThirds + group),
                         lm = LoadLanes(Levels.half + group);
        FloatLanes total4 = BroadcastLanes(0.0f), total3 = total4;
        for (unsigned i = 0; i < DxtBlockPixels; ++i) {
            const FloatLanes x = BroadcastLanes(share[i]), w = BroadcastLanes(block.weight[i]);
            const FloatLanes d0 = x - la, d1 = x - lb, d2 = x - l2, d3 = x - l3, dm = x - lm;
            const FloatLanes ends = MinLanes(d0 * d0, d1 * d1);
            total4 = total4 + MinLanes(ends, MinLanes(d2 * d2, d3 * d3)) * w;
            total3 = total3 + MinLanes(ends, dm * dm) * w;
        }
        StoreLanes(four + group, total4);
        StoreLanes(three + group, total3);
    }
    int first = 0, second = 1, third = 0;
    if (four[1] < four[0]) {
        first = 1;
        second = 0;
    }
    for (int k = 1; k < InsetCount; ++k) {
        const bool beatsFirst = four[k] < four[first];
        const bool beatsSecond = k != first && four[k] < four[second];
        second = beatsFirst ? first : beatsSecond ? k : second;
        first = beatsFirst ? k : first;
        third = three[k] < three[third] ? k : third;
    }
    const auto inset = [&](int k, const float* errors) {
        return Inset{InsetLows[k], InsetHighs[k], errors[k] * length};
    };
    choices.four[0] = inset(first, four);
    choices.four[1] = inset(second, four);
    choices.three = inset(third, three);
    return choices;
}

Candidate InsetCandidate(const Block& block, const float (&low)[3], const float (&high)[3], Inset inset) {
    float a[3], b[3];
    for (int k = 0; k < 3; ++k) {
        const float d = high[k] - low[k];
        a[k] = low[k] + d * (InsetStep * static_cast<float>(inset.low));
        b[k] = high[k] - d * (InsetStep * static_cast<float>(inset.high));
    }
    return Order(block, Quantize(b), Quantize(a));
}

// Blocks the first stage leaves this close (squared error over the block) have too little
// to gain from the wider search to pay for it.
constexpr float WideSearchError = 200.0f;
// The three-colour start is tried where its projections come within this factor of the best
// four-colour start's.
constexpr float ThreeColorReach = 1.3f;

void FitBest(const ColorFitRequest& request, BestFitSearch search) {
    // A key range empty in any channel leaves every pixel in the fit.
    bool keyed = true;
    for (unsigned shift : {0u, 8u, 16u}) {
        keyed = keyed && ByteOf(request.keyLow, shift) <= ByteOf(request.keyHigh, shift);
    }
    Block block;
    block.count = 0;
    std::int32_t sum[3] = {0, 0, 0};
    unsigned first = DxtBlockPixels;
    bool flat = true;
    for (unsigned i = 0; i < DxtBlockPixels; ++i) {
        const std::uint32_t p = request.pixels[i];
        bool inside = keyed;
        for (unsigned shift : {0u, 8u, 16u}) {
            const std::int32_t v = ByteOf(p, shift);
            inside = inside && ByteOf(request.keyLow, shift) <= v && v <= ByteOf(request.keyHigh, shift);
        }
        block.takesPart[i] = !inside;
        block.weight[i] = inside ? 0.0f : 1.0f;
        block.r[i] = static_cast<float>(ByteOf(p, 16));
        block.g[i] = static_cast<float>(ByteOf(p, 8));
        block.b[i] = static_cast<float>(ByteOf(p, 0));
        if (!inside) {
            ++block.count;
            sum[0] += ByteOf(p, 16);
            sum[1] += ByteOf(p, 8);
            sum[2] += ByteOf(p, 0);
            first = first == DxtBlockPixels ? i : first;
            flat = flat && ((p ^ request.pixels[first]) & 0xFFFFFFu) == 0;
        }
    }
    if (block.count == 0) {
        WriteBlock(request.block, Candidate{0x0000, 0xFFFF}, 0xFFFFFFFFu);
        return;
    }
    block.fourColors = block.count == DxtBlockPixels;
    for (int k = 0; k < 3; ++k) {
        block.sum[k] = static_cast<float>(sum[k]);
    }
    if (flat) {
        FitFlat(block, first, request.block);
        return;
    }

    // Near: two starts, the principal-axis fit already written to the block and the extent of
    // the colours along their principal axis in plain RGB, refined.
    Candidate best{Load16(request.block), Load16(request.block + 2)};
    std::uint32_t bestIndices = 0;
    float bestError = Evaluate(block, best, bestIndices);
    float low[3], high[3];
    PrincipalSpan(block, low, high);
    {
        const Candidate span = Order(block, Quantize(high), Quantize(low));
        std::uint32_t spanIndices = 0;
        const float spanError = Evaluate(block, span, spanIndices);
        if (spanError < bestError) {
            bestError = spanError;
            best = span;
            bestIndices = spanIndices;
        }
    }
    bool stepped = Refine(block, best, bestError, bestIndices);
    if (search == BestFitSearch::Near || !(bestError > WideSearchError)) {
        WriteBlock(request.block, best, bestIndices);
        return;
    }

    // Wide: starts further in along the span, which reach other groupings of the colours;
    // the better of the two that rank best in the block's mode is refined where it already
    // beats the result.
    const InsetChoices insets = ChooseInsets(block, low, high);
    const Inset modeInsets[2] = {block.fourColors ? insets.four[0] : insets.three,
                                 block.fourColors ? insets.four[1] : insets.three};
    Candidate start{};
    float startError = INFINITY;
    for (const Inset& inset : modeInsets) {
        if (inset.low != 0 || inset.high != 0) {
            const Candidate c = InsetCandidate(block, low, high, inset);
            const float error = EvaluateError(block, c);
            if (error < startError) {
                start = c;
                startError = error;
            }
        }
    }
    if (startError < bestError) {
        std::uint32_t indices = 0;
        float error = Evaluate(block, start, indices);
        const bool steppedHere = Refine(block, start, error, indices);
        if (error < bestError) {
            bestError = error;
            best = start;
            bestIndices = indices;
            stepped = steppedHere;
        }
    }
    // Then steps of whole ends, and another round of single steps where either helped.
    if (StepEndpointsTogether(block, best, bestError, bestIndices)) {
        stepped = true;
    }
    if (stepped) {
        StepEndpoints(block, best, bestError, bestIndices);
    }

    // An opaque DXT1 block may take the three-colour mode: its midpoint can sit closer than
    // the thirds, and index 3 (transparent black) stays unused.
    if (request.threeColorsOpaque && block.fourColors && bestError > 0.0f &&
        insets.three.error < insets.four[0].error * ThreeColorReach) {
        Block three = block;
        three.fourColors = false;
        Candidate c = InsetCandidate(three, low, high, insets.three);
        if (EvaluateError(three, c) < bestError) {
            std::uint32_t indices = 0;
            float error = Evaluate(three, c, indices);
            if (Refine(three, c, error, indices)) {
                StepEndpoints(three, c, error, indices);
            }
            if (error < bestError) {
                bestError = error;
                best = c;
                bestIndices = indices;
            }
        }
    }
    WriteBlock(request.block, best, bestIndices);
}

}  // namespace

void FitColorBlocksBest(const ColorFitRequest* requests, std::size_t count, BestFitSearch search) {
    FitColorBlocks(requests, count);
    for (std::size_t i = 0; i < count; ++i) {
        FitBest(requests[i], search);
    }
}
