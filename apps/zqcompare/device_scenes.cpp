#include "apps/zqcompare/device_scenes.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "effects/geometry.h"
#include "effects/vertex_types.h"

namespace {

constexpr float Aspect = 4.0f / 3.0f;
constexpr D3DCOLOR Backdrop = 0xFF203040;

DWORD FloatWord(float value) { return std::bit_cast<DWORD>(value); }

// A camera at the origin looking down +z, 45 degrees high; world and view are identity.
void SetCamera(IDirect3DDevice8* device) {
    D3DMATRIX identity{};
    for (int i = 0; i < 4; ++i) {
        identity.m[i][i] = 1.0f;
    }
    D3DMATRIX projection;
    PerspectiveFovMatrixLH(&projection, std::numbers::pi_v<float> / 4.0f, Aspect, 1.0f, 100.0f);
    device->SetTransform(D3DTS_WORLD, &identity);
    device->SetTransform(D3DTS_VIEW, &identity);
    device->SetTransform(D3DTS_PROJECTION, &projection);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
}

void BeginFrame(IDirect3DDevice8* device, D3DCOLOR clear = Backdrop) {
    device->Clear(0, nullptr, D3DCLEAR_TARGET, clear, 1.0f, 0);
    device->BeginScene();
    SetCamera(device);
}

void EndFrame(IDirect3DDevice8* device) {
    device->EndScene();
    device->Present(nullptr, nullptr, nullptr, nullptr);
}

// A rectangle at depth z as a fan of four corners, x and y at that depth.
void DrawQuad(IDirect3DDevice8* device, float x0, float y0, float x1, float y1, float z, D3DCOLOR color) {
    const std::array<ColoredVertex, 4> quad = {
        {{x0, y0, z, color}, {x1, y0, z, color}, {x1, y1, z, color}, {x0, y1, z, color}}};
    device->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad.data(), sizeof(ColoredVertex));
}

// Bars of colour behind everything, so blending has something to mix with.
void DrawColourBars(IDirect3DDevice8* device) {
    constexpr std::array<D3DCOLOR, 4> Bars = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    for (size_t i = 0; i < Bars.size(); ++i) {
        const float x = -4.0f + 2.0f * static_cast<float>(i);
        DrawQuad(device, x, -3.0f, x + 2.0f, 3.0f, 8.0f, Bars[i]);
    }
}

// Frame f: one source/destination factor pair of those the effects use, over colour bars,
// with quads of four alphas.
void DrawBlendPairs(IDirect3DDevice8* device, int frame) {
    struct Pair {
        D3DBLEND source;
        D3DBLEND destination;
    };
    constexpr std::array<Pair, 4> Pairs = {{{D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA},
                                            {D3DBLEND_SRCALPHA, D3DBLEND_ONE},
                                            {D3DBLEND_ONE, D3DBLEND_ONE},
                                            {D3DBLEND_ONE, D3DBLEND_INVSRCALPHA}}};
    const Pair& pair = Pairs[static_cast<size_t>(frame) % Pairs.size()];
    BeginFrame(device);
    DrawColourBars(device);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, pair.source);
    device->SetRenderState(D3DRS_DESTBLEND, pair.destination);
    constexpr std::array<DWORD, 4> Alphas = {0x20, 0x60, 0xA0, 0xFF};
    for (size_t i = 0; i < Alphas.size(); ++i) {
        const float y = 2.5f - 1.4f * static_cast<float>(i);
        DrawQuad(device, -3.5f, y - 1.0f, 3.5f, y, 8.0f, Alphas[i] << 24 | 0x00C08040);
    }
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    EndFrame(device);
}

