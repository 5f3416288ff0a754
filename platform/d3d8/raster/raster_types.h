// The records that flow between the renderer's stages: vertices after transform and lighting,
// set-up primitives waiting in tile bins, and the per-draw shading state.
#pragma once

#include <emmintrin.h>

#include <bit>
#include <cstdint>

#include "platform/d3d8/raster/renderer.h"

namespace zq::raster {

// Large tiles: their rows are long spans, over which the per-row costs spread, and a line
// segment falls into few of them. Half as high as wide, so that a frame still has tiles enough
// to share evenly between threads. Fixed, so results never depend on threads.
constexpr int TileWidth = 256;
constexpr int TileHeight = 128;
// The most pixels one batch of the pixel stages holds: a tile row, or a line's run inside a tile.
constexpr int BatchPixels = TileWidth > TileHeight ? TileWidth : TileHeight;
constexpr int SubpixelBits = 8;
constexpr float SubpixelScale = 256.0f;

// floor() and ceil() to int without the library call that SSE2 code would make; the callers
// keep |value| well below 2^31.
inline int FloorToInt(float value) {
    const int truncated = static_cast<int>(value);
    return truncated - (static_cast<float>(truncated) > value ? 1 : 0);
}

inline int CeilToInt(float value) {
    const int truncated = static_cast<int>(value);
    return truncated + (static_cast<float>(truncated) < value ? 1 : 0);
}

// Sets `count` pixels (or any 32-bit values: a row's coordinates) to `value`, four at a time
// where it can (the compiler leaves the plain loop one at a time).
template <class Value>
inline void FillPixels(Value* out, int count, Value value) {
    static_assert(sizeof(Value) == 4);
    const __m128i v = _mm_set1_epi32(std::bit_cast<int>(value));
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), v);
    }
    for (; i < count; ++i) {
        out[i] = value;
    }
}

// A vertex in clip space, lit, with texture coordinates of set 0; colours run 0..1.
struct ClipVertex {
    float x, y, z, w;
    float r, g, b, a;
    float u, v;
    float pointSize;  // in pixels, for point lists only
};

// A vertex after the perspective divide and the viewport: pixel coordinates, depth 0..1, and
// q = 1/w with the texture coordinates premultiplied by it for perspective-correct sampling.
struct ScreenVertex {
    float x, y, z, q;
    float uq, vq;
    float r, g, b, a;
};

// value(x, y) = base + dx * (x - originX) + dy * (y - originY) over a triangle.
struct AttributePlane {
    float base, dx, dy;
};

enum class PrimitiveKind : std::uint8_t { Fill, Triangle, Line, Point };

struct TriangleSetup {
    // Edge i covers pixel centre P (fixed point) when A*Px + B*Py + C >= bias (bias 0 or 1).
    std::int64_t edgeA[3], edgeB[3], edgeC[3];
    std::int64_t bias[3];
    float originX, originY;
    AttributePlane q, uq, vq, z;
    AttributePlane r, g, b, a;
    std::uint32_t flatColor;  // used when all vertices share one colour
    bool colorIsFlat;
};

struct LineSetup {
    ScreenVertex ends[2];
    std::uint32_t flatColor;  // used when both ends share one colour
    bool colorIsFlat;
    bool xMajor;
    bool drawEnd;          // the pixel at the far end belongs to this segment
    int majorLo, majorHi;  // the pixels it owns along the major axis, both included
};

// A segment's ends along its major axis (x for an x-major line) and across it.
struct LineAxes {
    float major0, major1, minor0, minor1;
};

inline LineAxes AxesOf(const LineSetup& line) {
    const ScreenVertex& s = line.ends[0];
    const ScreenVertex& e = line.ends[1];
    return line.xMajor ? LineAxes{s.x, e.x, s.y, e.y} : LineAxes{s.y, e.y, s.x, e.x};
}

struct PointSetup {
    float left, top, size;  // the square's top-left corner and side, in pixels
    float u, v;             // texture coordinates when not a sprite
    float depth;            // for fog: w or z, whichever the fog uses
    std::uint32_t color;
    bool sprite;
};

struct Primitive {
    Primitive() {}  // left unset: whoever makes one fills in what its kind uses

    PrimitiveKind kind;
    bool minify;          // the texture is shrunk here: sample with the minification filter
    std::uint32_t shade;  // index of the draw's ShadeState
    int x0, y0, x1, y1;   // covered pixels lie in [x0, x1) x [y0, y1), already inside the target
    // A triangle's edges and planes are far larger than the other kinds' data, so they are kept
    // apart, in their draw's list, in the order of its triangle primitives; the primitive points
    // at them once that list is complete. The records binning and drawing walk stay small.
    union {
        const TriangleSetup* triangle;
        LineSetup line;
        PointSetup point;
        std::uint32_t fillColor;
    };
};

}  // namespace zq::raster
