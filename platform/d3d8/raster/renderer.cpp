// The renderer: a draw is checked and its vertices copied at once; Finish then sets up all
// queued draws over the worker pool, bins their primitives into tiles in drawing order, and
// rasterises the tiles over the pool, each tile's primitives in that order.
#include "platform/d3d8/raster/renderer.h"

#include <sched.h>

#include <algorithm>
#include <deque>
#include <thread>

#include "platform/d3d8/raster/pixel_pipeline.h"
#include "platform/d3d8/raster/primitive_setup.h"
#include "platform/d3d8/raster/tile_raster.h"
#include "platform/d3d8/raster/vertex_processing.h"
#include "platform/d3d8/raster/worker_pool.h"

namespace zq::raster {
namespace {

constexpr int MaximumTargetSide = 16384;
constexpr DWORD MaximumViewportSide = 32768;  // keeps the fixed-point edge products in range
// A queue past these is drawn at once, which bounds its memory without changing the picture:
// every tile still sees its primitives in order.
constexpr std::size_t FlushDraws = 4096;
constexpr std::size_t FlushVertexBytes = std::size_t{16} << 20;
// What drawing a primitive in a tile costs besides its pixels, in pixels, for ordering tiles.
constexpr std::uint64_t StartUpCost = 64;
// The work of each stage for which one more thread is worth waking: a tenth of a millisecond or
// so. Less is done sooner by the threads already running than by one that must wake and fill
// its cache first.
constexpr std::uint64_t VerticesPerThread = 2048;
constexpr std::uint64_t BoxTestsPerThread = std::uint64_t{1} << 16;
constexpr std::uint64_t PixelsPerThread = std::uint64_t{1} << 17;
// Finished draws' vectors are kept for later draws, up to this much memory in all, so a steady
// stream of frames sets up without allocating, and one huge frame is not held on to.
constexpr std::size_t KeptBytes = std::size_t{32} << 20;

// The processors this process may run on (taskset, a container's CPU set), not all the machine
// has: more threads than that only take turns.
unsigned DefaultThreadCount() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof(allowed), &allowed) == 0) {
        return static_cast<unsigned>(std::max(1, CPU_COUNT(&allowed)));
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

// Vertices a draw of `count` primitives reads, or 0 for an unknown primitive type.
std::uint64_t VerticesFor(D3DPRIMITIVETYPE type, std::uint64_t count) {
    switch (type) {
    case D3DPT_POINTLIST: return count;
    case D3DPT_LINELIST: return count * 2;
    case D3DPT_LINESTRIP: return count + 1;
    case D3DPT_TRIANGLELIST: return count * 3;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN: return count + 2;
    default: return 0;
    }
}

}  // namespace

// A primitive's pixel rectangle, small enough to scan once for every tile row (targets are at
// most 16384 pixels a side).
struct PixelBox {
    std::int16_t x0, y0, x1, y1;
};

// One queued draw (or clear): what its set-up needs, and the primitives the set-up made.
struct QueuedDraw {
    PipelineState state;
    SetupContext context;
    VertexLayout layout;
    D3DPRIMITIVETYPE type = D3DPT_POINTLIST;
    UINT primitiveCount = 0;
    UINT vertexCount = 0;
    UINT stride = 0;
    std::size_t vertexOffset = 0;  // into the queue's copy of the vertices
    bool isClear = false;          // its fills are in `primitives` already
    std::vector<Primitive> primitives;
    std::vector<TriangleSetup> triangles;  // what the triangle primitives point at
    std::vector<PixelBox> boxes;           // each primitive's pixels, for binning without touching it
    PixelBox bounds = {};                  // all of them
};

