// Vertex processing: reads stream 0 by its vertex format, transforms to clip space, lights.
#pragma once

#include <cstdint>

#include "platform/d3d8/raster/raster_types.h"

namespace zq::raster {

// Where a vertex format keeps what the renderer reads; offsets in bytes, -1 when absent.
struct VertexLayout {
    UINT size = 0;
    int pointSizeOffset = -1;
    int diffuseOffset = -1;
    int texCoordOffset = -1;
    bool pretransformed = false;  // D3DFVF_XYZRHW: x, y in pixels, z, then 1/w
};

// False for formats the renderer cannot read (no position, blend weights, unknown bits).
bool DescribeVertexFormat(DWORD fvf, VertexLayout& layout);

D3DMATRIX Multiply(const D3DMATRIX& a, const D3DMATRIX& b);

struct VertexTransforms {
    D3DMATRIX worldView;
    D3DMATRIX worldViewProjection;
};

VertexTransforms MakeVertexTransforms(const PipelineState& state);

// Processes `count` vertices starting at `first`, `stride` bytes apart. `withPointSize` also
// computes each vertex's point size in pixels.
void ProcessVertices(const PipelineState& state, const VertexTransforms& transforms, const VertexLayout& layout,
                     const std::uint8_t* first, UINT stride, UINT count, bool withPointSize, ClipVertex* out);

// The viewport clipped to the target, as pixel bounds; empty when nothing can be drawn.
struct PixelRect {
    int x0, y0, x1, y1;
    bool Empty() const { return x0 >= x1 || y0 >= y1; }
};
PixelRect ViewportRect(const D3DVIEWPORT8& viewport, int targetWidth, int targetHeight);

}  // namespace zq::raster
