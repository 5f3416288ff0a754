#include "platform/d3d8/raster/row_coordinates.h"

#include <cmath>

namespace zq::raster {
namespace {

// Far beyond any texture yet well inside 64 bits once multiplied by a column (< 2^15).
constexpr double kLargestStart = 0x1p50;
constexpr double kLargestStep = 0x1p40;

// To the nearest integer, halves away from zero, without the library call.
std::int64_t Round(double value) { return static_cast<std::int64_t>(value >= 0.0 ? value + 0.5 : value - 0.5); }

}  // namespace

bool MakeRowTexels(const TriangleSetup& t, int y, float width, float height, RowTexels& out) {
    if (t.q.dx != 0.0f) return false;
    const double rowOffset = static_cast<double>(y) - static_cast<double>(t.originY);
    const double q = static_cast<double>(t.q.base) + static_cast<double>(t.q.dy) * rowOffset;
    if (!(q != 0.0) || !std::isfinite(q)) return false;
    const double perQ = static_cast<double>(kRowOne) / q;
    const AttributePlane* planes[2] = {&t.uq, &t.vq};
    const double sizes[2] = {width, height};
    for (int axis = 0; axis < 2; ++axis) {
        const AttributePlane& p = *planes[axis];
        const double scale = sizes[axis] * perQ;
        const double atRow = static_cast<double>(p.base) + static_cast<double>(p.dy) * rowOffset;
        const double step = static_cast<double>(p.dx) * scale;
        const double start = (atRow - static_cast<double>(p.dx) * static_cast<double>(t.originX)) * scale;
        if (!(std::fabs(step) < kLargestStep) || !(std::fabs(start) < kLargestStart)) return false;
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

}  // namespace zq::raster
