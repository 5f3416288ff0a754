#include "pixels/dxt_color_fit.h"

#include <bit>
#include <cmath>

#include "pixels/pixel_arithmetic.h"

namespace {

// Weights of blue, green and red (0.0820, 0.6094, 0.3086); each is also its axis' upper bound.
const float AxisWeight[3] = {std::bit_cast<float>(0x3DA7EF9Eu), std::bit_cast<float>(0x3F1C01A3u),
                             std::bit_cast<float>(0x3E9E00D2u)};

struct Vec3 {
    float v[3]; // blue, green, red
};

Vec3 Sub(const Vec3& a, const Vec3& b) { return Vec3{{a.v[0] - b.v[0], a.v[1] - b.v[1], a.v[2] - b.v[2]}}; }
float Dot(const Vec3& a, const Vec3& b) { return a.v[0] * b.v[0] + a.v[1] * b.v[1] + a.v[2] * b.v[2]; }

std::uint32_t Channel(std::uint32_t word, unsigned axis) { return (word >> (8 * axis)) & 255u; } // 0 blue, 2 red

Vec3 Weighted(std::uint32_t blue, std::uint32_t green, std::uint32_t red) {
    return Vec3{{static_cast<float>(blue) * AxisWeight[0] * Reciprocal255,
                 static_cast<float>(green) * AxisWeight[1] * Reciprocal255,
                 static_cast<float>(red) * AxisWeight[2] * Reciprocal255}};
}

Vec3 WeightedPixel(std::uint32_t word) { return Weighted(Channel(word, 0), Channel(word, 1), Channel(word, 2)); }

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
void FlatColorBlock(const std::uint32_t (&pixels)[DxtBlockPixels], const Selection& selection, BYTE* block) {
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

using Matrix3 = float[3][3];

// C x C for a symmetric C; the result is symmetric, so the lower half mirrors the upper one
// (the same products summed in the same order).
void SquareSymmetric(Matrix3& c) {
    Matrix3 s;
    for (int i = 0; i < 3; ++i) {
        for (int j = i; j < 3; ++j) {
            s[i][j] = c[i][0] * c[0][j] + c[i][1] * c[1][j] + c[i][2] * c[2][j];
            s[j][i] = s[i][j];
        }
    }
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            c[i][j] = s[i][j];
        }
    }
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

} // namespace