// Frame f: table fog EXP at one of several densities over a floor running from near to far.
void DrawExpFog(IDirect3DDevice8* device, int frame) {
    constexpr std::array<float, 4> Densities = {0.02f, 0.05f, 0.1f, 0.3f};
    BeginFrame(device, 0xFF000000);
    device->SetRenderState(D3DRS_FOGENABLE, TRUE);
    device->SetRenderState(D3DRS_FOGCOLOR, 0xFF8090A0);
    device->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_EXP);
    device->SetRenderState(D3DRS_FOGDENSITY, FloatWord(Densities[static_cast<size_t>(frame) % Densities.size()]));
    // Stripes across the floor, so the fog's steps show against the stripes' edges.
    for (int i = 0; i < 12; ++i) {
        const float z0 = 2.0f + 4.0f * static_cast<float>(i);
        const D3DCOLOR color = i % 2 == 0 ? 0xFFFF2020 : 0xFF20FF20;
        const std::array<ColoredVertex, 4> stripe = {{{-20.0f, -2.0f, z0, color},
                                                      {20.0f, -2.0f, z0, color},
                                                      {20.0f, -2.0f, z0 + 4.0f, color},
                                                      {-20.0f, -2.0f, z0 + 4.0f, color}}};
        device->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE);
        device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, stripe.data(), sizeof(ColoredVertex));
    }
    // Upright quads at rising depths.
    for (int i = 0; i < 5; ++i) {
        const float z = 4.0f + 8.0f * static_cast<float>(i);
        const float x = -0.9f * z * 0.3f + 0.5f * static_cast<float>(i) * z * 0.12f;
        DrawQuad(device, x, -1.0f, x + 0.1f * z, 0.1f * z, z, 0xFFFFFFFF);
    }
    device->SetRenderState(D3DRS_FOGENABLE, FALSE);
    EndFrame(device);
}

// A managed A8R8G8B8 texture of side x side texels, filled through a lock with texel(x, y).
template <class Texel>
IDirect3DTexture8* MakeTexture(IDirect3DDevice8* device, int side, Texel texel) {
    IDirect3DTexture8* texture = nullptr;
    const auto size = static_cast<UINT>(side);
    if (FAILED(device->CreateTexture(size, size, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture))) {
        return nullptr;
    }
    D3DLOCKED_RECT locked{};
    if (SUCCEEDED(texture->LockRect(0, &locked, nullptr, 0))) {
        for (int y = 0; y < side; ++y) {
            auto* row = reinterpret_cast<DWORD*>(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch);
            for (int x = 0; x < side; ++x) {
                row[x] = texel(x, y);
            }
        }
        texture->UnlockRect(0);
    }
    return texture;
}

// An 8x8 checker of 2x2 squares with a one-texel border of another colour on two sides, so
// filtering and wrapping at the texture's edges show.
IDirect3DTexture8* MakeChecker(IDirect3DDevice8* device) {
    return MakeTexture(device, 8, [](int x, int y) -> DWORD {
        if (x == 0 || y == 0) {
            return 0xFF0040FF;
        }
        return (x / 2 + y / 2) % 2 == 0 ? 0xFFFFFFFF : 0xFF000000;
    });
}

// A soft round spot, bright in the middle, for point sprites.
IDirect3DTexture8* MakeSpot(IDirect3DDevice8* device) {
    return MakeTexture(device, 16, [](int x, int y) -> DWORD {
        const float dx = (static_cast<float>(x) - 7.5f) / 7.5f;
        const float dy = (static_cast<float>(y) - 7.5f) / 7.5f;
        const float level = std::fmax(0.0f, 1.0f - std::sqrt(dx * dx + dy * dy));
        const auto value = static_cast<DWORD>(level * 255.0f + 0.5f);
        return value << 24 | value << 16 | value << 8 | 0xFFu;
    });
}

