// A small render target with a renderer and a pipeline state whose transforms are identity, so
// a test can place vertices by pixel coordinates and read back exact pixels.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/d3d8/raster/renderer.h"

namespace zq::raster::testing {

struct ColoredVertex {
    float x, y, z;
    D3DCOLOR color;
};
struct TexturedVertex {
    float x, y, z, u, v;
};
struct ColoredTexturedVertex {
    float x, y, z;
    D3DCOLOR color;
    float u, v;
};
constexpr DWORD ColoredFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE;
constexpr DWORD TexturedFvf = D3DFVF_XYZ | D3DFVF_TEX1;
constexpr DWORD ColoredTexturedFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;

class Canvas {
public:
    Canvas(int width, int height) : width_(width), height_(height), pixels_(static_cast<std::size_t>(width * height)) {
        renderer.SetTarget({pixels_.data(), width, height, width * 4});
        state.viewport = {0, 0, static_cast<DWORD>(width), static_cast<DWORD>(height), 0.0f, 1.0f};
        state.states.lighting = FALSE;
    }

    // Clip-space x and y of a pixel position under the identity transforms.
    float X(float pixel) const { return pixel / (static_cast<float>(width_) * 0.5f) - 1.0f; }
    float Y(float pixel) const { return 1.0f - pixel / (static_cast<float>(height_) * 0.5f); }

    void Clear(D3DCOLOR color) { renderer.Clear(state.viewport, 0, nullptr, color); }

    template <class Vertex>
    HRESULT Draw(D3DPRIMITIVETYPE type, const std::vector<Vertex>& vertices, DWORD fvf, UINT primitives) {
        return renderer.Draw(state, type, {vertices.data(), vertices.size() * sizeof(Vertex), sizeof(Vertex), fvf}, 0,
                             primitives);
    }

    // The colour at a pixel without the unused X byte.
    std::uint32_t At(int x, int y) {
        renderer.Finish();
        return pixels_[static_cast<std::size_t>(y * width_ + x)] & 0x00FFFFFFu;
    }

    // Pixels whose colour differs from `background`, as a picture of '#' and '.', row by row.
    std::vector<std::string> Mask(std::uint32_t background) {
        std::vector<std::string> rows;
        for (int y = 0; y < height_; ++y) {
            std::string row;
            for (int x = 0; x < width_; ++x) {
                row += At(x, y) == background ? '.' : '#';
            }
            rows.push_back(row);
        }
        return rows;
    }

    const std::vector<std::uint32_t>& Pixels() {
        renderer.Finish();
        return pixels_;
    }

    int Width() const { return width_; }
    int Height() const { return height_; }

    Renderer renderer;
    PipelineState state;

private:
    int width_, height_;
    std::vector<std::uint32_t> pixels_;
};

// A texture of one level from rows of A8R8G8B8 texels.
inline SampledTexturePtr MakeTexture(UINT width, UINT height, std::vector<std::uint32_t> texels) {
    auto texture = std::make_shared<SampledTexture>();
    SampledLevel level;
    level.width = width;
    level.height = height;
    level.texels = std::move(texels);
    texture->levels.push_back(std::move(level));
    return texture;
}

// A projection with w = eye z and z / w = 0.5, so fog and point scaling see eye depth.
inline D3DMATRIX EyeDepthProjection() {
    D3DMATRIX m = {};
    m._11 = 1.0f;
    m._22 = 1.0f;
    m._33 = 0.5f;
    m._34 = 1.0f;
    return m;
}

inline int Red(std::uint32_t c) { return static_cast<int>((c >> 16) & 0xFFu); }
inline int Green(std::uint32_t c) { return static_cast<int>((c >> 8) & 0xFFu); }
inline int Blue(std::uint32_t c) { return static_cast<int>(c & 0xFFu); }

}  // namespace zq::raster::testing
