#include "pixels/dxt_color_fit.h"

#include <bit>
#include <cmath>
#include <limits>

#include "pixels/float_lanes.h"
#include "pixels/pixel_arithmetic.h"

namespace {

// Weights of blue, green and red (0.0820, 0.6094, 0.3086); each is also its axis' upper bound.
constexpr float AxisWeight[3] = {std::bit_cast<float>(0x3DA7EF9Eu), std::bit_cast<float>(0x3F1C01A3u),
                                 std::bit_cast<float>(0x3E9E00D2u)};

// Blue, green, red; the fourth lane is padding, so that vectors move as one 16-byte unit.
struct alignas(16) Vec3 {
    float v[4];
};

Vec3 Sub(const Vec3& a, const Vec3& b) {
    return Vec3{{a.v[0] - b.v[0], a.v[1] - b.v[1], a.v[2] - b.v[2], a.v[3] - b.v[3]}};
}
float Dot(const Vec3& a, const Vec3& b) { return a.v[0] * b.v[0] + a.v[1] * b.v[1] + a.v[2] * b.v[2]; }

std::uint32_t Channel(std::uint32_t word, unsigned axis) { return (word >> (8 * axis)) & 255u; }  // 0 blue, 2 red

// byte x weight x (1/255) for every byte of each axis, computed when compiling (in
// round-to-nearest single precision, as at run time).
struct WeightedBytes {
    constexpr WeightedBytes() : table{} {
        for (int axis = 0; axis < 3; ++axis) {
            for (int value = 0; value < 256; ++value) {
                table[axis][value] = static_cast<float>(value) * AxisWeight[axis] * Reciprocal255;
            }
        }
    }
    float table[3][256];
};

constexpr WeightedBytes WeightedByteValues;

const WeightedBytes& WeightedByteTable() { return WeightedByteValues; }

Vec3 Weighted(std::uint32_t blue, std::uint32_t green, std::uint32_t red) {
    const WeightedBytes& w = WeightedByteTable();
    return Vec3{{w.table[0][blue], w.table[1][green], w.table[2][red], 0.0f}};
}

// R5G6B5 by bit selection of the bytes.
std::uint32_t Rgb565(std::uint32_t red, std::uint32_t green, std::uint32_t blue) {
    return (red >> 3) << 11 | (green >> 2) << 5 | (blue >> 3);
}

Vec3 WeightedFrom565(std::uint32_t color) {
    const std::uint32_t r = (color >> 11) & 31u, g = (color >> 5) & 63u, b = color & 31u;
    return Weighted((b << 3) | (b >> 2), (g << 2) | (g >> 4), (r << 3) | (r >> 2));
}

void WriteColorBlock(BYTE* block, std::uint32_t color0, std::uint32_t color1, std::uint32_t indices) {
    Store16(block, color0);
    Store16(block + 2, color1);
    Store32(block + 4, indices);
}

struct Selection {
    bool takesPart[DxtBlockPixels];
    unsigned count = 0;
};

// One colour for the whole block: pixel 0 when all take part, else the last that does.
void FlatColorBlock(const std::uint32_t* pixels, const Selection& selection, BYTE* block) {
    unsigned chosen = 0;
    if (selection.count != DxtBlockPixels) {
        for (unsigned i = 0; i < DxtBlockPixels; ++i) {
            if (selection.takesPart[i]) {
                chosen = i;
            }
        }
    }
    const std::uint32_t p = pixels[chosen];
    const std::uint32_t color = Rgb565(Channel(p, 2), Channel(p, 1), Channel(p, 0));
    std::uint32_t indices = 0;
    for (unsigned i = DxtBlockPixels; i-- > 0;) {
        indices = indices << 2 | (selection.takesPart[i] ? 0u : 3u);
    }
    WriteColorBlock(block, color, color, indices);
}

// Moves the endpoint beyond `bound` on `axis` along the segment onto the bound, when exactly
// one of the two lies beyond it.
void ClipAxis(Vec3& e0, Vec3& e1, int axis, float bound, bool below) {
    const bool out0 = below ? e0.v[axis] < bound : e0.v[axis] > bound;
    const bool out1 = below ? e1.v[axis] < bound : e1.v[axis] > bound;
    if (out0 == out1) {
        return;
    }
    Vec3& moved = out0 ? e0 : e1;
    const Vec3& fixed = out0 ? e1 : e0;
    const float t = (bound - moved.v[axis]) / (fixed.v[axis] - moved.v[axis]);
    for (int k = 0; k < 3; ++k) {
        moved.v[k] = moved.v[k] + t * (fixed.v[k] - moved.v[k]);
    }
    moved.v[axis] = bound;
}

std::uint32_t QuantizeEndpoint(const Vec3& e) {
    std::uint32_t bytes[3];
    for (int axis = 0; axis < 3; ++axis) {
        const std::int32_t value = TruncateToInt(e.v[axis] / AxisWeight[axis] * 255.0f);
        bytes[axis] = static_cast<std::uint32_t>(value < 0 ? 0 : value > 255 ? 255 : value);
    }
    return Rgb565(bytes[2], bytes[1], bytes[0]);
}

// The working state of one block's fit between its stages. The pixels' weighted colours are
// kept axis by axis (blue, green, red), four pixels to a vector.
struct ColorFit {
    const std::uint32_t* pixels;
    BYTE* block;
    Selection selection;
    bool fourColors;
    bool flat;  // the axis search met a zero trace
    alignas(16) float color[3][DxtBlockPixels];
    alignas(16) float takesPart[DxtBlockPixels];  // all bits set, or zero
    Vec3 mean;
    float c[6];  // the symmetric covariance: c00, c01, c02, c11, c12, c22
};

// Selection and weighted colours. Returns false when the block is already written (nothing
// taking part, or one colour).
bool BeginFit(ColorFit& fit, const ColorFitRequest& request) {
    const std::uint32_t* pixels = request.pixels;
    fit.pixels = pixels;
    fit.block = request.block;
    fit.flat = false;
    Selection& selection = fit.selection;
    selection.count = 0;
    for (unsigned i = 0; i < DxtBlockPixels; ++i) {
        bool insideKey = true;
        for (unsigned axis = 0; axis < 3; ++axis) {
            const std::uint32_t value = Channel(pixels[i], axis);
            insideKey = insideKey && Channel(request.keyLow, axis) <= value && value <= Channel(request.keyHigh, axis);
        }
        selection.takesPart[i] = !insideKey;
        selection.count += insideKey ? 0 : 1;
        fit.takesPart[i] = std::bit_cast<float>(insideKey ? 0u : 0xFFFFFFFFu);
    }
    if (selection.count == 0) {
        WriteColorBlock(fit.block, 0x0000, 0xFFFF, 0xFFFFFFFFu);
        return false;
    }
    bool allSame = true;
    for (unsigned i = 1; i < DxtBlockPixels; ++i) {
        allSame = allSame && (pixels[i] & 0x00FFFFFFu) == (pixels[0] & 0x00FFFFFFu);
    }
    if (allSame) {
        FlatColorBlock(pixels, selection, fit.block);
        return false;
    }
    fit.fourColors = selection.count == DxtBlockPixels;

    const WeightedBytes& weighted = WeightedByteTable();
    for (unsigned i = 0; i < DxtBlockPixels; ++i) {
        for (unsigned axis = 0; axis < 3; ++axis) {
            fit.color[axis][i] = weighted.table[axis][Channel(pixels[i], axis)];
        }
    }
    return true;
}

// C x C of a symmetric C, element (i, j) as c(i,0) c(0,j) + c(i,1) c(1,j) + c(i,2) c(2,j).
inline void SquareSymmetric(FloatLanes (&c)[6]) {
    const FloatLanes c00 = c[0], c01 = c[1], c02 = c[2], c11 = c[3], c12 = c[4], c22 = c[5];
    c[0] = c00 * c00 + c01 * c01 + c02 * c02;
    c[1] = c00 * c01 + c01 * c11 + c02 * c12;
    c[2] = c00 * c02 + c01 * c12 + c02 * c22;
    c[3] = c01 * c01 + c11 * c11 + c12 * c12;
    c[4] = c01 * c02 + c11 * c12 + c12 * c22;
    c[5] = c02 * c02 + c12 * c12 + c22 * c22;
}

constexpr int AxisRounds = 9;

// Lanes k of out[q + j] = element q + j of rows[k], for the 16 elements of four blocks.
void GatherAcross(const float* const (&rows)[4], FloatLanes (&out)[DxtBlockPixels]) {
    for (unsigned q = 0; q < DxtBlockPixels; q += 4) {
        FloatLanes a = LoadLanes(rows[0] + q), b = LoadLanes(rows[1] + q), c = LoadLanes(rows[2] + q),
                   d = LoadLanes(rows[3] + q);
        TransposeLanes(a, b, c, d);
        out[q] = a;
        out[q + 1] = b;
        out[q + 2] = c;
        out[q + 3] = d;
    }
}

// The three means and the six covariance sums of four blocks, lane k block k. Each sum runs
// over the pixels taking part, pixel 0 to 15 in order, and the others add a zero, which
// changes nothing: x + 0 is x for every x other than -0, x + (-0) is x for every x, and a
// sum that starts at +0 never becomes -0. The nine sums run side by side.
void SumMoments(const FloatLanes (&part)[DxtBlockPixels], const FloatLanes (&color)[3][DxtBlockPixels],
                FloatLanes count, FloatLanes (&mean)[3], FloatLanes (&c)[6]) {
    FloatLanes sum[3] = {BroadcastLanes(0.0f), BroadcastLanes(0.0f), BroadcastLanes(0.0f)};
    for (unsigned i = 0; i < DxtBlockPixels; ++i) {
        for (unsigned axis = 0; axis < 3; ++axis) {
            sum[axis] = sum[axis] + MaskLanes(part[i], color[axis][i]);
        }
    }
    for (unsigned axis = 0; axis < 3; ++axis) {
        mean[axis] = sum[axis] / count;
    }
    for (FloatLanes& element : c) {
        element = BroadcastLanes(0.0f);
    }
    for (unsigned i = 0; i < DxtBlockPixels; ++i) {
        // Zero offsets for a pixel not taking part: its products are +0 or -0.
        const FloatLanes d0 = MaskLanes(part[i], color[0][i] - mean[0]);
        const FloatLanes d1 = MaskLanes(part[i], color[1][i] - mean[1]);
        const FloatLanes d2 = MaskLanes(part[i], color[2][i] - mean[2]);
        c[0] = c[0] + d0 * d0;
        c[1] = c[1] + d0 * d1;
        c[2] = c[2] + d0 * d2;
        c[3] = c[3] + d1 * d1;
        c[4] = c[4] + d1 * d2;
        c[5] = c[5] + d2 * d2;
    }
}

// Mean, covariance and principal axis of four blocks side by side, lane k the block fits[k]
// (a block may stand in several lanes). Each block is summed over its own pixels in order;
// the lanes only spread the blocks, and the rounds are long chains of dependent operations
// that four blocks at once keep the processor busy with.
void FitFour(ColorFit* const (&fits)[4]) {
    FloatLanes part[DxtBlockPixels];
    GatherAcross({fits[0]->takesPart, fits[1]->takesPart, fits[2]->takesPart, fits[3]->takesPart}, part);
    alignas(16) const float counts[4] = {static_cast<float>(fits[0]->selection.count),
                                         static_cast<float>(fits[1]->selection.count),
                                         static_cast<float>(fits[2]->selection.count),
                                         static_cast<float>(fits[3]->selection.count)};
    FloatLanes color[3][DxtBlockPixels];
    for (unsigned axis = 0; axis < 3; ++axis) {
        GatherAcross({fits[0]->color[axis], fits[1]->color[axis], fits[2]->color[axis], fits[3]->color[axis]},
                     color[axis]);
    }
    FloatLanes mean[3], c[6];
    SumMoments(part, color, LoadLanes(counts), mean, c);
    for (unsigned axis = 0; axis < 3; ++axis) {
        alignas(16) float means[4];
        StoreLanes(means, mean[axis]);
        for (int k = 0; k < 4; ++k) {
            fits[k]->mean.v[axis] = means[k];
        }
    }
    for (int k = 0; k < 4; ++k) {
        fits[k]->mean.v[3] = 0.0f;
    }

    // The principal axis by repeated squaring: C to the power 4^9, renormalised to trace 3
    // after every round; a zero trace ends it with a flat block.
    bool flat[4] = {false, false, false, false};
    for (int round = 0; round < AxisRounds; ++round) {
        SquareSymmetric(c);
        SquareSymmetric(c);
        const FloatLanes trace = c[0] + c[3] + c[5];
        alignas(16) float traces[4];
        StoreLanes(traces, trace);
        for (int k = 0; k < 4; ++k) {
            flat[k] = flat[k] || traces[k] == 0.0f;
        }
        // A lane whose trace was 0 goes on with meaningless values; its result is discarded.
        const FloatLanes scale = BroadcastLanes(3.0f) / trace;
        for (FloatLanes& element : c) {
            element = element * scale;
        }
    }
    for (int e = 0; e < 6; ++e) {
        alignas(16) float lanes[4];
        StoreLanes(lanes, c[e]);
        for (int k = 0; k < 4; ++k) {
            fits[k]->c[e] = lanes[k];
        }
    }
    for (int k = 0; k < 4; ++k) {
        fits[k]->flat = flat[k];
    }
}

// Endpoints along the axis, clipping, quantisation, ordering and indices.
void FinishFit(ColorFit& fit) {
    if (fit.flat) {
        FlatColorBlock(fit.pixels, fit.selection, fit.block);
        return;
    }
    const float* c = fit.c;
    const float diagonal[3] = {c[0], c[3], c[5]};
    int column = 0;
    for (int k = 1; k < 3; ++k) {
        if (diagonal[k] > diagonal[column]) {
            column = k;
        }
    }
    const Vec3 columns[3] = {{{c[0], c[1], c[2], 0}}, {{c[1], c[3], c[4], 0}}, {{c[2], c[4], c[5], 0}}};
    const float root = std::sqrt(diagonal[column]);
    const Vec3 axis{{columns[column].v[0] / root, columns[column].v[1] / root, columns[column].v[2] / root, 0}};
    const float lengthSquared = Dot(axis, axis);
    const std::uint32_t* pixels = fit.pixels;
    if (lengthSquared == 0.0f || !(lengthSquared == lengthSquared)) {
        FlatColorBlock(pixels, fit.selection, fit.block);
        return;
    }

    // Projections onto the axis; pixels not taking part count as +inf for the smallest and
    // -inf for the largest. At least one pixel takes part.
    FloatLanes lowest = BroadcastLanes(std::numeric_limits<float>::infinity());
    FloatLanes highest = BroadcastLanes(-std::numeric_limits<float>::infinity());
    const FloatLanes ax = BroadcastLanes(axis.v[0]), ay = BroadcastLanes(axis.v[1]), az = BroadcastLanes(axis.v[2]);
    const FloatLanes length = BroadcastLanes(lengthSquared);
    const FloatLanes mb = BroadcastLanes(fit.mean.v[0]), mg = BroadcastLanes(fit.mean.v[1]),
                     mr = BroadcastLanes(fit.mean.v[2]);
    for (unsigned q = 0; q < DxtBlockPixels; q += 4) {
        // The centred colours, as the moments had them.
        const FloatLanes db = LoadLanes(fit.color[0] + q) - mb, dg = LoadLanes(fit.color[1] + q) - mg,
                         dr = LoadLanes(fit.color[2] + q) - mr;
        const FloatLanes t = (ax * db + ay * dg + az * dr) / length;
        const FloatLanes part = LoadLanes(fit.takesPart + q);
        lowest = MinLanes(SelectLanes(part, t, BroadcastLanes(std::numeric_limits<float>::infinity())), lowest);
        highest = MaxLanes(SelectLanes(part, t, BroadcastLanes(-std::numeric_limits<float>::infinity())), highest);
    }
    const float tMin = MinOfLanes(lowest);
    const float tMax = MaxOfLanes(highest);
    Vec3 e0{}, e1{};
    for (int k = 0; k < 3; ++k) {
        e0.v[k] = fit.mean.v[k] + tMin * axis.v[k];
        e1.v[k] = fit.mean.v[k] + tMax * axis.v[k];
    }
    for (int k = 0; k < 3; ++k) {
        ClipAxis(e0, e1, k, 0.0f, true);
        ClipAxis(e0, e1, k, AxisWeight[k], false);
    }

    const bool fourColors = fit.fourColors;
    std::uint32_t color0 = QuantizeEndpoint(e0);
    std::uint32_t color1 = QuantizeEndpoint(e1);
    if (fourColors ? color0 < color1 : color1 < color0) {
        const std::uint32_t swapped = color0;
        color0 = color1;
        color1 = swapped;
    }
    const Vec3 p0 = WeightedFrom565(color0);
    const Vec3 p1 = WeightedFrom565(color1);
    const bool sameEnds = p0.v[0] == p1.v[0] && p0.v[1] == p1.v[1] && p0.v[2] == p1.v[2];
    if (sameEnds && fourColors) {
        FlatColorBlock(pixels, fit.selection, fit.block);
        return;
    }
    const Vec3 span = Sub(p1, p0);
    const float spanSquared = Dot(span, span);
    static constexpr std::uint32_t FourColorIndex[4] = {0, 2, 3, 1};
    static constexpr std::uint32_t ThreeColorIndex[3] = {0, 2, 1};
    // Position along p0-p1 in steps: below 0 counts as 0, steps or more as the last step
    // (steps - 0.5 truncates to the last step like every value from steps - 1 upward).
    const float steps = fourColors ? 4.0f : 3.0f;
    const FloatLanes sb = BroadcastLanes(span.v[0]), sg = BroadcastLanes(span.v[1]), sr = BroadcastLanes(span.v[2]);
    const FloatLanes pb = BroadcastLanes(p0.v[0]), pg = BroadcastLanes(p0.v[1]), pr = BroadcastLanes(p0.v[2]);
    const FloatLanes stepLanes = BroadcastLanes(steps), spanLength = BroadcastLanes(spanSquared);
    alignas(16) std::int32_t positions[DxtBlockPixels];
    for (unsigned q = 0; q < DxtBlockPixels; q += 4) {
        const FloatLanes t = (sb * (LoadLanes(fit.color[0] + q) - pb) + sg * (LoadLanes(fit.color[1] + q) - pg) +
                              sr * (LoadLanes(fit.color[2] + q) - pr)) /
                             spanLength;
        FloatLanes x = stepLanes * t;
        x = MaxLanes(x, BroadcastLanes(0.0f));
        x = MinLanes(x, BroadcastLanes(steps - 0.5f));
        TruncateLanes(x, positions + q);
    }
    std::uint32_t indices = 0;
    for (unsigned i = DxtBlockPixels; i-- > 0;) {
        std::uint32_t index = 3;
        if (fit.selection.takesPart[i]) {
            if (!fourColors && sameEnds) {
                index = 0;
            } else {
                index = fourColors ? FourColorIndex[positions[i]] : ThreeColorIndex[positions[i]];
            }
        }
        indices = indices << 2 | index;
    }
    WriteColorBlock(fit.block, color0, color1, indices);
}

constexpr std::size_t FitChunk = 32;

}  // namespace