// Frame f: a quad with texture coordinates -0.75 to 2.25 (so the texture repeats), point or
// linear filtering, wrap or clamp.
void DrawFiltering(IDirect3DDevice8* device, int frame) {
    IDirect3DTexture8* texture = MakeChecker(device);
    BeginFrame(device);
    const bool linear = frame % 2 == 1;
    const D3DTEXTUREADDRESS address = frame / 2 % 2 == 0 ? D3DTADDRESS_WRAP : D3DTADDRESS_CLAMP;
    device->SetTexture(0, texture);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, linear ? D3DTEXF_LINEAR : D3DTEXF_POINT);
    device->SetTextureStageState(0, D3DTSS_MINFILTER, linear ? D3DTEXF_LINEAR : D3DTEXF_POINT);
    device->SetTextureStageState(0, D3DTSS_ADDRESSU, address);
    device->SetTextureStageState(0, D3DTSS_ADDRESSV, address);
    const std::array<TexturedVertex, 4> quad = {{{-3.8f, 2.9f, 8.0f, -0.75f, -0.75f},
                                                 {3.8f, 2.9f, 8.0f, 2.25f, -0.75f},
                                                 {3.8f, -2.9f, 8.0f, 2.25f, 2.25f},
                                                 {-3.8f, -2.9f, 8.0f, -0.75f, 2.25f}}};
    device->SetVertexShader(D3DFVF_XYZ | D3DFVF_TEX1);
    device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad.data(), sizeof(TexturedVertex));
    device->SetTexture(0, nullptr);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    EndFrame(device);
    if (texture != nullptr) {
        texture->Release();
    }
}

// Frame f: lighting with no normals, so only the ambient light times the material's ambient
// (plus its emissive) colours the textured quad and a blended quad of coloured vertices; four
// material and light pairs.
void DrawAmbientMaterial(IDirect3DDevice8* device, int frame) {
    struct Lighting {
        D3DCOLOR ambient;
        D3DCOLORVALUE material;
        D3DCOLORVALUE emissive;
    };
    constexpr std::array<Lighting, 4> Cases = {{{0xFFFFFFFF, {1.0f, 1.0f, 1.0f, 1.0f}, {0, 0, 0, 0}},
                                                {0xFF808080, {1.0f, 0.5f, 0.25f, 1.0f}, {0, 0, 0, 0}},
                                                {0xFF40C0FF, {0.75f, 0.75f, 0.75f, 1.0f}, {0.1f, 0.0f, 0.2f, 0.0f}},
                                                {0xFF101010, {1.0f, 1.0f, 1.0f, 1.0f}, {0.5f, 0.5f, 0.5f, 0.0f}}}};
    const Lighting& lighting = Cases[static_cast<size_t>(frame) % Cases.size()];
    IDirect3DTexture8* texture = MakeChecker(device);
    BeginFrame(device);
    D3DMATERIAL8 material{};
    material.Ambient = lighting.material;
    material.Diffuse = lighting.material;
    material.Emissive = lighting.emissive;
    device->SetMaterial(&material);
    device->SetRenderState(D3DRS_LIGHTING, TRUE);
    device->SetRenderState(D3DRS_AMBIENT, lighting.ambient);
    device->SetTexture(0, texture);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    const std::array<TexturedVertex, 4> quad = {{{-3.0f, 2.0f, 8.0f, 0.0f, 0.0f},
                                                 {3.0f, 2.0f, 8.0f, 1.0f, 0.0f},
                                                 {3.0f, -2.0f, 8.0f, 1.0f, 1.0f},
                                                 {-3.0f, -2.0f, 8.0f, 0.0f, 1.0f}}};
    device->SetVertexShader(D3DFVF_XYZ | D3DFVF_TEX1);
    device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad.data(), sizeof(TexturedVertex));
    device->SetTexture(0, nullptr);
    // Lit vertices with a colour of their own, blended: the colour still comes from ambient and
    // material, the alpha from the vertex.
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    DrawQuad(device, -1.0f, -2.8f, 1.0f, -1.2f, 8.0f, 0x80FF2000);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    EndFrame(device);
    if (texture != nullptr) {
        texture->Release();
    }
}

