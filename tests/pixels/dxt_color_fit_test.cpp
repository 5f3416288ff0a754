/*
 * Holds a scalar DXT colour fit against FitColorBlock and FitColorBlocks and requires the same
 * eight bytes from both. ReferenceFit takes sixteen pixels through the key test, weighted mean,
 * covariance, main axis, endpoints and 2-bit indices, and returns early where there is no axis to
 * follow. Its order of float operations is part of the expected result, since a difference in the
 * last bit can move an endpoint to another 565 value. The first test uses listed blocks whose
 * result depends on the order of summation; the second sends random blocks through the batch call
 * and counts how many depend on it.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "pixels/dxt_blocks.h"
#include "pixels/dxt_color_fit.h"
#include "tests/pixels/pixel_test_support.h"

namespace {

using Pixels = std::uint32_t[DxtBlockPixels];

// How a reference fit adds up the mean and the covariance: pixel 0 to 15 in order, or as
// four partial sums of every fourth pixel, added as (0 + 1) + (2 + 3).
enum class Summation { InOrder, Interleaved };

struct Vector3 {
    float v[3];
};

// Indexed like ByteOf: blue, green, red. The bit patterns fix the exact floats, with no rounding
// of a decimal literal. A byte of 255 maps to about Weight[axis], so the endpoint clipping in
// ReferenceFit uses that as its upper bound.
const float Weight[3] = {std::bit_cast<float>(0x3DA7EF9Eu), std::bit_cast<float>(0x3F1C01A3u),
                         std::bit_cast<float>(0x3E9E00D2u)};

// Axis 0 is the lowest byte, so axis 2 of 0x221B0B is 0x22. The loops stop at axis 2, which keeps
// alpha out of the key test and the fit.
std::uint32_t ByteOf(std::uint32_t word, int axis) { return (word >> (8 * axis)) & 255u; }

Vector3 ToWeighted(std::uint32_t word) {
    Vector3 out;
    for (int axis = 0; axis < 3; ++axis) {
        // Multiplied from left to right; folding the two constants first could round differently
        // and shift an endpoint.
        out.v[axis] = static_cast<float>(ByteOf(word, axis)) * Weight[axis] * (1.0f / 255.0f);
    }
    return out;
}

float Dot3(const Vector3& a, const Vector3& b) { return a.v[0] * b.v[0] + a.v[1] * b.v[1] + a.v[2] * b.v[2]; }

// Drops the low bits instead of rounding, so red 104, green 138, blue 242 becomes 13, 34, 30,
// packed as 0x6C5E.
std::uint32_t To565(std::uint32_t word) {
    return (ByteOf(word, 2) >> 3) << 11 | (ByteOf(word, 1) >> 2) << 5 | (ByteOf(word, 0) >> 3);
}

// Repeats the top bits of each field in its low bits, so 31 widens to 255 and 4 to 33. The bytes
// land where ByteOf expects them.
std::uint32_t Widened(std::uint32_t color) {
    const std::uint32_t r = color >> 11 & 31u, g = color >> 5 & 63u, b = color & 31u;
    return (r << 3 | r >> 2) << 16 | (g << 2 | g >> 4) << 8 | (b << 3 | b >> 2);
}

// The eight bytes of a block as numbers: two 565 endpoints, then two index bits per pixel with
// pixel 0 lowest.
struct ColorWords {
    std::uint32_t color0, color1, indices;
    bool operator==(const ColorWords&) const = default;
};

// The colour fit step by step, one pixel and one scalar at a time.
ColorWords ReferenceFit(const Pixels& pixels, std::uint32_t keyLow, std::uint32_t keyHigh, Summation summation) {
    bool part[16];
    unsigned n = 0;
    for (unsigned i = 0; i < 16; ++i) {
        bool inside = true;
        for (int axis = 0; axis < 3; ++axis) {
            inside = inside && ByteOf(keyLow, axis) <= ByteOf(pixels[i], axis) &&
                     ByteOf(pixels[i], axis) <= ByteOf(keyHigh, axis);
        }
        part[i] = !inside;
        n += part[i] ? 1 : 0;
    }
    // With all sixteen pixels in the fit the block uses four colours, which needs color0 > color1.
    // Otherwise color0 <= color1 selects three colours, and index 3 is the transparent one for
    // left-out pixels.
    const bool four = n == 16;
    if (n == 0) {
        return {0x0000, 0xFFFF, 0xFFFFFFFFu};
    }
    // The answer when there is no usable axis: both endpoints hold one pixel's colour. Equal
    // endpoints mean three-colour mode, where index 0 gives that colour and index 3 transparency.
    auto flat = [&] {
        unsigned chosen = 0;
        // Ends on the last pixel taking part; a block with no left-out pixels skips the loop and
        // uses pixel 0.
        for (unsigned i = 0; i < 16 && !four; ++i) {
            chosen = part[i] ? i : chosen;
        }
        std::uint32_t indices = 0;
        for (unsigned i = 0; i < 16; ++i) {
            indices |= (part[i] ? 0u : 3u) << (2 * i);
        }
        return ColorWords{To565(pixels[chosen]), To565(pixels[chosen]), indices};
    };
    bool same = true;
    for (unsigned i = 1; i < 16; ++i) {
        same = same && (pixels[i] & 0xFFFFFFu) == (pixels[0] & 0xFFFFFFu);
    }
    if (same) {
        return flat();
    }
    // Sum of term(i) over the pixels taking part.
    auto sum = [&](auto term) {
        if (summation == Summation::InOrder) {
            float total = 0.0f;
            for (unsigned i = 0; i < 16; ++i) {
                if (part[i]) {
                    total = total + term(i);
                }
            }
            return total;
        }
        // Float addition is not associative, so these four partial sums can end a bit away from
        // the in-order total.
        float partial[4] = {0, 0, 0, 0};
        for (unsigned i = 0; i < 16; ++i) {
            if (part[i]) {
                partial[i % 4] = partial[i % 4] + term(i);
            }
        }
        return (partial[0] + partial[1]) + (partial[2] + partial[3]);
    };
    Vector3 v[16], d[16], m;
    for (unsigned i = 0; i < 16; ++i) {
        v[i] = ToWeighted(pixels[i]);
    }
    for (int axis = 0; axis < 3; ++axis) {
        m.v[axis] = sum([&](unsigned i) { return v[i].v[axis]; }) / static_cast<float>(n);
    }
    for (unsigned i = 0; i < 16; ++i) {
        for (int axis = 0; axis < 3; ++axis) {
            d[i].v[axis] = v[i].v[axis] - m.v[axis];
        }
    }
    float c[3][3];
    for (int r = 0; r < 3; ++r) {
        for (int k = 0; k < 3; ++k) {
            // Not divided by n, since a common factor does not turn the main axis.
            c[r][k] = sum([&](unsigned i) { return d[i].v[r] * d[i].v[k]; });
        }
    }
    // Two squarings raise the matrix to its fourth power in each round, so the strongest direction
    // soon outweighs the others. Rescaling the trace to 3 every round keeps the entries from
    // overflowing or fading to zero.
    for (int round = 0; round < 9; ++round) {
        for (int twice = 0; twice < 2; ++twice) {
            float s[3][3];
            for (int r = 0; r < 3; ++r) {
                for (int k = 0; k < 3; ++k) {
                    s[r][k] = c[r][0] * c[0][k] + c[r][1] * c[1][k] + c[r][2] * c[2][k];
                }
            }
            // The product is built in s because each entry still needs the old values of c.
            std::memcpy(c, s, sizeof c);
        }
        const float trace = c[0][0] + c[1][1] + c[2][2];
        // Reached, for example, when a single pixel takes part: it equals the mean, so every
        // deviation is zero. Returning here also avoids dividing by zero below.
        if (trace == 0.0f) {
            return flat();
        }
        const float scale = 3.0f / trace;
        for (auto& row : c) {
            for (float& e : row) {
                e = e * scale;
            }
        }
    }
    // By now the columns are nearly multiples of the axis; the one with the largest diagonal entry
    // has a root well away from zero.
    int column = 0;
    for (int k = 1; k < 3; ++k) {
        column = c[k][k] > c[column][column] ? k : column;
    }
    const float root = std::sqrt(c[column][column]);
    const Vector3 a{{c[0][column] / root, c[1][column] / root, c[2][column] / root}};
    const float length = Dot3(a, a);
    if (length == 0.0f) {
        return flat();
    }
    float tMin = INFINITY, tMax = -INFINITY;
    for (unsigned i = 0; i < 16; ++i) {
        if (part[i]) {
            const float t = Dot3(a, d[i]) / length;
            tMin = t < tMin ? t : tMin;
            tMax = t > tMax ? t : tMax;
        }
    }
    Vector3 e[2];
    for (int axis = 0; axis < 3; ++axis) {
        e[0].v[axis] = m.v[axis] + tMin * a.v[axis];
        e[1].v[axis] = m.v[axis] + tMax * a.v[axis];
    }
    // When one endpoint lies outside 0 to Weight[axis], it slides along the line to the bound,
    // which keeps the direction. When both lie outside, neither moves here and the byte clamp
    // below deals with them.
    for (int axis = 0; axis < 3; ++axis) {
        for (const float bound : {0.0f, Weight[axis]}) {
            const bool beyond0 = bound == 0.0f ? e[0].v[axis] < bound : e[0].v[axis] > bound;
            const bool beyond1 = bound == 0.0f ? e[1].v[axis] < bound : e[1].v[axis] > bound;
            if (beyond0 != beyond1) {
                Vector3& moved = beyond0 ? e[0] : e[1];
                const Vector3& fixed = beyond0 ? e[1] : e[0];
                const float t = (bound - moved.v[axis]) / (fixed.v[axis] - moved.v[axis]);
                for (int k = 0; k < 3; ++k) {
                    moved.v[k] = moved.v[k] + t * (fixed.v[k] - moved.v[k]);
                }
                // Set exactly, because the interpolation above may round to just beside the bound.
                moved.v[axis] = bound;
            }
        }
    }
    std::uint32_t colors[2];
    for (int end = 0; end < 2; ++end) {
        std::uint32_t word = 0;
        for (int axis = 0; axis < 3; ++axis) {
            const float byte = e[end].v[axis] / Weight[axis] * 255.0f;
            const int value = static_cast<int>(byte);
            word |= static_cast<std::uint32_t>(value < 0 ? 0 : value > 255 ? 255 : value) << (8 * axis);
        }
        colors[end] = To565(word);
    }
    // The order of the endpoints selects the block's mode, so it has to be settled before the
    // indices are worked out from p0 to p1.
    if (four ? colors[0] < colors[1] : colors[1] < colors[0]) {
        std::swap(colors[0], colors[1]);
    }
    const Vector3 p0 = ToWeighted(Widened(colors[0])), p1 = ToWeighted(Widened(colors[1]));
    const bool sameEnds = p0.v[0] == p1.v[0] && p0.v[1] == p1.v[1] && p0.v[2] == p1.v[2];
    // Equal endpoints cannot express four-colour mode, and span would be zero in the division
    // below. With left-out pixels the loop gives index 0 instead of dividing.
    if (sameEnds && four) {
        return flat();
    }
    Vector3 span;
    for (int axis = 0; axis < 3; ++axis) {
        span.v[axis] = p1.v[axis] - p0.v[axis];
    }
    std::uint32_t indices = 0;
    // Runs from pixel 15 down, so that after all the shifts pixel 0 sits in the lowest two bits.
    for (unsigned i = 16; i-- > 0;) {
        std::uint32_t index = 3;
        if (part[i] && !four && sameEnds) {
            index = 0;
        } else if (part[i]) {
            Vector3 offset;
            for (int axis = 0; axis < 3; ++axis) {
                offset.v[axis] = v[i].v[axis] - p0.v[axis];
            }
            const float t = Dot3(span, offset) / Dot3(span, span);
            const float steps = four ? 4.0f : 3.0f;
            float x = steps * t;
            // Cuts the span into equal parts. With four colours t = 0.3 gives x = 1.2, step 1 and
            // index 2; t = 1 gives x = 4, which is pulled back to step 3 and index 1.
            x = x < 0.0f ? 0.0f : x >= steps ? steps - 1.0f : x;
            const int step = static_cast<int>(x);
            static constexpr std::uint32_t FourColor[4] = {0, 2, 3, 1}, ThreeColor[3] = {0, 2, 1};
            index = four ? FourColor[step] : ThreeColor[step];
        }
        indices = indices << 2 | index;
    }
    return {colors[0], colors[1], indices};
}

ColorWords ReadColorWords(const BYTE* block) {
    // Little-endian words; the top byte becomes unsigned before its shift so that it stays clear
    // of the sign bit of int.
    return {std::uint32_t(block[0] | block[1] << 8), std::uint32_t(block[2] | block[3] << 8),
            std::uint32_t(block[4] | block[5] << 8 | block[6] << 16) | std::uint32_t(block[7]) << 24};
}

// Two colours spread over the block by a pattern; pixels in `holes` are black, which the key
// 0 to 0 leaves out of the fit.
void FillTwoColors(Pixels& pixels, std::uint32_t first, std::uint32_t second, std::uint32_t pattern,
                   std::uint32_t holes) {
    // A bit in holes wins over the same bit in pattern. Pattern 0xEE1C gives pixels 0 and 1 the
    // first colour, 2 and 3 the second.
    for (unsigned i = 0; i < 16; ++i) {
        pixels[i] = holes >> i & 1u ? 0xFF000000u : 0xFF000000u | (pattern >> i & 1u ? second : first);
    }
}

// Low lies above high, so no byte passes both comparisons and every pixel takes part.
constexpr std::uint32_t OpaqueKeyLow = 0x00FFFFFFu, OpaqueKeyHigh = 0x00000000u;

// The mean and covariance add up the pixels in order, 0 to 15. These blocks come out otherwise
// when the sums are split into partial sums: a red byte just below a multiple of 8 (31.99
// instead of 32 in the first) truncates to another 5-bit value.
TEST(DxtColorFitSums, TwoColourBlocksFollowThePixelOrder) {
    struct Case {
        std::uint32_t first, second, pattern, holes;
        ColorWords expected;  // endpoints checked against an independent float32 evaluation
    };
    const Case cases[] = {
        {0x221B0B, 0x207E6A, 0xEE1C, 0x0000, {0x20C1, 0x1BED, 0x54540150}},
        {0x0B6303, 0x08AB76, 0x1165, 0x0000, {0x0D4E, 0x0B00, 0x54544144}},
        {0x480140, 0x688870, 0x99A3, 0x0000, {0x6C4D, 0x4807, 0x14141150}},
        {0x688AF2, 0xE008C9, 0xB295, 0x0022, {0x6C5E, 0xE059, 0x45044D1D}},  // three colours
        {0xF845EE, 0xF1A9CC, 0x77A8, 0x8014, {0xF23D, 0xF559, 0xD5154770}},
    };
    for (const Case& c : cases) {
        Pixels pixels;
        FillTwoColors(pixels, c.first, c.second, c.pattern, c.holes);
        const std::uint32_t keyLow = c.holes ? 0 : OpaqueKeyLow, keyHigh = c.holes ? 0 : OpaqueKeyHigh;
        SCOPED_TRACE(testing::Message() << std::hex << c.first << " " << c.second << " " << c.pattern);
        EXPECT_EQ(ReferenceFit(pixels, keyLow, keyHigh, Summation::InOrder), c.expected);
        // Proves that the case is sensitive to the order; without it a block could match under
        // either summation.
        EXPECT_NE(ReferenceFit(pixels, keyLow, keyHigh, Summation::Interleaved), c.expected);
        BYTE block[8];
        FitColorBlock(pixels, block, keyLow, keyHigh);
        EXPECT_EQ(ReadColorWords(block), c.expected);
    }
}

// Blocks fitted many at a time, whatever lane each lands in, give the in-order fit exactly:
// two colours, two colours with left-out pixels, and noisy gradients.
TEST(DxtColorFitSums, BatchedFitsMatchTheInOrderReference) {
    TestRandom random(7);
    const std::size_t count = 1003;  // groups of four and a remainder
    std::vector<std::uint32_t> pixels(count * DxtBlockPixels);
    std::vector<ColorFitRequest> requests(count);
    std::vector<BYTE> blocks(count * 8);
    for (std::size_t b = 0; b < count; ++b) {
        Pixels& block = *reinterpret_cast<Pixels*>(&pixels[b * DxtBlockPixels]);
        const std::uint32_t first = random.Next() & 0xFFFFFFu, second = random.Next() & 0xFFFFFFu;
        // Every third block gets random holes, and the next one is overwritten below with a
        // gradient.
        const std::uint32_t pattern = random.Next() & 0xFFFFu, holes = b % 3 == 1 ? random.Next() & 0xFFFFu : 0;
        FillTwoColors(block, first, second, pattern, holes);
        if (b % 3 == 2) {
            for (unsigned i = 0; i < 16; ++i) {
                block[i] = 0xFF000000u | ((first + i * 0x00040302u + (random.Next() & 0x070707u)) & 0xFFFFFFu);
            }
        }
        // The requests point into pixels and blocks, so both vectors have their full size before
        // the loop and must not grow.
        requests[b] = holes ? ColorFitRequest{block, &blocks[b * 8], 0, 0}
                            : ColorFitRequest{block, &blocks[b * 8], OpaqueKeyLow, OpaqueKeyHigh};
    }
    FitColorBlocks(requests.data(), count);
    std::size_t orderMatters = 0;
    for (std::size_t b = 0; b < count; ++b) {
        const Pixels& block = *reinterpret_cast<const Pixels*>(requests[b].pixels);
        const ColorWords expected = ReferenceFit(block, requests[b].keyLow, requests[b].keyHigh, Summation::InOrder);
        ASSERT_EQ(ReadColorWords(&blocks[b * 8]), expected) << "block " << b;
        // Counts the blocks where the interleaved sums give another result; more than 50 of the
        // 1003 must do so.
        orderMatters +=
            expected == ReferenceFit(block, requests[b].keyLow, requests[b].keyHigh, Summation::Interleaved) ? 0 : 1;
    }
    // The blocks tell the two orders apart often enough for the comparison to mean something.
    EXPECT_GT(orderMatters, count / 20);
}

}  // namespace
