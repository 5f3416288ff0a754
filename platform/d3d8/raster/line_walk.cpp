/*
 * Gives LineRun its body: the lane kernel built for Lanes128, four columns at a time on plain
 * SSE2.
 */
#include "platform/d3d8/raster/line_walk.h"

#include "platform/d3d8/raster/lane_kernels.h"

namespace zq::raster {

void LineRun(const LineWalk& walk, int first, int count, bool coordinates, float* t, int* minor, float* u, float* v,
             float* w) {
    LineRunGroups<Lanes128>(walk, first, count, coordinates, t, minor, u, v, w);
}

}  // namespace zq::raster