// Frame f: textured point sprites in a row at depths 2 to 40, with one of several sizes and
// distance factors (a, b, c).
void DrawPointSprites(IDirect3DDevice8* device, int frame) {
    struct Scaling {
        float size;
        float a, b, c;
    };
    constexpr std::array<Scaling, 4> Cases = {
        {{0.5f, 0.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 0.0f, 1.0f}, {0.3f, 1.0f, 0.0f, 0.0f}, {2.0f, 0.0f, 1.0f, 0.5f}}};
    const Scaling& scaling = Cases[static_cast<size_t>(frame) % Cases.size()];
    IDirect3DTexture8* texture = MakeSpot(device);
    BeginFrame(device);
    device->SetTexture(0, texture);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    device->SetRenderState(D3DRS_POINTSPRITEENABLE, TRUE);
    device->SetRenderState(D3DRS_POINTSCALEENABLE, TRUE);
    device->SetRenderState(D3DRS_POINTSIZE, FloatWord(scaling.size));
    device->SetRenderState(D3DRS_POINTSIZE_MIN, FloatWord(0.0f));
    device->SetRenderState(D3DRS_POINTSCALE_A, FloatWord(scaling.a));
    device->SetRenderState(D3DRS_POINTSCALE_B, FloatWord(scaling.b));
    device->SetRenderState(D3DRS_POINTSCALE_C, FloatWord(scaling.c));
    std::array<ColoredVertex, 6> points{};
    for (size_t i = 0; i < points.size(); ++i) {
        const float z = 2.0f + 7.6f * static_cast<float>(i);
        points[i] = ColoredVertex{(-0.6f + 0.25f * static_cast<float>(i)) * z, 0.0f, z, 0xFFFFC080};
    }
    device->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    device->DrawPrimitiveUP(D3DPT_POINTLIST, static_cast<UINT>(points.size()), points.data(), sizeof(ColoredVertex));
    device->SetRenderState(D3DRS_POINTSPRITEENABLE, FALSE);
    device->SetRenderState(D3DRS_POINTSCALEENABLE, FALSE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device->SetTexture(0, nullptr);
    EndFrame(device);
    if (texture != nullptr) {
        texture->Release();
    }
}

// Frame f: a star of line strips at many slopes, turned a little more each frame.
void DrawLineStrips(IDirect3DDevice8* device, int frame) {
    BeginFrame(device, 0xFF000000);
    constexpr int Rays = 24;
    std::array<ColoredVertex, 2 * Rays + 1> strip{};
    const float turn = 0.05f * static_cast<float>(frame);
    for (int i = 0; i <= 2 * Rays; ++i) {
        const float angle = turn + std::numbers::pi_v<float> * static_cast<float>(i) / static_cast<float>(Rays);
        const float radius = i % 2 == 0 ? 3.0f : 0.4f;
        strip[static_cast<size_t>(i)] = ColoredVertex{radius * std::cos(angle), radius * std::sin(angle), 8.0f,
                                                      i % 2 == 0 ? 0xFFFFFFFF : 0xFFFF8000};
    }
    device->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    device->DrawPrimitiveUP(D3DPT_LINESTRIP, 2 * Rays, strip.data(), sizeof(ColoredVertex));
    EndFrame(device);
}

// Frame f: textured line strips (as the curtains draw them) at several slopes over a texture of
// eight coloured columns, point sampled, so where each pixel takes its texture coordinate shows.
void DrawTexturedLines(IDirect3DDevice8* device, int frame) {
    IDirect3DTexture8* texture = MakeTexture(device, 8, [](int x, int) -> DWORD {
        constexpr std::array<DWORD, 4> Columns = {0xFFFF4040, 0xFF40FF40, 0xFF4040FF, 0xFFFFFFFF};
        return Columns[static_cast<size_t>(x) % Columns.size()];
    });
    BeginFrame(device, 0xFF000000);
    device->SetTexture(0, texture);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_POINT);
    device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_POINT);
    device->SetVertexShader(D3DFVF_XYZ | D3DFVF_TEX1);
    const float lift = 0.37f * static_cast<float>(frame);
    for (int i = 0; i < 9; ++i) {
        const float y = -2.6f + 0.6f * static_cast<float>(i);
        const float slope = 0.08f * static_cast<float>(i - 4) + 0.01f * lift;
        const std::array<TexturedVertex, 3> strip = {{{-3.7f, y, 8.0f, 0.0f, 0.5f},
                                                      {0.1f + lift * 0.1f, y + 3.8f * slope, 8.0f, 0.5f, 0.5f},
                                                      {3.7f, y - 1.0f * slope, 8.0f, 1.0f, 0.5f}}};
        device->DrawPrimitiveUP(D3DPT_LINESTRIP, 2, strip.data(), sizeof(TexturedVertex));
    }
    device->SetTexture(0, nullptr);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    EndFrame(device);
    if (texture != nullptr) {
        texture->Release();
    }
}