// Turns a draw's vertices into primitives: vertex processing, assembly, clipping, set-up.
// The primitives go to a local vector first (taking over the memory the draw was given) and
// into the draw at the end: draws lie side by side in the queue, and writing to them all along
// would share cache lines between the threads setting up neighbouring draws.
void SetUp(QueuedDraw& draw, const std::uint8_t* vertexBytes) {
    if (draw.isClear) {
        return;
    }
    std::vector<Primitive> out = std::move(draw.primitives);  // an earlier draw's memory
    out.clear();
    std::vector<TriangleSetup> triangles = std::move(draw.triangles);
    triangles.clear();
    // Lines and points make at most one primitive each.
    if (draw.type == D3DPT_POINTLIST || draw.type == D3DPT_LINELIST || draw.type == D3DPT_LINESTRIP) {
        out.reserve(draw.primitiveCount);
    }
    thread_local std::vector<ClipVertex> vertices;
    vertices.resize(draw.vertexCount);
    ProcessVertices(draw.state, MakeVertexTransforms(draw.state), draw.layout, vertexBytes + draw.vertexOffset,
                    draw.stride, draw.vertexCount, draw.type == D3DPT_POINTLIST, vertices.data());
    const SetupContext& context = draw.context;
    const ClipVertex* v = vertices.data();
    const UINT count = draw.primitiveCount;
    switch (draw.type) {
    case D3DPT_POINTLIST:
        for (UINT i = 0; i < count; ++i) {
            EmitPoint(context, v[i], out);
        }
        break;
    case D3DPT_LINELIST:
        for (UINT i = 0; i < count; ++i) {
            EmitLine(context, v[2 * i], v[2 * i + 1], true, out);
        }
        break;
    case D3DPT_LINESTRIP: EmitLineStrip(context, v, count, out); break;
    case D3DPT_TRIANGLELIST:
        for (UINT i = 0; i < count; ++i) {
            EmitTriangle(context, v[3 * i], v[3 * i + 1], v[3 * i + 2], out, triangles);
        }
        break;
    case D3DPT_TRIANGLESTRIP:
        // Odd triangles swap their first two vertices to keep one winding along the strip.
        for (UINT i = 0; i < count; ++i) {
            if (i % 2 == 0) {
                EmitTriangle(context, v[i], v[i + 1], v[i + 2], out, triangles);
            } else {
                EmitTriangle(context, v[i + 1], v[i], v[i + 2], out, triangles);
            }
        }
        break;
    case D3DPT_TRIANGLEFAN:
        for (UINT i = 0; i < count; ++i) {
            EmitTriangle(context, v[0], v[i + 1], v[i + 2], out, triangles);
        }
        break;
    default: break;
    }
    draw.primitives = std::move(out);
    draw.triangles = std::move(triangles);  // complete: the primitives may point into it
    std::size_t nextTriangle = 0;
    for (Primitive& p : draw.primitives) {
        if (p.kind == PrimitiveKind::Triangle) {
            p.triangle = &draw.triangles[nextTriangle++];
        }
    }
}

void FindBoxes(QueuedDraw& draw) {
    std::vector<PixelBox> boxes = std::move(draw.boxes);
    boxes.resize(draw.primitives.size());
    PixelBox bounds = {INT16_MAX, INT16_MAX, 0, 0};
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const Primitive& p = draw.primitives[i];
        boxes[i] = {static_cast<std::int16_t>(p.x0), static_cast<std::int16_t>(p.y0), static_cast<std::int16_t>(p.x1),
                    static_cast<std::int16_t>(p.y1)};
        bounds = {std::min(bounds.x0, boxes[i].x0), std::min(bounds.y0, boxes[i].y0), std::max(bounds.x1, boxes[i].x1),
                  std::max(bounds.y1, boxes[i].y1)};
    }
    draw.boxes = std::move(boxes);
    draw.bounds = bounds;
}

struct Renderer::Impl {
    RenderTarget target;
    int tilesWide = 0;
    int tilesHigh = 0;
    std::vector<QueuedDraw> queue;
    std::vector<std::uint8_t> vertexBytes;
    std::deque<ShadeState> shades;
    std::vector<std::vector<const Primitive*>> bins;
    std::vector<std::uint64_t> binCosts;  // a rough measure of each tile's work
    std::unique_ptr<WorkerPool> pool = std::make_unique<WorkerPool>(DefaultThreadCount());
    // The vectors of finished draws, cleared, for the next draws to fill.
    struct SpareVectors {
        std::vector<Primitive> primitives;
        std::vector<TriangleSetup> triangles;
        std::vector<PixelBox> boxes;
        std::size_t Bytes() const {
            return primitives.capacity() * sizeof(Primitive) + triangles.capacity() * sizeof(TriangleSetup) +
                   boxes.capacity() * sizeof(PixelBox);
        }
    };
    std::vector<SpareVectors> spares;
    std::size_t spareBytes = 0;