void FitColorBlock(const std::uint32_t (&pixels)[DxtBlockPixels], BYTE* block, std::uint32_t keyLow,
                   std::uint32_t keyHigh) {
    Selection selection;
    for (unsigned i = 0; i < DxtBlockPixels; ++i) {
        bool insideKey = true;
        for (unsigned axis = 0; axis < 3; ++axis) {
            const std::uint32_t value = Channel(pixels[i], axis);
            insideKey = insideKey && Channel(keyLow, axis) <= value && value <= Channel(keyHigh, axis);
        }
        selection.takesPart[i] = !insideKey;
        selection.count += insideKey ? 0 : 1;
    }
    if (selection.count == 0) {
        WriteColorBlock(block, 0x0000, 0xFFFF, 0xFFFFFFFFu);
        return;
    }
    bool allSame = true;
    for (unsigned i = 1; i < DxtBlockPixels; ++i) {
        allSame = allSame && (pixels[i] & 0x00FFFFFFu) == (pixels[0] & 0x00FFFFFFu);
    }
    if (allSame) {
        FlatColorBlock(pixels, selection, block);
        return;
    }
    const bool fourColors = selection.count == DxtBlockPixels;

    Vec3 colors[DxtBlockPixels];
    Vec3 mean{{0, 0, 0}};
    for (unsigned i = 0; i < DxtBlockPixels; ++i) {
        colors[i] = WeightedPixel(pixels[i]);
        if (selection.takesPart[i]) {
            for (int k = 0; k < 3; ++k) {
                mean.v[k] += colors[i].v[k];
            }
        }
    }
    const float count = static_cast<float>(selection.count);
    for (int k = 0; k < 3; ++k) {
        mean.v[k] /= count;
    }
    Vec3 centred[DxtBlockPixels];
    Matrix3 c = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    for (unsigned i = 0; i < DxtBlockPixels; ++i) {
        centred[i] = Sub(colors[i], mean);
        if (selection.takesPart[i]) {
            const Vec3& d = centred[i];
            for (int row = 0; row < 3; ++row) {
                for (int col = 0; col < 3; ++col) {
                    c[row][col] += d.v[row] * d.v[col];
                }
            }
        }
    }

    // The principal axis: C to the power 4^9, renormalised after every round.
    for (int round = 0; round < 9; ++round) {
        SquareSymmetric(c);
        SquareSymmetric(c);
        const float trace = c[0][0] + c[1][1] + c[2][2];
        if (trace == 0.0f) {
            FlatColorBlock(pixels, selection, block);
            return;
        }
        const float scale = 3.0f / trace;
        for (auto& row : c) {
            for (float& element : row) {
                element *= scale;
            }
        }
    }
    int column = 0;
    for (int k = 1; k < 3; ++k) {
        if (c[k][k] > c[column][column]) {
            column = k;
        }
    }
    const float root = std::sqrt(c[column][column]);
    const Vec3 axis{{c[0][column] / root, c[1][column] / root, c[2][column] / root}};
    const float lengthSquared = Dot(axis, axis);
    if (lengthSquared == 0.0f || !(lengthSquared == lengthSquared)) {
        FlatColorBlock(pixels, selection, block);
        return;
    }

    float tMin = 0.0f, tMax = 0.0f;
    bool first = true;
    for (unsigned i = 0; i < DxtBlockPixels; ++i) {
        if (!selection.takesPart[i]) {
            continue;
        }
        const float t = Dot(axis, centred[i]) / lengthSquared;
        if (first || t < tMin) {
            tMin = t;
        }
        if (first || t > tMax) {
            tMax = t;
        }
        first = false;
    }
    Vec3 e0, e1;
    for (int k = 0; k < 3; ++k) {
        e0.v[k] = mean.v[k] + tMin * axis.v[k];
        e1.v[k] = mean.v[k] + tMax * axis.v[k];
    }
    for (int k = 0; k < 3; ++k) {
        ClipAxis(e0, e1, k, 0.0f, true);
        ClipAxis(e0, e1, k, AxisWeight[k], false);
    }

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
        FlatColorBlock(pixels, selection, block);
        return;
    }
    const Vec3 span = Sub(p1, p0);
    const float spanSquared = Dot(span, span);
    static constexpr std::uint32_t FourColorIndex[4] = {0, 2, 3, 1};
    static constexpr std::uint32_t ThreeColorIndex[3] = {0, 2, 1};
    std::uint32_t indices = 0;
    for (unsigned i = DxtBlockPixels; i-- > 0;) {
        std::uint32_t index = 3;
        if (selection.takesPart[i]) {
            if (!fourColors && sameEnds) {
                index = 0;
            } else {
                const float t = Dot(span, Sub(colors[i], p0)) / spanSquared;
                const float steps = fourColors ? 4.0f : 3.0f;
                float x = steps * t;
                x = x < 0.0f ? 0.0f : x;
                const int position = x >= steps ? static_cast<int>(steps) - 1 : TruncateToInt(x);
                index = fourColors ? FourColorIndex[position] : ThreeColorIndex[position];
            }
        }
        indices = indices << 2 | index;
    }
    WriteColorBlock(block, color0, color1, indices);
}

void FitOpaqueColorBlock(const std::uint32_t (&pixels)[DxtBlockPixels], BYTE* block) {
    // Low 255 and high 0 on every channel: no pixel can fall inside.
    FitColorBlock(pixels, block, 0x00FFFFFFu, 0x00000000u);
}
