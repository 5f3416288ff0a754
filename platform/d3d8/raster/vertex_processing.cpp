// Fixed-function vertex processing: the world, view and projection transforms, and lighting
// with the material and the global ambient light (the device has no lights of its own).
#include "platform/d3d8/raster/vertex_processing.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zq::raster {
namespace {

// Turns raw vertex bytes into clip-space records carrying colour, texture coordinates and point
// size. DescribeVertexFormat must come first: it works out from the format code where each field
// lies, and ProcessVertices reads by those offsets, with the matrices MakeVertexTransforms has
// combined. Vertices that arrive already transformed are taken back to clip space, so both kinds
// leave in the same form. ViewportRect stands apart and bounds the viewport in pixels. No state is
// kept between calls; the caller holds the layout, matrices and output.
struct Color4 {
    float r, g, b, a;
};

Color4 Unpack(D3DCOLOR c) {
    constexpr float ByteToUnit = 1.0f / 255.0f;
    // The top byte is alpha, then red, green and blue: 0x80FF0000 gives r = 1, g = b = 0 and a =
    // 128/255, about 0.5.
    return {static_cast<float>((c >> 16) & 0xFFu) * ByteToUnit, static_cast<float>((c >> 8) & 0xFFu) * ByteToUnit,
            static_cast<float>(c & 0xFFu) * ByteToUnit, static_cast<float>(c >> 24) * ByteToUnit};
}

Color4 FromValue(const D3DCOLORVALUE& v) { return {v.r, v.g, v.b, v.a}; }

float ReadFloat(const std::uint8_t* p) {
    float value;
    // Copied bytewise because a vertex field may lie at any address, where reading through a float
    // pointer would be undefined.
    std::memcpy(&value, p, sizeof value);
    return value;
}

D3DCOLOR ReadColor(const std::uint8_t* p) {
    D3DCOLOR value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

float Saturate(float v) { return std::clamp(v, 0.0f, 1.0f); }

// The material colour a lit vertex uses for one role: the vertex's colour when the source
// says so and the vertex has it, else the material's.
Color4 MaterialSource(D3DMATERIALCOLORSOURCE source, BOOL colorVertex, bool hasDiffuse, D3DCOLOR diffuse,
                      const D3DCOLORVALUE& material) {
    if (colorVertex && source == D3DMCS_COLOR1 && hasDiffuse) {
        return Unpack(diffuse);
    }
    return FromValue(material);
}

}  // namespace

// Adds up field sizes in the fixed order a vertex format lays them out, so the order of the tests
// below matters. Position, diffuse and one two-float texture set give diffuse at 12, texture at 16
// and size 24. After a false return the layout may be partly filled.
bool DescribeVertexFormat(DWORD fvf, VertexLayout& layout) {
    layout = VertexLayout{};
    const DWORD position = fvf & D3DFVF_POSITION_MASK;
    UINT offset = 0;
    if (position == D3DFVF_XYZ) {
        offset = 12;
    } else if (position == D3DFVF_XYZRHW) {
        offset = 16;
        layout.pretransformed = true;
    } else {
        return false;
    }
    const DWORD known = D3DFVF_POSITION_MASK | D3DFVF_NORMAL | D3DFVF_PSIZE | D3DFVF_DIFFUSE | D3DFVF_SPECULAR |
                        D3DFVF_TEXCOUNT_MASK | 0xFFFF0000u;
    // An unknown bit could mean bytes not counted here, which would shift every later offset, so
    // the format is refused.
    if ((fvf & ~known) != 0) {
        return false;
    }
    // The normal is only stepped over: ambient and emissive light do not depend on direction.
    if (fvf & D3DFVF_NORMAL) {
        offset += 12;
    }
    if (fvf & D3DFVF_PSIZE) {
        layout.pointSizeOffset = static_cast<int>(offset);
        offset += 4;
    }
    if (fvf & D3DFVF_DIFFUSE) {
        layout.diffuseOffset = static_cast<int>(offset);
        offset += 4;
    }
    if (fvf & D3DFVF_SPECULAR) {
        offset += 4;
    }
    const DWORD sets = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    // The count field can hold up to 15, but the size bits have room for eight sets; a ninth would
    // shift a 32-bit value by 32, which is undefined.
    if (sets > 8) {
        return false;
    }
    for (DWORD set = 0; set < sets; ++set) {
        // Two bits per set above bit 16: 0 two floats, 1 three, 2 four, 3 one.
        static constexpr UINT Floats[4] = {2, 3, 4, 1};
        const UINT floats = Floats[(fvf >> (16 + 2 * set)) & 3u];
        if (set == 0) {
            // Only the first set is recorded. With a single float it has no v to read, so it
            // counts as absent and ProcessVertices writes zeros.
            layout.texCoordOffset = floats >= 2 ? static_cast<int>(offset) : -1;
        }
        offset += floats * 4;
    }
    layout.size = offset;
    return true;
}

// Vertices are row vectors, so the product applies a first and then b; swapping the arguments
// changes the result.
D3DMATRIX Multiply(const D3DMATRIX& a, const D3DMATRIX& b) {
    D3DMATRIX r;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
        }
    }
    return r;
}

