// Rasterising the queued primitives of one tile, in the order they were drawn.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "platform/d3d8/raster/pixel_pipeline.h"
#include "platform/d3d8/raster/raster_types.h"

namespace zq::raster {

struct TileRect {
    int x0, y0, x1, y1;
};

// Draws `order`, the primitives that touch `tile` in drawing order. When the first is a fill
// over the whole tile, the tile's old pixels are not read.
void RasterTile(const RenderTarget& target, const TileRect& tile, const std::deque<ShadeState>& shades,
                const std::vector<const Primitive*>& order);

}  // namespace zq::raster