// Frame f: fans that share edges and a centre, drawn additively at half intensity, so a pixel
// drawn twice (or left out) on a shared edge shows; the vertices sit off the pixel grid by a
// little more each frame.
void DrawFanFill(IDirect3DDevice8* device, int frame) {
    BeginFrame(device, 0xFF000000);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    constexpr int Blades = 9;
    std::array<ColoredVertex, Blades + 2> fan{};
    const float shift = 0.013f * static_cast<float>(frame);
    fan[0] = ColoredVertex{shift, -shift, 8.0f, 0xFF606060};
    for (int i = 0; i <= Blades; ++i) {
        const float angle = 2.0f * std::numbers::pi_v<float> * static_cast<float>(i) / static_cast<float>(Blades);
        fan[static_cast<size_t>(i) + 1] = ColoredVertex{3.0f * std::cos(angle) + shift, 2.5f * std::sin(angle), 8.0f,
                                                        0xFF606060};
    }
    device->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, Blades, fan.data(), sizeof(ColoredVertex));
    // Two quads side by side sharing an edge off the grid.
    DrawQuad(device, -3.9f, -2.9f, -2.0f + shift, -2.1f, 8.0f, 0xFF006080);
    DrawQuad(device, -2.0f + shift, -2.9f, -0.1f, -2.1f, 8.0f, 0xFF006080);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    EndFrame(device);
}

// Frame f: a 32x32 texture of 64 random blocks of DXT1, DXT3, DXT5 or DXT4, point sampled at 3x3
// pixels a texel: its colours on the left, its alpha as grey on the right. Random endpoints
// meet every remainder of the interpolations, and half the colour blocks of each format have
// colour0 <= colour1, so which rounding and which colour mode a device samples with shows.
void DrawDxtSampling(IDirect3DDevice8* device, int frame) {
    constexpr std::array<D3DFORMAT, 4> Formats = {D3DFMT_DXT1, D3DFMT_DXT3, D3DFMT_DXT5, D3DFMT_DXT4};
    constexpr UINT Side = 32;
    const D3DFORMAT format = Formats[static_cast<size_t>(frame) % Formats.size()];
    const UINT blockBytes = format == D3DFMT_DXT1 ? 8 : 16;
    IDirect3DTexture8* texture = nullptr;
    if (FAILED(device->CreateTexture(Side, Side, 1, 0, format, D3DPOOL_MANAGED, &texture))) {
        texture = nullptr;
    }
    D3DLOCKED_RECT locked{};
    if (texture != nullptr && SUCCEEDED(texture->LockRect(0, &locked, nullptr, 0))) {
        std::uint32_t state = 0x9E3779B9u * static_cast<std::uint32_t>(frame + 1);
        for (UINT row = 0; row < Side / 4; ++row) {
            BYTE* block = static_cast<BYTE*>(locked.pBits) + row * static_cast<UINT>(locked.Pitch);
            for (UINT byte = 0; byte < Side / 4 * blockBytes; ++byte) {
                state = state * 1664525u + 1013904223u;
                block[byte] = static_cast<BYTE>(state >> 24);
            }
        }
        texture->UnlockRect(0);
    }
    BeginFrame(device, 0xFF000000);
    device->SetTexture(0, texture);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_POINT);
    device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_POINT);
    device->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_TEX1);
    struct ScreenVertex {
        float x, y, z, rhw, u, v;
    };
    for (int half = 0; half < 2; ++half) {
        device->SetTextureStageState(0, D3DTSS_COLORARG1,
                                     half == 0 ? D3DTA_TEXTURE : D3DTA_TEXTURE | D3DTA_ALPHAREPLICATE);
        // Half a pixel off the grid, so that no pixel centre falls on a texel's edge.
        const float left = half == 0 ? 15.5f : 127.5f;
        constexpr float Top = 39.5f;
        constexpr float Size = 3.0f * Side;
        const std::array<ScreenVertex, 4> quad = {{{left, Top, 0.5f, 1.0f, 0.0f, 0.0f},
                                                   {left + Size, Top, 0.5f, 1.0f, 1.0f, 0.0f},
                                                   {left + Size, Top + Size, 0.5f, 1.0f, 1.0f, 1.0f},
                                                   {left, Top + Size, 0.5f, 1.0f, 0.0f, 1.0f}}};
        device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad.data(), sizeof(ScreenVertex));
    }
    device->SetTexture(0, nullptr);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    EndFrame(device);
    if (texture != nullptr) {
        texture->Release();
    }
}