VertexTransforms MakeVertexTransforms(const PipelineState& state) {
    VertexTransforms t;
    // Kept as well as the full product because point scaling needs the distance from the camera,
    // before projection.
    t.worldView = Multiply(state.world, state.view);
    t.worldViewProjection = Multiply(t.worldView, state.projection);
    return t;
}

PixelRect ViewportRect(const D3DVIEWPORT8& viewport, int targetWidth, int targetHeight) {
    const auto x0 = static_cast<std::int64_t>(viewport.X);
    const auto y0 = static_cast<std::int64_t>(viewport.Y);
    PixelRect rect;
    rect.x0 = static_cast<int>(std::min<std::int64_t>(x0, targetWidth));
    rect.y0 = static_cast<int>(std::min<std::int64_t>(y0, targetHeight));
    // Summed in 64 bits, since X + Width could wrap in 32. For a target 640 wide, X = 600 and
    // Width = 100 give 600 to 640; X = 700 gives 640 to 640, which is empty.
    rect.x1 = static_cast<int>(std::min<std::int64_t>(x0 + viewport.Width, targetWidth));
    rect.y1 = static_cast<int>(std::min<std::int64_t>(y0 + viewport.Height, targetHeight));
    return rect;
}

void ProcessVertices(const PipelineState& state, const VertexTransforms& transforms, const VertexLayout& layout,
                     const std::uint8_t* first, UINT stride, UINT count, bool withPointSize, ClipVertex* out) {
    const RenderStates& rs = state.states;
    const D3DMATRIX& m = transforms.worldViewProjection;
    const D3DMATRIX& wv = transforms.worldView;
    const bool lit = rs.lighting && !layout.pretransformed;
    const Color4 ambient = Unpack(rs.ambient);
    const bool hasDiffuse = layout.diffuseOffset >= 0;
    const D3DVIEWPORT8& vp = state.viewport;
    const float halfWidth = static_cast<float>(vp.Width) * 0.5f;
    const float halfHeight = static_cast<float>(vp.Height) * 0.5f;
    // The colour a vertex gets from its diffuse colour (white where it has none) and the states.
    auto colorOf = [&](D3DCOLOR diffuse) {
        if (!lit) {
            return Unpack(diffuse);
        }
        // No lights: emissive plus global ambient times the material's ambient; the alpha is
        // the diffuse alpha.
        const Color4 ma = MaterialSource(rs.ambientMaterialSource, rs.colorVertex, hasDiffuse, diffuse,
                                         state.material.Ambient);
        const Color4 me = MaterialSource(rs.emissiveMaterialSource, rs.colorVertex, hasDiffuse, diffuse,
                                         state.material.Emissive);
        const Color4 md = MaterialSource(rs.diffuseMaterialSource, rs.colorVertex, hasDiffuse, diffuse,
                                         state.material.Diffuse);
        // Emissive 0.7 with ambient 0.5 and material ambient 0.8 makes 1.1, held to 1. Alpha takes
        // no part in the light sum.
        return Color4{Saturate(me.r + ambient.r * ma.r), Saturate(me.g + ambient.g * ma.g),
                      Saturate(me.b + ambient.b * ma.b), Saturate(md.a)};
    };
    // Without a diffuse colour in the vertices every vertex gets the same one.
    const Color4 shared = colorOf(0xFFFFFFFFu);
    for (UINT i = 0; i < count; ++i) {
        // Widened before multiplying so that a large index times the stride does not wrap in 32
        // bits.
        const std::uint8_t* v = first + static_cast<std::size_t>(i) * stride;
        const float x = ReadFloat(v);
        const float y = ReadFloat(v + 4);
        const float z = ReadFloat(v + 8);
        ClipVertex& o = out[i];
        if (layout.pretransformed) {
            // Undo the viewport so pretransformed vertices take the same path as the rest.
            const float rhw = ReadFloat(v + 12);
            // The fourth float is 1/w; a zero there takes w = 1 instead of dividing by zero.
            const float w = rhw != 0.0f ? 1.0f / rhw : 1.0f;
            const float range = vp.MaxZ - vp.MinZ;
            // With X = 0 and Width = 640, x = 480 becomes 480/320 - 1 = 0.5. Multiplying by w
            // cancels the later division by w. A viewport of no width gives 0.
            o.x = halfWidth > 0.0f ? ((x - static_cast<float>(vp.X)) / halfWidth - 1.0f) * w : 0.0f;
            // Pixel y grows downwards and clip y upwards, hence the flip: the viewport's top edge
            // maps to +1 before the scaling by w.
            o.y = halfHeight > 0.0f ? (1.0f - (y - static_cast<float>(vp.Y)) / halfHeight) * w : 0.0f;
            o.z = (range != 0.0f ? (z - vp.MinZ) / range : z) * w;
            o.w = w;
        } else {
            // Row vector times matrix with an implied fourth component of 1, so the _4x terms add
            // the translation.
            o.x = x * m._11 + y * m._21 + z * m._31 + m._41;
            o.y = x * m._12 + y * m._22 + z * m._32 + m._42;
            o.z = x * m._13 + y * m._23 + z * m._33 + m._43;
            o.w = x * m._14 + y * m._24 + z * m._34 + m._44;
        }
        const Color4 c = hasDiffuse ? colorOf(ReadColor(v + layout.diffuseOffset)) : shared;
        o.r = c.r;
        o.g = c.g;
        o.b = c.b;
        o.a = c.a;
        if (layout.texCoordOffset >= 0) {
            o.u = ReadFloat(v + layout.texCoordOffset);
            o.v = ReadFloat(v + layout.texCoordOffset + 4);
        } else {
            o.u = 0.0f;
            o.v = 0.0f;
        }
        o.pointSize = 0.0f;
        if (withPointSize) {
            // A size stored in the vertex takes precedence over the render state's.
            float size = layout.pointSizeOffset >= 0 ? ReadFloat(v + layout.pointSizeOffset) : rs.pointSize;
            // Pretransformed vertices have no camera-space position to measure a distance from, so
            // their size is taken as pixels.
            if (rs.pointScaleEnable && !layout.pretransformed) {
                // Camera-space size: viewport height x size x sqrt(1 / (A + B d + C d^2)).
                const float ex = x * wv._11 + y * wv._21 + z * wv._31 + wv._41;
                const float ey = x * wv._12 + y * wv._22 + z * wv._32 + wv._42;
                const float ez = x * wv._13 + y * wv._23 + z * wv._33 + wv._43;
                const float distance = std::sqrt(ex * ex + ey * ey + ez * ez);
                const float attenuation = rs.pointScaleA + rs.pointScaleB * distance +
                                          rs.pointScaleC * distance * distance;
                // With A = B = 0, C = 1 and distance 4, the attenuation is 16 and the factor 0.25,
                // so size 0.1 in a viewport 480 high gives 12 pixels. A sum that is not positive
                // has no usable root and takes the maximum.
                size = attenuation > 0.0f ? static_cast<float>(vp.Height) * size * std::sqrt(1.0f / attenuation)
                                          : rs.pointSizeMax;
            }
            // Only NaN differs from itself; the clamp below would let it through, as its
            // comparisons all fail.
            if (!(size == size)) {
                size = 0.0f;  // NaN draws nothing
            }
            // The upper bound is raised to at least the minimum because std::clamp is undefined
            // with crossed bounds: minimum 4 and maximum 2 give 4.
            o.pointSize = std::clamp(size, rs.pointSizeMin, std::max(rs.pointSizeMin, rs.pointSizeMax));
        }
    }
}

}  // namespace zq::raster
