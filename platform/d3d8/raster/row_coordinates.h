// Texture coordinates along a triangle row on which q does not vary (no perspective across the
// row, as for anything parallel to the screen): there they are linear in the column, so they are
// kept as exact fixed-point linear functions of it. Each pixel's position is then an integer
// multiply-add, the same in whatever span (tile) the pixel is drawn, and the samplers get it
// without the per-pixel floating-point conversion.
#pragma once

#include <algorithm>
#include <cstdint>

#include "platform/d3d8/raster/raster_types.h"

namespace zq::raster {

constexpr int RowFractionBits = 16;  // texels x 65536
constexpr std::int64_t RowOne = std::int64_t{1} << RowFractionBits;

// value(x) = start + step * x for column x, in texels x 65536, for u and for v.
struct RowTexels {
    std::int64_t start[2];
    std::int64_t step[2];
};

// A triangle's rows in that form over a level of width x height texels, worked out once for the
// triangle so that each row costs a few multiply-adds. Row() is false where q varies along the
// rows or the coordinates are too large for the fixed-point form (the row then goes the
// floating-point way).
class TriangleTexels {
public:
    TriangleTexels(const TriangleSetup& t, float width, float height);
    bool Row(int y, RowTexels& out) const;

private:
    bool affine_;     // q does not vary along a row
    bool constantQ_;  // nor down the triangle
    double originY_, qBase_, qDy_;
    double size_[2], atColumnZero_[2], dy_[2], dx_[2];
    // With constant q: start = startBase + startDy * rowOffset, and one step for all rows.
    double startBase_[2], startDy_[2];
    std::int64_t step_[2];
    bool stepsInReach_;
};

// Texel coordinates far outside any texture are pinned to this, so the conversions to int
// (also of the coordinate in 1/64 texel) stay defined.
constexpr float TexelPin = 4.0e6f;

// Positions in 1/64 texel as the samplers take them (the float conversion's pin included):
// for bilinear with texel centres at half texels, rounded to the nearest 1/64; for point
// sampling floored.
constexpr std::int64_t SamplerPin = static_cast<std::int64_t>(TexelPin) * 64;

inline int SamplerPosition(std::int64_t value, bool linear) {
    const std::int64_t offset = linear ? RowOne / 2 - RowOne / 128 : 0;  // half a texel back, 1/128 forward
    const std::int64_t position = (value - offset) >> (RowFractionBits - 6);
    return static_cast<int>(std::clamp(position, -SamplerPin, SamplerPin));
}

// Sampler positions of `count` pixels from column x.
void RowPositions(const RowTexels& row, int x, int count, bool linear, int* fx, int* fy);

// The floating-point form, for any row: perspective-correct u, v and w of `count` pixels of
// row y from column x, one pixel at a time.
void InterpolateRow(const TriangleSetup& t, int y, int x, int count, float* u, float* v, float* w);

}  // namespace zq::raster