// Frame f: short steep zigzag strips, as the curtains' layers draw them, one in each cell of a
// grid, with ends at screen positions off the pixel grid (a different set each frame), unblended,
// so which pixels each segment owns (its first, its last and its minor coordinate) shows.
void DrawSteepStrips(IDirect3DDevice8* device, int frame) {
    struct ScreenVertex {
        float x, y, z, rhw;
        D3DCOLOR color;
    };
    BeginFrame(device, 0xFF000000);
    device->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    constexpr int Columns = 12;
    constexpr int Rows = 4;
    unsigned seed = 12345u + 977u * static_cast<unsigned>(frame);
    auto fraction = [&seed]() {  // a fixed sequence in [0, 1)
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / 16777216.0f;
    };
    for (int row = 0; row < Rows; ++row) {
        for (int column = 0; column < Columns; ++column) {
            const float left = 20.0f * static_cast<float>(column) + 3.0f;
            const float top = 45.0f * static_cast<float>(row) + 3.0f;
            std::array<ScreenVertex, 4> strip{};
            for (size_t i = 0; i < strip.size(); ++i) {
                // Down, up, down: 10 to 38 pixels high, 1 to 5 wide a segment.
                const float x = left + 4.0f * static_cast<float>(i) + 2.0f * fraction();
                const float y = top + (i % 2 == 0 ? 0.0f : 28.0f) + 10.0f * fraction();
                strip[i] = ScreenVertex{x, y, 0.5f, 1.0f, i % 2 == 0 ? 0xFFFFFFFFu : 0xFF80FF80u};
            }
            device->DrawPrimitiveUP(D3DPT_LINESTRIP, 3, strip.data(), sizeof(ScreenVertex));
        }
    }
    EndFrame(device);
}

}  // namespace

const std::vector<DeviceScene>& DeviceScenes() {
    static const std::vector<DeviceScene> Scenes = {
        {"blend_pairs", "source and destination factor pairs over colour bars", 4, DrawBlendPairs},
        {"fog_exp", "table fog EXP at densities 0.02, 0.05, 0.1 and 0.3", 4, DrawExpFog},
        {"ambient_material", "ambient light times the material's ambient, plus emissive", 4, DrawAmbientMaterial},
        {"point_sprites", "point sprites with four size and scale factor sets at depths 2 to 40", 4, DrawPointSprites},
        {"line_strips", "a line strip at many slopes", 3, DrawLineStrips},
        {"textured_lines", "point-sampled texture coordinates along line strips", 3, DrawTexturedLines},
        {"filtering", "point and linear filtering, wrap and clamp, on an 8x8 checker", 4, DrawFiltering},
        {"fan_fill", "the fill convention on shared edges of fans, drawn additively", 3, DrawFanFill},
        {"dxt_sampling", "random DXT1, DXT3, DXT5 and DXT4 blocks, point sampled: colour and alpha", 4,
         DrawDxtSampling},
        {"steep_strips", "which pixels short steep line segments own, ends off the pixel grid", 3, DrawSteepStrips},
    };
    return Scenes;
}

const DeviceScene* FindDeviceScene(const std::string& name) {
    for (const DeviceScene& scene : DeviceScenes()) {
        if (scene.name == name) {
            return &scene;
        }
    }
    return nullptr;
}
