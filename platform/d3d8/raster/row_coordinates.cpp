/*
 * Turns a triangle's planes of u times q, v times q and q into texture coordinates, one row at a
 * time, in one of two forms. TriangleTexels does the divisions it can once per triangle; Row then
 * gives a fixed-point start and step, which RowPositions evaluates for each column. Where Row
 * returns false, the coordinates come from InterpolateRow, which divides by q at each pixel.
 * Neither form carries a running sum, so a column's value does not depend on where its span
 * begins.
 */
#include "platform/d3d8/raster/row_coordinates.h"

#include <cmath>

namespace zq::raster {
namespace {

// Far beyond any texture yet well inside 64 bits once multiplied by a column (< 2^15).
constexpr double LargestStart = 0x1p50;
constexpr double LargestStep = 0x1p40;

// To the nearest integer, halves away from zero, without the library call.
std::int64_t Round(double value) { return static_cast<std::int64_t>(value >= 0.0 ? value + 0.5 : value - 0.5); }

}  // namespace

TriangleTexels::TriangleTexels(const TriangleSetup& t, float width, float height)
    : affine_(t.q.dx == 0.0f), constantQ_(t.q.dy == 0.0f), originY_(t.originY), qBase_(t.q.base), qDy_(t.q.dy) {
    const AttributePlane* planes[2] = {&t.uq, &t.vq};
    size_[0] = width;
    size_[1] = height;
    const double perQ = static_cast<double>(RowOne) / qBase_;  // used only with constant q
    stepsInReach_ = true;
    for (int axis = 0; axis < 2; ++axis) {
        const AttributePlane& p = *planes[axis];
        dx_[axis] = p.dx;
        dy_[axis] = p.dy;
        // Moves the plane's origin from originX to column 0, because RowPositions multiplies the
        // step by absolute columns: base 3, dx 0.5 and originX 4 give 1.
        atColumnZero_[axis] = static_cast<double>(p.base) - static_cast<double>(p.dx) * static_cast<double>(t.originX);
        const double scale = size_[axis] * perQ;
        startBase_[axis] = atColumnZero_[axis] * scale;
        startDy_[axis] = dy_[axis] * scale;
        const double step = dx_[axis] * scale;
        // Also false for a q of zero, whose values are infinite or not numbers.
        stepsInReach_ = stepsInReach_ && std::fabs(step) < LargestStep;
        // A huge or not-a-number double has no defined conversion to an integer, so Round is
        // skipped for it; Row returns false before it would read the 0.
        step_[axis] = stepsInReach_ ? Round(step) : 0;
    }
}

bool TriangleTexels::Row(int y, RowTexels& out) const {
    if (!affine_) {
        return false;
    }
    const double rowOffset = static_cast<double>(y) - originY_;
    if (constantQ_) {
        if (!stepsInReach_) {
            return false;
        }
        for (int axis = 0; axis < 2; ++axis) {
            const double start = startBase_[axis] + startDy_[axis] * rowOffset;
            // Negating the less-than makes a not-a-number start fail too. The first axis may
            // already be in `out` by then, so its contents mean nothing after false.
            if (!(std::fabs(start) < LargestStart)) {
                return false;
            }
            out.step[axis] = step_[axis];
            out.start[axis] = Round(start);
        }
        return true;
    }
    // Here q changes from row to row, so each row needs its own division; a q of zero gives values
    // that the range tests below reject.
    const double perQ = static_cast<double>(RowOne) / (qBase_ + qDy_ * rowOffset);
    for (int axis = 0; axis < 2; ++axis) {
        const double scale = size_[axis] * perQ;
        const double step = dx_[axis] * scale;
        const double start = (atColumnZero_[axis] + dy_[axis] * rowOffset) * scale;
        if (!(std::fabs(step) < LargestStep) || !(std::fabs(start) < LargestStart)) {
            return false;
        }
        out.step[axis] = Round(step);
        out.start[axis] = Round(start);
    }
    return true;
}

void RowPositions(const RowTexels& row, int x, int count, bool linear, int* fx, int* fy) {
    for (int i = 0; i < count; ++i) {
        const std::int64_t column = x + i;
        fx[i] = SamplerPosition(row.start[0] + row.step[0] * column, linear);
        fy[i] = SamplerPosition(row.start[1] + row.step[1] * column, linear);
    }
}

void InterpolateRow(const TriangleSetup& t, int y, int x, int count, float* u, float* v, float* w) {
    const float rowOffset = static_cast<float>(y) - t.originY;
    const float qRow = t.q.base + t.q.dy * rowOffset;
    const float uRow = t.uq.base + t.uq.dy * rowOffset;
    const float vRow = t.vq.base + t.vq.dy * rowOffset;
    for (int i = 0; i < count; ++i) {
        const float dx = static_cast<float>(x + i) - t.originX;
        const float wi = 1.0f / (qRow + t.q.dx * dx);
        u[i] = (uRow + t.uq.dx * dx) * wi;
        v[i] = (vRow + t.vq.dx * dx) * wi;
        w[i] = wi;
    }
}

}  // namespace zq::raster
