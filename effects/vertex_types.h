// The vertex layouts the effects fill their vertex buffers with.
#pragma once

#include "platform/d3d8.h"

// Position and colour (alpha in the top byte, then red, green, blue).
struct ColoredVertex {
    float x, y, z;
    D3DCOLOR color;
};
inline constexpr DWORD ColoredVertexFormat = D3DFVF_XYZ | D3DFVF_DIFFUSE;
static_assert(sizeof(ColoredVertex) == 16, "the device reads 16-byte vertices");

// Position and one set of texture coordinates.
struct TexturedVertex {
    float x, y, z;
    float u, v;
};
inline constexpr DWORD TexturedVertexFormat = D3DFVF_XYZ | D3DFVF_TEX1;
static_assert(sizeof(TexturedVertex) == 20, "the device reads 20-byte vertices");