    QueuedDraw& Enqueue() {
        QueuedDraw& draw = queue.emplace_back();
        if (!spares.empty()) {
            SpareVectors& spare = spares.back();
            spareBytes -= spare.Bytes();
            draw.primitives = std::move(spare.primitives);
            draw.triangles = std::move(spare.triangles);
            draw.boxes = std::move(spare.boxes);
            spares.pop_back();
        }
        return draw;
    }

    void KeepVectors() {
        for (QueuedDraw& draw : queue) {
            SpareVectors spare{std::move(draw.primitives), std::move(draw.triangles), std::move(draw.boxes)};
            const std::size_t bytes = spare.Bytes();
            if (spareBytes + bytes > KeptBytes) {
                continue;  // freed here
            }
            spare.primitives.clear();
            spare.triangles.clear();
            spare.boxes.clear();
            spareBytes += bytes;
            spares.push_back(std::move(spare));
        }
    }

    bool HasTarget() const { return target.pixels != nullptr; }

    // Bins the queue's primitives into the tiles of one row, in drawing order.
    // A fill over a whole tile hides everything before it there, which is left out.
    void BinRow(int row) {
        const int top = row * TileHeight;
        const int bottom = top + TileHeight;
        const int tileBottom = std::min(bottom, target.height);
        for (const QueuedDraw& draw : queue) {
            if (draw.bounds.y1 <= top || draw.bounds.y0 >= bottom) {
                continue;
            }
            const std::size_t count = draw.boxes.size();
            for (std::size_t i = 0; i < count; ++i) {
                const PixelBox& box = draw.boxes[i];
                if (box.y1 <= top || box.y0 >= bottom) {
                    continue;
                }
                const int high = std::min<int>(box.y1, bottom) - std::max<int>(box.y0, top);
                const int tx0 = box.x0 / TileWidth;
                const int tx1 = (box.x1 - 1) / TileWidth;
                for (int tx = tx0; tx <= tx1; ++tx) {
                    const auto tile = static_cast<std::size_t>(row * tilesWide + tx);
                    const int left = tx * TileWidth;
                    if (draw.isClear && box.x0 <= left && box.y0 <= top &&
                        box.x1 >= std::min(left + TileWidth, target.width) && box.y1 >= tileBottom) {
                        bins[tile].clear();
                        binCosts[tile] = 0;
                    }
                    bins[tile].push_back(&draw.primitives[i]);
                    const int wide = std::min<int>(box.x1, left + TileWidth) - std::max<int>(box.x0, left);
                    binCosts[tile] += StartUpCost + static_cast<std::uint64_t>(wide * high);
                }
            }
        }
    }

    void FlushIfFull() {
        if (queue.size() >= FlushDraws || vertexBytes.size() >= FlushVertexBytes) {
            Finish();
        }
    }