void FitColorBlocks(const ColorFitRequest* requests, std::size_t count) {
    ColorFit fits[FitChunk];
    ColorFit* pending[FitChunk];
    for (std::size_t start = 0; start < count; start += FitChunk) {
        const std::size_t chunk = count - start < FitChunk ? count - start : FitChunk;
        std::size_t waiting = 0;
        for (std::size_t i = 0; i < chunk; ++i) {
            fits[i].selection = Selection{};
            if (BeginFit(fits[i], requests[start + i])) {
                pending[waiting++] = &fits[i];
            }
        }
        for (std::size_t next = 0; next < waiting; next += 4) {
            // The last group repeats its last block in the lanes it has no block for.
            auto lane = [&](std::size_t k) { return pending[next + k < waiting ? next + k : waiting - 1]; };
            FitFour({lane(0), lane(1), lane(2), lane(3)});
        }
        for (std::size_t i = 0; i < waiting; ++i) {
            FinishFit(*pending[i]);
        }
    }
}

void FitColorBlock(const std::uint32_t (&pixels)[DxtBlockPixels], BYTE* block, std::uint32_t keyLow,
                   std::uint32_t keyHigh) {
    const ColorFitRequest request{pixels, block, keyLow, keyHigh};
    FitColorBlocks(&request, 1);
}

void FitOpaqueColorBlock(const std::uint32_t (&pixels)[DxtBlockPixels], BYTE* block) {
    // Low 255 and high 0 on every channel: no pixel can fall inside.
    FitColorBlock(pixels, block, 0x00FFFFFFu, 0x00000000u);
}
