// Frames per second of the software rasteriser on scenes shaped like the effects' heaviest:
//   quads:   47 overlapping full-screen quads, bilinear textured, alpha blended;
//   turned:  46 overlapping full-screen squares, point sampled and magnified, each turned a little
//            further about the view axis, of one colour each, alpha blended;
//   strips:  400 lit, textured, blended, fogged line strips of 49 segments over two textured quads;
//   sprites: 2,000 additive point sprites of about 10 pixels, drawn in batches of 100.
// Arguments: width, height, threads (0 = one per core).
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/d3d8/raster/renderer.h"

namespace {

using zq::raster::PipelineState;
using zq::raster::Renderer;
using zq::raster::SampledTexture;
using zq::raster::SampledTexturePtr;
using zq::raster::VertexStream;

// Drives the rasteriser directly, without the Direct3D device above it. Each benchmark prepares a
// pipeline state and vertex vectors before timing, then per iteration clears the target, issues
// its draws and calls Finish. The two quad scenes share their state setup and loop, while the
// strip and sprite scenes have their own. Textures and sprite positions come from generators with
// fixed seeds, so runs draw the same scenes. Streams point into the scenes' vectors, which
// therefore have to outlive the draws.
struct TexturedVertex {
    float x, y, z, u, v;
};
// The member order is what D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1 prescribes, 24 bytes without
// padding. Moving a member would make the stream's format flags describe the wrong bytes.
struct ColoredTexturedVertex {
    float x, y, z;
    D3DCOLOR color;
    float u, v;
};
struct ColoredVertex {
    float x, y, z;
    D3DCOLOR color;
};

// Left-handed projection for row vectors. _34 copies view depth into w, and depth maps nearZ to 0
// and farZ to 1: with 1 and 200, _33 is about 1.005 and _43 about -1.005, so z = 200 gives 200 /
// 200. Both axes share one scale, so the picture stretches with the target's aspect ratio.
D3DMATRIX Perspective(float fov, float nearZ, float farZ) {
    D3DMATRIX m = {};
    const float yScale = 1.0f / std::tan(fov * 0.5f);
    m._11 = yScale;
    m._22 = yScale;
    m._33 = farZ / (farZ - nearZ);
    m._34 = 1.0f;
    m._43 = -nearZ * farZ / (farZ - nearZ);
    return m;
}

// Left-handed view matrix for row vectors, with the camera axes in its columns. World up is fixed
// at +y, so eye and at must differ and the view may not point straight up or down, or normal
// divides by zero. From eye (0, 0, -7) to (0, 3, 0), z is about (0, 0.394, 0.919) and _43 about
// 6.43, the depth of the world origin.
D3DMATRIX LookAt(D3DVECTOR eye, D3DVECTOR at) {
    auto sub = [](D3DVECTOR a, D3DVECTOR b) { return D3DVECTOR{a.x - b.x, a.y - b.y, a.z - b.z}; };
    auto cross = [](D3DVECTOR a, D3DVECTOR b) {
        return D3DVECTOR{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    };
    auto dot = [](D3DVECTOR a, D3DVECTOR b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
    auto normal = [&](D3DVECTOR a) {
        const float l = std::sqrt(dot(a, a));
        return D3DVECTOR{a.x / l, a.y / l, a.z / l};
    };
    const D3DVECTOR z = normal(sub(at, eye));
    const D3DVECTOR x = normal(cross(D3DVECTOR{0, 1, 0}, z));
    const D3DVECTOR y = cross(z, x);
    D3DMATRIX m = {};
    m._11 = x.x, m._12 = y.x, m._13 = z.x;
    m._21 = x.y, m._22 = y.y, m._23 = z.y;
    m._31 = x.z, m._32 = y.z, m._33 = z.z;
    m._41 = -dot(x, eye), m._42 = -dot(y, eye), m._43 = -dot(z, eye), m._44 = 1.0f;
    return m;
}

SampledTexturePtr NoiseTexture(UINT side, std::uint32_t alphaMask) {
    auto texture = std::make_shared<SampledTexture>();
    zq::raster::SampledLevel level;
    level.width = level.height = side;
    level.texels.resize(static_cast<std::size_t>(side) * side);
    std::uint32_t seed = 12345;
    for (std::uint32_t& t : level.texels) {
        seed = seed * 1664525u + 1013904223u;
        // The shift clears the top byte, so alphaMask alone sets alpha, 0x80000000 giving 128 of
        // 255. It also drops the generator's low bits, the least random ones with a power-of-two
        // modulus.
        t = (seed >> 8) | alphaMask;
    }
    texture->levels.push_back(std::move(level));
    return texture;
}

// Hands on the vector's own storage, so the vector must not be reallocated while the stream is in
// use. The 188 vertices of 47 quads make 4512 bytes with a stride of 24.
template <class Vertex>
VertexStream Stream(const std::vector<Vertex>& v, DWORD fvf) {
    return {v.data(), v.size() * sizeof(Vertex), sizeof(Vertex), fvf};
}

struct Frame {
    Frame(benchmark::State& state)
        : width(static_cast<int>(state.range(0))), height(static_cast<int>(state.range(1))),
          pixels(static_cast<std::size_t>(width * height)) {
        renderer.SetThreadCount(static_cast<unsigned>(state.range(2)));
        renderer.SetTarget({pixels.data(), width, height, width * 4});
        viewport = {0, 0, static_cast<DWORD>(width), static_cast<DWORD>(height), 0.0f, 1.0f};
    }
    // Declaration order matters: width and height are initialised before pixels, whose size uses
    // them, and the renderer is destroyed before the pixel memory it draws into.
    int width, height;
    std::vector<std::uint32_t> pixels;
    Renderer renderer;
    D3DVIEWPORT8 viewport;
};

void Report(benchmark::State& state, const Renderer& renderer) {
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    // Read back from the renderer, because the argument can be 0.
    state.counters["threads"] = static_cast<double>(renderer.ThreadCount());
}

// Unlit, textured x diffuse, alpha blended: the quad scenes' states.
PipelineState BlendedTexturing(const Frame& frame, SampledTexturePtr texture) {
    PipelineState s;
    s.viewport = frame.viewport;
    s.states.lighting = FALSE;
    s.states.alphaBlendEnable = TRUE;
    s.states.srcBlend = D3DBLEND_SRCALPHA;
    s.states.destBlend = D3DBLEND_INVSRCALPHA;
    s.stage0.colorArg2 = D3DTA_DIFFUSE;
    s.stage0.alphaOp = D3DTOP_MODULATE;
    s.stage0.alphaArg2 = D3DTA_DIFFUSE;
    s.texture = std::move(texture);
    return s;
}

// Each frame: the quads of four vertices in `quads`, one after the other, as fans.
void DrawQuads(benchmark::State& state, Frame& frame, const PipelineState& s,
               const std::vector<ColoredTexturedVertex>& quads) {
    const VertexStream stream = Stream(quads, D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    for (auto _ : state) {
        frame.renderer.Clear(frame.viewport, 0, nullptr, 0);
        for (UINT i = 0; i < quads.size() / 4; ++i) {
            frame.renderer.Draw(s, D3DPT_TRIANGLEFAN, stream, i * 4, 2);
        }
        frame.renderer.Finish();
    }
    Report(state, frame.renderer);
}

void BlendedQuads(benchmark::State& state) {
    Frame frame(state);
    PipelineState s = BlendedTexturing(frame, NoiseTexture(256, 0xFF000000u));
    s.stage0.magFilter = s.stage0.minFilter = D3DTEXF_LINEAR;
    std::vector<ColoredTexturedVertex> quads;
    for (int i = 0; i < 47; ++i) {
        const float shift = static_cast<float>(i) * 0.013f;
        // Each step lowers red by 3, green by 2 and blue by 1. At i = 46 they are 117, 163 and
        // 209, so no channel borrows from its neighbour and alpha stays 0x20.
        const D3DCOLOR c = 0x20000000u | (0x00FFFFFFu - static_cast<std::uint32_t>(i) * 0x030201u);
        quads.push_back({-1, 1, 0.5f, c, shift, shift});
        quads.push_back({1, 1, 0.5f, c, 1.3f + shift, shift});
        quads.push_back({1, -1, 0.5f, c, 1.3f + shift, 1.1f + shift});
        quads.push_back({-1, -1, 0.5f, c, shift, 1.1f + shift});
    }
    DrawQuads(state, frame, s, quads);
}

// Point-sampled (the default filter), magnified, each turned a little further about the view
// axis, of one colour each.
void TurnedPointQuads(benchmark::State& state) {
    Frame frame(state);
    const PipelineState s = BlendedTexturing(frame, NoiseTexture(500, 0x80000000u));
    std::vector<ColoredTexturedVertex> quads;
    for (int i = 0; i < 46; ++i) {
        // The half side grows from 1.3 to 2.2 while the angle reaches 3.15 radians, about half a
        // turn. It stays above |cos| + |sin| of the angle, so each square covers the whole target
        // however it is turned.
        const float angle = static_cast<float>(i) * 0.07f, side = 1.3f + static_cast<float>(i) * 0.02f;
        const float c = std::cos(angle) * side, n = std::sin(angle) * side;
        const D3DCOLOR color = 0x90000000u | (0x00FFFFFFu - static_cast<std::uint32_t>(i) * 0x020301u);
        for (const auto& [x, y, u, v] : {std::array{-1.f, 1.f, 0.f, 0.f}, std::array{1.f, 1.f, 1.f, 0.f},
                                         std::array{1.f, -1.f, 1.f, 1.f}, std::array{-1.f, -1.f, 0.f, 1.f}}) {
            quads.push_back({x * c - y * n, x * n + y * c, 0.5f, color, u, v});
        }
    }
    DrawQuads(state, frame, s, quads);
}

void FoggedStrips(benchmark::State& state) {
    Frame frame(state);
    PipelineState s;
    s.viewport = frame.viewport;
    s.projection = Perspective(0.7853982f, 1.0f, 200.0f);
    s.view = LookAt({0.1f, 3.5f, -4.0f}, {0.1f, -0.5f, 0.0f});
    // The mirror matrix reverses the winding, so culling would drop one of the two backdrop
    // images.
    s.states.cullMode = D3DCULL_NONE;
    s.states.alphaBlendEnable = TRUE;
    s.states.srcBlend = D3DBLEND_SRCALPHA;
    s.states.destBlend = D3DBLEND_INVSRCALPHA;
    s.states.fogEnable = TRUE;
    s.states.fogTableMode = D3DFOG_EXP;
    s.states.fogDensity = 0.2f;
    s.states.fogColor = 0x00FF2040u;
    s.states.ambient = 0x00C08040u;
    s.stage0.colorArg2 = D3DTA_DIFFUSE;
    s.stage0.alphaOp = D3DTOP_MODULATE;
    s.stage0.alphaArg2 = D3DTA_DIFFUSE;
    s.texture = NoiseTexture(128, 0xFF000000u);
    s.material.Ambient = {1, 1, 1, 1};
    s.material.Diffuse = {1, 1, 1, 1};
    // The backdrop and its mirror image: a trapezoid leaning back, drawn twice.
    const std::vector<TexturedVertex> quad = {
        {-4.0f, -0.5f, 3.5f, 1, 1}, {-2.0f, 3.5f, -1.5f, 0, 1}, {2.0f, 3.5f, -1.5f, 0, 0}, {4.0f, -0.5f, 3.5f, 1, 0}};
    std::vector<TexturedVertex> curve(50);
    for (int i = 0; i < 50; ++i) {
        const float t = static_cast<float>(i);
        curve[static_cast<std::size_t>(i)] = {t * 0.07f - 1.6f, std::sin(t * 0.4f) - 1.0f, 0.0f, t * 0.02f, t * 0.02f};
    }
    D3DMATRIX mirror = PipelineState::Identity();
    // With the next line this maps y to -y - 0.8, a reflection about y = -0.4.
    mirror._22 = -1.0f;
    mirror._42 = -0.8f;
    for (auto _ : state) {
        frame.renderer.Clear(frame.viewport, 0, nullptr, 0);
        s.world = PipelineState::Identity();
        // The last strip of the previous frame left this at about 0.018, which would all but hide
        // the backdrop.
        s.material.Diffuse.a = 1.0f;
        frame.renderer.Draw(s, D3DPT_TRIANGLEFAN, Stream(quad, D3DFVF_XYZ | D3DFVF_TEX1), 0, 2);
        s.world = mirror;
        frame.renderer.Draw(s, D3DPT_TRIANGLEFAN, Stream(quad, D3DFVF_XYZ | D3DFVF_TEX1), 0, 2);
        s.world = PipelineState::Identity();
        for (int k = 0; k < 200; ++k) {
            const float f = 0.5f - static_cast<float>(k) * 0.0050251256f;
            // The vertices carry no colour, so the lit alpha is the material's. It follows a bell
            // curve over the strips: f goes from 0.5 to -0.5, giving about 0.018 at both ends and
            // nearly 1 in the middle.
            s.material.Diffuse.a = std::exp(-16.0f * f * f);
            // Rewrites vertices that the previous Draw was given, before Finish, so the loop
            // relies on Draw having read the stream by the time it returns.
            for (TexturedVertex& v : curve) {
                v.y += 0.01f;
            }
            frame.renderer.Draw(s, D3DPT_LINESTRIP, Stream(curve, D3DFVF_XYZ | D3DFVF_TEX1), 0, 49);
            s.world = mirror;
            frame.renderer.Draw(s, D3DPT_LINESTRIP, Stream(curve, D3DFVF_XYZ | D3DFVF_TEX1), 0, 49);
            s.world = PipelineState::Identity();
        }
        for (TexturedVertex& v : curve) {
            // Undoes the 200 steps of 0.01, so the curves start every frame at the same height
            // apart from float rounding.
            v.y -= 2.0f;
        }
        frame.renderer.Finish();
    }
    Report(state, frame.renderer);
}

void AdditiveSprites(benchmark::State& state) {
    Frame frame(state);
    PipelineState s;
    s.viewport = frame.viewport;
    s.projection = Perspective(0.7853982f, 1.0f, 20.0f);
    s.view = LookAt({0.0f, 0.0f, -7.0f}, {0.0f, 3.0f, 0.0f});
    s.states.lighting = FALSE;
    s.states.alphaBlendEnable = TRUE;
    s.states.srcBlend = D3DBLEND_ONE;
    s.states.destBlend = D3DBLEND_ONE;
    s.states.pointSpriteEnable = TRUE;
    s.states.pointScaleEnable = TRUE;
    s.states.pointScaleA = 0.0f;
    // With A at 0 and C at 1, the size on screen is height * pointSize / distance. For height 480,
    // pointSize below is 0.15625, and 480 * 0.15625 / 7.5 gives 10 pixels.
    s.states.pointScaleC = 1.0f;
    s.states.pointSizeMin = 0.0f;
    s.stage0.magFilter = s.stage0.minFilter = D3DTEXF_LINEAR;
    s.stage0.colorArg2 = D3DTA_DIFFUSE;
    s.stage0.alphaOp = D3DTOP_MODULATE;
    s.stage0.alphaArg2 = D3DTA_DIFFUSE;
    s.texture = NoiseTexture(32, 0xFF000000u);
    // About 10 pixels wide at the points' distance of about 7.5 for either height.
    s.states.pointSize = 10.0f * 7.5f / static_cast<float>(frame.height);
    std::vector<ColoredVertex> points;
    std::uint32_t seed = 99;
    auto unit = [&] {
        seed = seed * 1664525u + 1013904223u;
        // 24 bits over 2^24: the result lies in [0, 1) and is exact in a float.
        return static_cast<float>(seed >> 8) / 16777216.0f;
    };
    for (int i = 0; i < 2000; ++i) {
        // Braces evaluate left to right, so the values from unit() fall to x, y and z in a fixed
        // order.
        points.push_back({unit() * 6.0f - 3.0f, unit() * 5.0f + 0.5f, unit() * 3.0f - 1.5f, 0xFF302010u});
    }
    const VertexStream stream = Stream(points, D3DFVF_XYZ | D3DFVF_DIFFUSE);
    for (auto _ : state) {
        frame.renderer.Clear(frame.viewport, 0, nullptr, 0);
        for (UINT batch = 0; batch < 20; ++batch) {
            frame.renderer.Draw(s, D3DPT_POINTLIST, stream, batch * 100, 100);
        }
        frame.renderer.Finish();
    }
    Report(state, frame.renderer);
}

void Sizes(benchmark::internal::Benchmark* b) {
    for (const auto& [w, h] : {std::pair{640, 480}, std::pair{1280, 720}}) {
        for (int threads : {1, 2, 0}) {
            b->Args({w, h, threads});
        }
    }
    // Work on the renderer's other threads is missing from the main thread's CPU time, so rates
    // use wall time.
    b->ArgNames({"width", "height", "threads"})->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BlendedQuads)->Apply(Sizes);
BENCHMARK(TurnedPointQuads)->Apply(Sizes);
BENCHMARK(FoggedStrips)->Apply(Sizes);
BENCHMARK(AdditiveSprites)->Apply(Sizes);

}  // namespace

BENCHMARK_MAIN();