    void Finish() {
        if (queue.empty()) {
            return;
        }
        const std::function<void(unsigned)> setUp = [&](unsigned n) {
            SetUp(queue[n], vertexBytes.data());
            FindBoxes(queue[n]);
        };
        std::uint64_t vertices = 0;
        for (const QueuedDraw& draw : queue) {
            vertices += draw.vertexCount;
        }
        pool->Run(static_cast<unsigned>(queue.size()), setUp, pool->SharersFor(vertices, VerticesPerThread));
        // Each row looks at every primitive's box.
        std::uint64_t boxes = 0;
        for (const QueuedDraw& draw : queue) {
            boxes += draw.boxes.size();
        }
        const std::function<void(unsigned)> binRow = [&](unsigned row) { BinRow(static_cast<int>(row)); };
        pool->Run(static_cast<unsigned>(tilesHigh), binRow,
                  pool->SharersFor(boxes * static_cast<std::uint64_t>(tilesHigh), BoxTestsPerThread));

        // Each thread's share is a stretch of neighbouring tiles, the same stretch frame after
        // frame, so a tile's pixels stay in one core's cache; within a share the busiest come
        // first, so the tiles handed on to a thread that ran out are the cheap ones and none is
        // left with a big one at the end. The order of tiles never changes their pixels.
        std::vector<unsigned> busyTiles;
        for (std::size_t i = 0; i < bins.size(); ++i) {
            if (!bins[i].empty()) {
                busyTiles.push_back(static_cast<unsigned>(i));
            }
        }
        const auto busyCount = static_cast<unsigned>(busyTiles.size());
        std::uint64_t pixels = 0;
        for (const unsigned tile : busyTiles) {
            pixels += binCosts[tile];
        }
        const unsigned sharers = pool->SharersFor(pixels, PixelsPerThread);
        for (unsigned p = 0; p < sharers; ++p) {
            std::stable_sort(busyTiles.begin() + pool->ShareStart(p, busyCount, sharers),
                             busyTiles.begin() + pool->ShareStart(p + 1, busyCount, sharers),
                             [&](unsigned a, unsigned b) { return binCosts[a] > binCosts[b]; });
        }
        const std::function<void(unsigned)> raster = [&](unsigned n) {
            const unsigned index = busyTiles[n];
            const int tx = static_cast<int>(index) % tilesWide;
            const int ty = static_cast<int>(index) / tilesWide;
            const TileRect tile = {tx * TileWidth, ty * TileHeight, std::min(target.width, (tx + 1) * TileWidth),
                                   std::min(target.height, (ty + 1) * TileHeight)};
            RasterTile(target, tile, shades, bins[index]);
        };
        pool->Run(busyCount, raster, sharers);
        KeepVectors();
        queue.clear();
        vertexBytes.clear();
        shades.clear();
        for (auto& bin : bins) {
            bin.clear();
        }
        std::fill(binCosts.begin(), binCosts.end(), 0);
    }

    void Clear(const D3DVIEWPORT8& viewport, DWORD rectCount, const D3DRECT* rects, D3DCOLOR color) {
        if (!HasTarget()) {
            return;
        }
        const PixelRect area = ViewportRect(viewport, target.width, target.height);
        if (area.Empty()) {
            return;
        }
        QueuedDraw& clear = Enqueue();
        clear.isClear = true;
        auto add = [&](std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1) {
            Primitive p;
            p.kind = PrimitiveKind::Fill;
            p.shade = 0;
            p.minify = false;
            p.fillColor = color;
            p.x0 = static_cast<int>(std::max<std::int64_t>(x0, area.x0));
            p.y0 = static_cast<int>(std::max<std::int64_t>(y0, area.y0));
            p.x1 = static_cast<int>(std::min<std::int64_t>(x1, area.x1));
            p.y1 = static_cast<int>(std::min<std::int64_t>(y1, area.y1));
            if (p.x0 < p.x1 && p.y0 < p.y1) {
                clear.primitives.push_back(p);
            }
        };
        if (rectCount == 0 || rects == nullptr) {
            add(area.x0, area.y0, area.x1, area.y1);
        } else {
            for (DWORD i = 0; i < rectCount; ++i) {
                add(rects[i].x1, rects[i].y1, rects[i].x2, rects[i].y2);
            }
        }
        FlushIfFull();
    }

