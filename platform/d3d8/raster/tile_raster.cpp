// Coverage and interpolation per primitive kind; the shading itself is the pixel pipeline's.
// Every value a pixel gets is computed from its own coordinates, never accumulated across a
// row, so a pixel comes out the same whichever tile or thread draws it.
#include "platform/d3d8/raster/tile_raster.h"

#include <algorithm>
#include <cstring>

#include "platform/d3d8/raster/kernel_tier.h"
#include "platform/d3d8/raster/line_walk.h"
#include "platform/d3d8/raster/primitive_setup.h"
#include "platform/d3d8/raster/row_coordinates.h"

namespace zq::raster {
namespace {

constexpr std::size_t PrefetchAhead = 4;

// The pixels a tile draws into: the target itself, or for busy tiles a cache-aligned copy, so
// threads drawing neighbouring tiles do not keep writing to one cache line (the target's rows
// need not be aligned).
struct TileCanvas {
    std::uint32_t* pixels;  // pixel (originX, originY)
    std::ptrdiff_t pitch;   // in pixels
    int originX, originY;

    std::uint32_t* At(int x, int y) const {
        return pixels + static_cast<std::ptrdiff_t>(y - originY) * pitch + (x - originX);
    }
};

std::uint32_t* TargetRow(const RenderTarget& target, int y) {
    return reinterpret_cast<std::uint32_t*>(reinterpret_cast<std::uint8_t*>(target.pixels) +
                                            static_cast<std::ptrdiff_t>(y) * target.pitchBytes);
}

float Evaluate(const AttributePlane& p, float rowOffset, float dx) { return p.base + p.dy * rowOffset + p.dx * dx; }

void RasterFill(const TileCanvas& target, const TileRect& area, std::uint32_t color) {
    const std::uint32_t value = color | 0xFF000000u;
    for (int y = area.y0; y < area.y1; ++y) {
        FillPixels(target.At(area.x0, y), area.x1 - area.x0, value);
    }
}

// Edge e's value at the centre of pixel (x, y); the pixel is on the inner side when it is at
// least the edge's bias.
std::int64_t EdgeValue(const TriangleSetup& t, int e, std::int64_t x, std::int64_t y) {
    return t.edgeA[e] * (x << SubpixelBits) + t.edgeB[e] * (y << SubpixelBits) + t.edgeC[e];
}

// How much of the area is inside, and which edges cross it (bit e for edge e). The edges are
// linear, so the corners decide: all four inside an edge keeps the whole area on its inner side,
// all four outside one edge misses it.
struct Coverage {
    bool none;
    unsigned crossing;
};

Coverage AreaCoverage(const TriangleSetup& t, const TileRect& area) {
    unsigned crossing = 0;
    for (int e = 0; e < 3; ++e) {
        int inside = 0;
        for (const std::int64_t y : {area.y0, area.y1 - 1}) {
            for (const std::int64_t x : {area.x0, area.x1 - 1}) {
                if (EdgeValue(t, e, x, y) >= t.bias[e]) {
                    ++inside;
                }
            }
        }
        if (inside == 0) {
            return {true, 0};
        }
        if (inside != 4) {
            crossing |= 1u << e;
        }
    }
    return {false, crossing};
}

// The columns [lo, hi] of row y inside the three edges, limited to the area; only the edges
// in `crossing` can leave columns out. A first guess in floating point is corrected by exact
// integer tests, so the result is the exact one.
void RowSpan(const TriangleSetup& t, const TileRect& area, unsigned crossing, int y, std::int64_t& lo,
             std::int64_t& hi) {
    lo = area.x0;
    hi = area.x1 - 1;
    const std::int64_t step = std::int64_t{1} << SubpixelBits;
    const std::int64_t py = static_cast<std::int64_t>(y) * step;
    for (int e = 0; e < 3 && lo <= hi; ++e) {
        if ((crossing & (1u << e)) == 0) {
            continue;
        }
        const std::int64_t a = t.edgeA[e] * step;  // value change per column
        const std::int64_t k = t.edgeB[e] * py + t.edgeC[e];
        const std::int64_t bias = t.bias[e];
        auto inside = [&](std::int64_t x) { return a * x + k >= bias; };
        if (a == 0) {
            if (k < bias) {
                hi = lo - 1;
            }
            continue;
        }
        const double guess = std::clamp(static_cast<double>(bias - k) / static_cast<double>(a),
                                        static_cast<double>(lo - 2), static_cast<double>(hi + 2));
        std::int64_t x = static_cast<std::int64_t>(guess);
        if (a > 0) {  // inside from some column on
            while (x > lo - 2 && inside(x - 1)) {
                --x;
            }
            while (x <= hi && !inside(x)) {
                ++x;
            }
            lo = std::max(lo, x);
        } else {  // inside up to some column
            while (x < hi + 2 && inside(x + 1)) {
                ++x;
            }
            while (x >= lo && !inside(x)) {
                --x;
            }
            hi = std::min(hi, x);
        }
    }
}

void RasterTriangle(const TileCanvas& target, const TileRect& area, const Primitive& prim, const ShadeState& shade,
                    PixelBatch& batch) {
    const TriangleSetup& t = *prim.triangle;
    // A triangle's box holds many tiles it does not touch.
    const Coverage coverage = AreaCoverage(t, area);
    if (coverage.none) {
        return;
    }
    const bool whole = coverage.crossing == 0;
    const SampleFunction sampler = prim.minify ? shade.minify : shade.magnify;
    const PositionSampleFunction positionSampler = prim.minify ? shade.minifyAt : shade.magnifyAt;
    const RowSampleFunction rowSampler = prim.minify ? shade.minifyRow : shade.magnifyRow;
    const RowShadeFunction rowShader = t.colorIsFlat ? (prim.minify ? shade.minifyShadeRow : shade.magnifyShadeRow)
                                                     : nullptr;
    const bool linear = IsLinearFilter(prim.minify ? shade.stage.minFilter : shade.stage.magFilter);
    const bool textured = shade.usesTexture && shade.level != nullptr;
    const float texelsWide = textured ? static_cast<float>(shade.level->width) : 0.0f;
    const float texelsHigh = textured ? static_cast<float>(shade.level->height) : 0.0f;
    const TriangleTexels rows(t, texelsWide, texelsHigh);
    const UINT levelSize[2] = {textured ? shade.level->width : 0, textured ? shade.level->height : 0};
    const bool wraps[2] = {shade.stage.addressU == D3DTADDRESS_WRAP, shade.stage.addressV == D3DTADDRESS_WRAP};
    const TierKernels& kernels = KernelsOf(shade);
    for (int y = area.y0; y < area.y1; ++y) {
        std::int64_t lo = area.x0;
        std::int64_t hi = area.x1 - 1;
        if (!whole) {
            RowSpan(t, area, coverage.crossing, y, lo, hi);
        }
        if (lo > hi) {
            continue;
        }
        const int xs = static_cast<int>(lo);
        const int count = static_cast<int>(hi - lo + 1);
        const float rowOffset = static_cast<float>(y) - t.originY;
        batch.count = count;
        // Without perspective across the row, the texture positions come from its exact
        // fixed-point form; they are written for whole groups of eight, as the kernels read them.
        RowTexels row;
        const bool positioned = textured && rows.Row(y, row);
        if (positioned && rowShader != nullptr &&
            rowShader(*shade.level, row, xs, count, t.flatColor, target.At(xs, y))) {
            continue;
        }
        batch.positionSampler = positioned ? positionSampler : nullptr;
        batch.sampled = positioned && rowSampler != nullptr &&
                        rowSampler(*shade.level, row, xs, count, shade.border, batch.texel);
        if (batch.sampled) {
            // The texels are in.
        } else if (positioned && kernels.rowPositions != nullptr && rowSampler == nullptr) {
            // (A row kernel that declined the row means the wide positions would decline it too.)
            kernels.rowPositions(row, xs, count, linear, levelSize, wraps, batch.fx, batch.fy);
        } else if (positioned) {
            RowPositions(row, xs, std::min((count + 7) & ~7, BatchPixels), linear, batch.fx, batch.fy);
        }
        const bool needW = (shade.usesTexture && !positioned) || (shade.fog && shade.fogUsesW);
        if (needW) {
            kernels.interpolateRow(t, y, xs, count, batch.u, batch.v, batch.depth);
        }
        if (shade.fog && !shade.fogUsesW) {
            for (int i = 0; i < count; ++i) {
                batch.depth[i] = Evaluate(t.z, rowOffset, static_cast<float>(xs + i) - t.originX);
            }
        }
        batch.oneDiffuse = t.colorIsFlat && shade.shadeOneColor != nullptr;
        batch.diffuseColor = t.flatColor;
        if (batch.oneDiffuse) {
            // The one-colour modulate reads the colour itself.
        } else if (t.colorIsFlat) {
            FillPixels(batch.diffuse, count, t.flatColor);
        } else {
            for (int i = 0; i < count; ++i) {
                const float dx = static_cast<float>(xs + i) - t.originX;
                batch.diffuse[i] = PackColor(Evaluate(t.r, rowOffset, dx), Evaluate(t.g, rowOffset, dx),
                                             Evaluate(t.b, rowOffset, dx), Evaluate(t.a, rowOffset, dx));
            }
        }
        ShadePixels(shade, sampler, batch, BatchTarget{target.At(xs, y)});
    }
}

void RasterLine(const TileCanvas& target, const TileRect& area, const Primitive& prim, const ShadeState& shade,
                PixelBatch& batch) {
    const LineSetup& line = prim.line;
    const ScreenVertex& s = line.ends[0];
    const ScreenVertex& e = line.ends[1];
    // Walk the major axis over the pixels set-up gave the segment; the minor coordinate rounds
    // to the nearest.
    const auto [major0, major1, minor0, minor1] = AxesOf(line);
    const float span = major1 - major0;
    if (span == 0.0f) {
        return;
    }
    int lo = line.majorLo;
    int hi = line.majorHi;
    const int majorLo = line.xMajor ? area.x0 : area.y0;
    const int majorHi = line.xMajor ? area.x1 : area.y1;
    const int minorLo = line.xMajor ? area.y0 : area.x0;
    const int minorHi = line.xMajor ? area.y1 : area.x1;
    lo = std::max(lo, majorLo);
    hi = std::min(hi, majorHi - 1);
    const float inverseSpan = 1.0f / span;
    const LineWalk walk = {major0, inverseSpan, minor0, minor1 - minor0, s.q, e.q - s.q,
                           s.uq,   e.uq - s.uq, s.vq,   e.vq - s.vq};
    // A segment inside the tile across the minor axis (most are) keeps all its columns here.
    if (!MinorStaysWithin(walk, minorLo, minorHi)) {
        // Only the stretch of the major axis whose minor coordinate can round into this tile.
        const float slope = (minor1 - minor0) * inverseSpan;
        if (slope != 0.0f) {
            // Pinned: a nearly flat line puts these far away (or at infinity).
            auto pin = [](float value) { return std::clamp(value, -1.0e9f, 1.0e9f); };
            const float atLow = pin(major0 + (static_cast<float>(minorLo) - 0.5f - minor0) / slope);
            const float atHigh = pin(major0 + (static_cast<float>(minorHi) - 0.5f - minor0) / slope);
            lo = std::max(lo, FloorToInt(std::min(atLow, atHigh)) - 1);
            hi = std::min(hi, CeilToInt(std::max(atLow, atHigh)) + 1);
        }
        // Every step of the minor coordinate is monotonic in the column, so the columns whose
        // minor coordinate lies in the tile are one run; its ends are found one column at a time,
        // then the run's values all at once. Those start at the run's first pixel, so the stages
        // after read them as they were written.
        auto outside = [&](int column) {
            const int m = MinorAt(walk, column);
            return m < minorLo || m >= minorHi;
        };
        while (lo <= hi && outside(lo)) {
            ++lo;
        }
        while (hi >= lo && outside(hi)) {
            --hi;
        }
    }
    if (lo > hi) {
        return;
    }
    const int count = hi - lo + 1;
    const int major = lo;
    alignas(32) float t[BatchPixels];
    alignas(32) int minor[BatchPixels];
    const bool coordinates = shade.usesTexture || (shade.fog && shade.fogUsesW);
    KernelsOf(shade).lineRun(walk, major, count, coordinates, t, minor, batch.u, batch.v, batch.depth);
    if (shade.fog && !shade.fogUsesW) {
        for (int k = 0; k < count; ++k) {
            batch.depth[k] = s.z + (e.z - s.z) * t[k];
        }
    }
    batch.UsePlainInputs();
    batch.oneDiffuse = line.colorIsFlat && shade.shadeOneColor != nullptr;
    batch.diffuseColor = line.flatColor;
    if (batch.oneDiffuse) {
        // The one-colour kernel reads the colour itself.
    } else if (line.colorIsFlat) {
        FillPixels(batch.diffuse, count, line.flatColor);
    } else {
        for (int k = 0; k < count; ++k) {
            batch.diffuse[k] = PackColor(s.r + (e.r - s.r) * t[k], s.g + (e.g - s.g) * t[k], s.b + (e.b - s.b) * t[k],
                                         s.a + (e.a - s.a) * t[k]);
        }
    }
    // Pixel k lies at (major + k, minor[k]), or the other way round.
    const auto pitch = static_cast<int>(target.pitch);
    const BatchTarget run = line.xMajor
                                ? BatchTarget{target.At(major, target.originY), minor, target.originY, pitch, 1}
                                : BatchTarget{target.At(target.originX, major), minor, target.originX, 1, pitch};
    batch.count = count;
    const SampleFunction sampler = prim.minify ? shade.minify : shade.magnify;
    ShadePixels(shade, sampler, batch, run);
}

void RasterPoint(const TileCanvas& target, const TileRect& area, const Primitive& prim, const ShadeState& shade,
                 PixelBatch& batch) {
    const PointSetup& p = prim.point;
    const int count = area.x1 - area.x0;
    // The kernels read whole groups of eight.
    const int filled = std::min((count + 7) & ~7, BatchPixels);
    const float inverseSize = 1.0f / p.size;
    const SampleFunction sampler = prim.minify ? shade.minify : shade.magnify;
    batch.UsePlainInputs();
    // Only v changes from row to row, and no stage writes its inputs: the rest is set once. A
    // sprite's u, four columns at a time, has the bits of the one-at-a-time formula (a tile row
    // has room for whole groups of four).
    static_assert(BatchPixels % 8 == 0);
    if (p.sprite) {
        const __m128 left = _mm_set1_ps(p.left), scale = _mm_set1_ps(inverseSize);
        for (int i = 0; i < filled; i += 4) {
            const __m128i column = _mm_add_epi32(_mm_set1_epi32(area.x0 + i), _mm_setr_epi32(0, 1, 2, 3));
            _mm_storeu_ps(batch.u + i, _mm_mul_ps(_mm_sub_ps(_mm_cvtepi32_ps(column), left), scale));
        }
    } else {
        FillPixels(batch.u, filled, p.u);
    }
    // Every row samples at the same columns: their positions are worked out once, each row's
    // one position then filled in, where the samplers from coordinates would convert the same
    // coordinates for every row.
    const bool textured = shade.usesTexture && shade.level != nullptr;
    const bool linear = IsLinearFilter(prim.minify ? shade.stage.minFilter : shade.stage.magFilter);
    if (textured) {
        CoordinatePositions(batch.u, filled, static_cast<float>(shade.level->width), linear, batch.fx);
        batch.positionSampler = prim.minify ? shade.minifyAt : shade.magnifyAt;
    }
    if (shade.fog) {
        FillPixels(batch.depth, count, p.depth);
    }
    batch.oneDiffuse = shade.shadeOneColor != nullptr;
    batch.diffuseColor = p.color;
    if (!batch.oneDiffuse) {
        FillPixels(batch.diffuse, count, p.color);
    }
    for (int y = area.y0; y < area.y1; ++y) {
        batch.count = count;
        const float v = p.sprite ? (static_cast<float>(y) - p.top) * inverseSize : p.v;
        if (textured) {
            int position = 0;
            CoordinatePositions(&v, 1, static_cast<float>(shade.level->height), linear, &position);
            FillPixels(batch.fy, filled, position);
        } else {
            FillPixels(batch.v, count, v);
        }
        ShadePixels(shade, sampler, batch, BatchTarget{target.At(area.x0, y)});
    }
}

}  // namespace

void RasterTile(const RenderTarget& target, const TileRect& tile, const std::deque<ShadeState>& shades,
                const std::vector<const Primitive*>& order) {
    // A fill over the whole tile hides the tile's old pixels. It hides what comes before it too,
    // which binning leaves out, so only the first primitive need be looked at.
    const Primitive* front = order.empty() ? nullptr : order.front();
    const bool hidden = front != nullptr && front->kind == PrimitiveKind::Fill && front->x0 <= tile.x0 &&
                        front->y0 <= tile.y0 && front->x1 >= tile.x1 && front->y1 >= tile.y1;
    // The copy pays when the tile's primitives cover it a few times over; a tile drawn little
    // is drawn in place. The pixels come out the same either way.
    std::size_t covered = 0;
    constexpr std::size_t CopyAbove = 2 * TileWidth * TileHeight;
    for (std::size_t n = 0; n < order.size() && covered <= CopyAbove; ++n) {
        const Primitive& prim = *order[n];
        const int w = std::min(tile.x1, prim.x1) - std::max(tile.x0, prim.x0);
        const int h = std::min(tile.y1, prim.y1) - std::max(tile.y0, prim.y0);
        if (w > 0 && h > 0) {
            covered += static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
        }
    }
    const bool copy = covered > CopyAbove;
    alignas(64) std::uint32_t local[TileWidth * TileHeight];
    const TileCanvas canvas = copy ? TileCanvas{local, TileWidth, tile.x0, tile.y0}
                                   : TileCanvas{TargetRow(target, tile.y0) + tile.x0, target.pitchBytes / 4, tile.x0,
                                                tile.y0};
    const int width = tile.x1 - tile.x0;
    const auto rowBytes = sizeof(std::uint32_t) * static_cast<std::size_t>(width);
    if (copy && !hidden) {
        for (int y = tile.y0; y < tile.y1; ++y) {
            std::memcpy(canvas.At(tile.x0, y), TargetRow(target, y) + tile.x0, rowBytes);
        }
    }
    PixelBatch batch;
    for (std::size_t n = 0; n < order.size(); ++n) {
        // Primitives lie far apart in memory; ask for one a few places ahead while this one is
        // drawn, the lines its coordinates are on.
        if (n + PrefetchAhead < order.size()) {
            const auto* ahead = reinterpret_cast<const char*>(order[n + PrefetchAhead]);
            __builtin_prefetch(ahead);
            __builtin_prefetch(ahead + 64);
        }
        const Primitive& prim = *order[n];
        const TileRect area = {std::max(tile.x0, prim.x0), std::max(tile.y0, prim.y0), std::min(tile.x1, prim.x1),
                               std::min(tile.y1, prim.y1)};
        if (area.x0 >= area.x1 || area.y0 >= area.y1) {
            continue;
        }
        switch (prim.kind) {
        case PrimitiveKind::Fill: RasterFill(canvas, area, prim.fillColor); break;
        case PrimitiveKind::Triangle: RasterTriangle(canvas, area, prim, shades[prim.shade], batch); break;
        case PrimitiveKind::Line: RasterLine(canvas, area, prim, shades[prim.shade], batch); break;
        case PrimitiveKind::Point: RasterPoint(canvas, area, prim, shades[prim.shade], batch); break;
        }
    }
    if (copy) {
        for (int y = tile.y0; y < tile.y1; ++y) {
            std::memcpy(TargetRow(target, y) + tile.x0, canvas.At(tile.x0, y), rowBytes);
        }
    }
}

}  // namespace zq::raster
