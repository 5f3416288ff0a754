/*
 * Computes vertex sizes from format codes and vertex counts from primitive counts. Both functions
 * depend on their arguments alone and answer 0 for input they refuse, so callers must test for 0
 * before using the result, as VertexBuffer::Create does.
 */
#include "platform/d3d8/vertex_format.h"

#include <cstdint>

namespace zq::d3d8 {

UINT VertexSize(DWORD fvf) {
    // The upper 16 bits are all accepted because they hold the texture coordinate formats, two
    // bits for each set.
    constexpr DWORD KnownBits = D3DFVF_POSITION_MASK | D3DFVF_NORMAL | D3DFVF_PSIZE | D3DFVF_DIFFUSE | D3DFVF_SPECULAR |
                                D3DFVF_TEXCOUNT_MASK | D3DFVF_LASTBETA_UBYTE4 | 0xFFFF0000u;
    if ((fvf & ~KnownBits) != 0) {
        return 0;
    }
    UINT size = 0;
    switch (fvf & D3DFVF_POSITION_MASK) {
    case D3DFVF_XYZ: size = 12; break;
    case D3DFVF_XYZRHW: size = 16; break;
    case D3DFVF_XYZB1: size = 16; break;
    case D3DFVF_XYZB2: size = 20; break;
    case D3DFVF_XYZB3: size = 24; break;
    case D3DFVF_XYZB4: size = 28; break;
    case D3DFVF_XYZB5: size = 32; break;
    default: return 0;  // a vertex needs a position
    }
    if ((fvf & D3DFVF_XYZRHW) == D3DFVF_XYZRHW && (fvf & D3DFVF_NORMAL) != 0) {
        return 0;  // transformed vertices carry no normal
    }
    if (fvf & D3DFVF_NORMAL) {
        size += 12;
    }
    if (fvf & D3DFVF_PSIZE) {
        size += 4;
    }
    if (fvf & D3DFVF_DIFFUSE) {
        size += 4;
    }
    if (fvf & D3DFVF_SPECULAR) {
        size += 4;
    }
    const DWORD texCount = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    // Eight sets use up bits 16 to 31, so a higher count would shift past the code's end.
    if (texCount > 8) {
        return 0;
    }
    for (DWORD i = 0; i < texCount; ++i) {
        // A set without format bits has two floats: position, normal and one such set take 12 + 12
        // + 8 = 32 bytes. The default case is four floats.
        switch ((fvf >> (16 + 2 * i)) & 3u) {
        case D3DFVF_TEXTUREFORMAT1: size += 4; break;
        case D3DFVF_TEXTUREFORMAT2: size += 8; break;
        case D3DFVF_TEXTUREFORMAT3: size += 12; break;
        default: size += 16; break;
        }
    }
    return size;
}

UINT VerticesOfPrimitives(D3DPRIMITIVETYPE type, UINT primitiveCount) {
    // Counted in 64 bits so overflow is seen: 0x55555556 listed triangles need 0x100000002
    // vertices, which 32 bits would wrap to 2; the result is 0 instead.
    const std::uint64_t n = primitiveCount;
    std::uint64_t vertices = 0;
    switch (type) {
    case D3DPT_POINTLIST: vertices = n; break;
    case D3DPT_LINELIST: vertices = 2 * n; break;
    case D3DPT_LINESTRIP: vertices = n + 1; break;
    case D3DPT_TRIANGLELIST: vertices = 3 * n; break;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN: vertices = n + 2; break;
    default: return 0;
    }
    return vertices > 0xFFFFFFFFu ? 0 : static_cast<UINT>(vertices);
}

}  // namespace zq::d3d8
