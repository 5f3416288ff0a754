// Primitive set-up: clipping in clip space, the perspective divide and viewport, culling, and
// the fixed-point edge equations and attribute planes the tile rasteriser walks.
#pragma once

#include <vector>

#include "platform/d3d8/raster/raster_types.h"
#include "platform/d3d8/raster/vertex_processing.h"

namespace zq::raster {

struct SetupContext {
    D3DVIEWPORT8 viewport;
    PixelRect bounds;  // the viewport clipped to the target
    D3DCULL cull = D3DCULL_CCW;
    bool flatShading = false;
    bool fogUsesW = false;
    bool pointSprite = false;
    bool wrapU = false, wrapV = false;                // coordinates may move by whole periods
    bool mirrorU = false, mirrorV = false;            // ... by even periods
    float textureWidth = 0.0f, textureHeight = 0.0f;  // 0 without a texture
    std::uint32_t shade = 0;
};

// A triangle's edges and planes go to `triangles`, one entry for each triangle primitive, in
// the same order (see Primitive::triangle).
void EmitTriangle(const SetupContext& context, ClipVertex a, ClipVertex b, ClipVertex c, std::vector<Primitive>& out,
                  std::vector<TriangleSetup>& triangles);
void EmitLine(const SetupContext& context, const ClipVertex& a, const ClipVertex& b, bool drawEnd,
              std::vector<Primitive>& out);
// The `segments` segments of a strip through vertices[0..segments]; the last owns its end pixel.
void EmitLineStrip(const SetupContext& context, const ClipVertex* vertices, UINT segments, std::vector<Primitive>& out);
void EmitPoint(const SetupContext& context, const ClipVertex& point, std::vector<Primitive>& out);

// Packs a colour of 0..1 floats, rounding each channel; below 0 and NaN give 0, above 1 gives
// 255. All four channels at once: max() gives its second operand, 0, for NaN.
inline std::uint32_t PackColor(float r, float g, float b, float a) {
    __m128 v = _mm_max_ps(_mm_setr_ps(b, g, r, a), _mm_setzero_ps());
    v = _mm_min_ps(v, _mm_set1_ps(1.0f));
    const __m128i channels = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(v, _mm_set1_ps(255.0f)), _mm_set1_ps(0.5f)));
    const __m128i words = _mm_packs_epi32(channels, channels);
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(words, words)));
}

}  // namespace zq::raster