    HRESULT Draw(const PipelineState& state, D3DPRIMITIVETYPE type, const VertexStream& stream, UINT startVertex,
                 UINT primitiveCount) {
        VertexLayout layout;
        if (!DescribeVertexFormat(stream.fvf, layout) || stream.stride < layout.size) {
            return D3DERR_INVALIDCALL;
        }
        const std::uint64_t vertexCount = VerticesFor(type, primitiveCount);
        if (vertexCount == 0 && VerticesFor(type, 1) == 0) {
            return D3DERR_INVALIDCALL;
        }
        if (primitiveCount == 0) {
            return D3D_OK;
        }
        if (stream.data == nullptr) {
            return D3DERR_INVALIDCALL;
        }
        const std::uint64_t firstByte = static_cast<std::uint64_t>(startVertex) * stream.stride;
        const std::uint64_t usedBytes = (vertexCount - 1) * stream.stride + layout.size;
        if (firstByte + usedBytes > stream.sizeBytes) {
            return D3DERR_INVALIDCALL;
        }
        if (state.viewport.Width > MaximumViewportSide || state.viewport.Height > MaximumViewportSide) {
            return D3DERR_INVALIDCALL;
        }
        if (!HasTarget()) {
            return D3D_OK;
        }

        SetupContext context;
        context.viewport = state.viewport;
        context.bounds = ViewportRect(state.viewport, target.width, target.height);
        if (context.bounds.Empty()) {
            return D3D_OK;
        }

        shades.push_back(MakeShadeState(state));
        const ShadeState& shade = shades.back();
        context.shade = static_cast<std::uint32_t>(shades.size() - 1);
        context.cull = state.states.cullMode;
        context.flatShading = state.states.shadeMode == D3DSHADE_FLAT;
        context.fogUsesW = shade.fogUsesW;
        context.pointSprite = state.states.pointSpriteEnable != FALSE;
        if (shade.usesTexture && shade.level != nullptr) {
            context.textureWidth = static_cast<float>(shade.level->width);
            context.textureHeight = static_cast<float>(shade.level->height);
            context.wrapU = state.stage0.addressU == D3DTADDRESS_WRAP;
            context.wrapV = state.stage0.addressV == D3DTADDRESS_WRAP;
            context.mirrorU = state.stage0.addressU == D3DTADDRESS_MIRROR;
            context.mirrorV = state.stage0.addressV == D3DTADDRESS_MIRROR;
        }

        // The caller may change its vertices as soon as this returns: keep a copy of the range.
        QueuedDraw& draw = Enqueue();
        draw.state = state;
        draw.context = context;
        draw.layout = layout;
        draw.type = type;
        draw.primitiveCount = primitiveCount;
        draw.vertexCount = static_cast<UINT>(vertexCount);
        draw.stride = stream.stride;
        draw.vertexOffset = vertexBytes.size();
        const auto* first = static_cast<const std::uint8_t*>(stream.data) + firstByte;
        vertexBytes.insert(vertexBytes.end(), first, first + usedBytes);
        FlushIfFull();
        return D3D_OK;
    }

    void SetTarget(const RenderTarget& next) {
        Finish();
        target = RenderTarget{};
        tilesWide = tilesHigh = 0;
        bins.clear();
        binCosts.clear();
        if (next.pixels == nullptr || next.width <= 0 || next.height <= 0 || next.width > MaximumTargetSide ||
            next.height > MaximumTargetSide || next.pitchBytes < next.width * 4 || next.pitchBytes % 4 != 0) {
            return;
        }
        target = next;
        tilesWide = (target.width + TileWidth - 1) / TileWidth;
        tilesHigh = (target.height + TileHeight - 1) / TileHeight;
        bins.resize(static_cast<std::size_t>(tilesWide) * static_cast<std::size_t>(tilesHigh));
        binCosts.resize(bins.size());
    }
};

Renderer::Renderer() : impl_(std::make_unique<Impl>()) {}

Renderer::~Renderer() { impl_->Finish(); }

void Renderer::SetTarget(const RenderTarget& target) { impl_->SetTarget(target); }

void Renderer::Clear(const D3DVIEWPORT8& viewport, DWORD rectCount, const D3DRECT* rects, D3DCOLOR color) {
    impl_->Clear(viewport, rectCount, rects, color);
}

HRESULT Renderer::Draw(const PipelineState& state, D3DPRIMITIVETYPE primitiveType, const VertexStream& stream,
                       UINT startVertex, UINT primitiveCount) {
    return impl_->Draw(state, primitiveType, stream, startVertex, primitiveCount);
}

void Renderer::Finish() { impl_->Finish(); }

void Renderer::SetThreadCount(unsigned count) {
    impl_->Finish();
    const unsigned participants = count == 0 ? DefaultThreadCount() : std::min(count, 256u);
    if (participants != impl_->pool->Participants()) {
        impl_->pool = std::make_unique<WorkerPool>(participants);
    }
}

unsigned Renderer::ThreadCount() const { return impl_->pool->Participants(); }

}  // namespace zq::raster
