// The software rasteriser behind the Linux Direct3D 8 device: the contract the device codes
// against. The device keeps the objects and the state; for each draw it hands over a snapshot of
// the pipeline state and the stream-0 vertices, and the renderer draws into the back buffer.
//
// Drawing is deferred: Clear and Draw check their arguments and copy the vertices they use at
// once (so the caller may change or relock the vertex data as soon as they return) and queue the
// rest; Finish does the queued work over the worker threads and returns when the target holds
// every queued pixel. Results never depend on the thread count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/d3d8.h"

namespace zq::raster {

// The 32-bit X8R8G8B8 back buffer, top row first. The memory must stay valid and untouched by
// others from the first Clear or Draw that uses it until Finish returns. Every pixel written
// gets 0xFF in its unused X byte, so destination alpha always reads as 1.
struct RenderTarget {
    std::uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int pitchBytes = 0;  // bytes from one row to the next, at least width * 4
};

// One mip level of a sampled texture: tightly packed 32-bit A8R8G8B8 texels, top row first.
struct SampledLevel {
    UINT width = 0;
    UINT height = 0;
    std::vector<std::uint32_t> texels;
};

// The converted copy of a texture that the sampler reads; level 0 is the largest. The device
// refreshes a level when the application unlocks or updates it, never per draw.
struct SampledTexture {
    std::vector<SampledLevel> levels;
};

// Draws keep the texture alive through this pointer; a queued draw still sees the texture it was
// given. Use RefreshSampledLevel to change one, so a texture in use is copied, not overwritten.
using SampledTexturePtr = std::shared_ptr<const SampledTexture>;

// Converts one locked level of any format of the pixel format table into A8R8G8B8 texels.
// `bits` points at the first row (for DXT formats the first row of 4x4 blocks), `pitch` is the
// distance between rows (block rows for DXT) in bytes. `palette` holds 256 entries of red, green,
// blue, alpha bytes for P8 and A8P8; null means an opaque grey ramp. Channels a format lacks read
// as 1 (alpha) or 0 (colour); a signed channel reads its positive part, 0..1 as 0..255, and
// negative values as 0 (red carries U, green V, blue W or L). Returns D3D_OK, or
// D3DERR_INVALIDCALL for a null pointer, a zero size or one above 32768, a pitch too small for
// the width, or a format outside the table (the level is then left empty).
HRESULT ConvertLevel(D3DFORMAT format, const void* bits, INT pitch, UINT width, UINT height,
                     const std::uint8_t* palette, SampledLevel& level);

// Replaces level `levelIndex` of `texture` (creating the texture or growing its level list as
// needed) with the converted pixels, copying the texture first when a queued draw still holds
// it. Same results as ConvertLevel; on failure the texture is unchanged.
HRESULT RefreshSampledLevel(std::shared_ptr<SampledTexture>& texture, UINT levelIndex, D3DFORMAT format,
                            const void* bits, INT pitch, UINT width, UINT height, const std::uint8_t* palette);

// The render-state values the renderer reads, with Direct3D 8's defaults. Float states are
// floats here (the device turns the DWORD bits back into the float).
struct RenderStates {
    D3DCULL cullMode = D3DCULL_CCW;
    D3DSHADEMODE shadeMode = D3DSHADE_GOURAUD;
    BOOL lighting = TRUE;
    D3DCOLOR ambient = 0;
    BOOL colorVertex = TRUE;
    D3DMATERIALCOLORSOURCE diffuseMaterialSource = D3DMCS_COLOR1;
    D3DMATERIALCOLORSOURCE ambientMaterialSource = D3DMCS_MATERIAL;
    D3DMATERIALCOLORSOURCE emissiveMaterialSource = D3DMCS_MATERIAL;
    BOOL alphaBlendEnable = FALSE;
    D3DBLEND srcBlend = D3DBLEND_ONE;
    D3DBLEND destBlend = D3DBLEND_ZERO;
    BOOL alphaTestEnable = FALSE;
    D3DCMPFUNC alphaFunc = D3DCMP_ALWAYS;
    DWORD alphaRef = 0;
    BOOL fogEnable = FALSE;
    D3DCOLOR fogColor = 0;
    D3DFOGMODE fogTableMode = D3DFOG_NONE;
    float fogStart = 0.0f;
    float fogEnd = 1.0f;
    float fogDensity = 1.0f;
    D3DCOLOR textureFactor = 0xFFFFFFFFu;
    float pointSize = 1.0f;
    float pointSizeMin = 0.0f;
    float pointSizeMax = 64.0f;  // the device's MaxPointSize
    BOOL pointSpriteEnable = FALSE;
    BOOL pointScaleEnable = FALSE;
    float pointScaleA = 1.0f;
    float pointScaleB = 0.0f;
    float pointScaleC = 0.0f;
};

// Texture stage 0, with Direct3D 8's defaults for that stage.
struct TextureStage {
    D3DTEXTUREOP colorOp = D3DTOP_MODULATE;
    DWORD colorArg1 = D3DTA_TEXTURE;
    DWORD colorArg2 = D3DTA_CURRENT;
    D3DTEXTUREOP alphaOp = D3DTOP_SELECTARG1;
    DWORD alphaArg1 = D3DTA_TEXTURE;
    DWORD alphaArg2 = D3DTA_CURRENT;
    D3DTEXTUREADDRESS addressU = D3DTADDRESS_WRAP;
    D3DTEXTUREADDRESS addressV = D3DTADDRESS_WRAP;
    D3DTEXTUREFILTERTYPE magFilter = D3DTEXF_POINT;
    D3DTEXTUREFILTERTYPE minFilter = D3DTEXF_POINT;
    D3DTEXTUREFILTERTYPE mipFilter = D3DTEXF_NONE;
    D3DCOLOR borderColor = 0;  // for D3DTADDRESS_BORDER
};

// Everything one draw depends on. Matrices default to identity, the material to zeros.
// With no texture bound, a stage operation that reads D3DTA_TEXTURE passes the diffuse colour and
// alpha on (MODULATE by opaque white, every other operation as if it selected the current). In a
// line strip each joint belongs to the segment that starts there and only the strip's last pixel
// is drawn by its last segment, so a blended strip never doubles a pixel;
// line lists draw both ends of every segment. Points are dropped when their centre leaves the
// view volume. Only mip level 0 is sampled.
struct PipelineState {
    D3DMATRIX world = Identity();
    D3DMATRIX view = Identity();
    D3DMATRIX projection = Identity();
    D3DVIEWPORT8 viewport = {0, 0, 0, 0, 0.0f, 1.0f};  // the device's; clipped to the target, empty draws nothing
    RenderStates states;
    TextureStage stage0;
    D3DMATERIAL8 material = {};
    SampledTexturePtr texture;  // bound to stage 0, or null

    static D3DMATRIX Identity() {
        D3DMATRIX m = {};
        m._11 = m._22 = m._33 = m._44 = 1.0f;
        return m;
    }
};

// Stream 0 as the device holds it.
struct VertexStream {
    const void* data = nullptr;
    std::size_t sizeBytes = 0;  // bytes readable from data
    UINT stride = 0;
    DWORD fvf = 0;  // D3DFVF_XYZ or D3DFVF_XYZRHW, optional NORMAL, PSIZE, DIFFUSE, SPECULAR, TEXn
};

class Renderer {
public:
    Renderer();
    ~Renderer();  // finishes queued work first
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Finishes queued work, then draws into `target` from now on.
    void SetTarget(const RenderTarget& target);

    // Fills the rectangles (all of the viewport when `rectCount` is 0 or `rects` null), each
    // clipped to the viewport and the target, with `color`.
    void Clear(const D3DVIEWPORT8& viewport, DWORD rectCount, const D3DRECT* rects, D3DCOLOR color);

    // Draws `primitiveCount` primitives from vertex `startVertex` of `stream`. Returns D3D_OK, or
    // D3DERR_INVALIDCALL (drawing nothing) for an unsupported vertex format or primitive type, a
    // stride smaller than the format's vertex, vertices outside the stream, or a viewport wider or
    // taller than 32768 pixels.
    HRESULT Draw(const PipelineState& state, D3DPRIMITIVETYPE primitiveType, const VertexStream& stream,
                 UINT startVertex, UINT primitiveCount);

    // Waits until the target holds everything cleared and drawn so far.
    void Finish();

    // Worker threads for rasterising; 0 means one per core. Finishes queued work first.
    void SetThreadCount(unsigned count);
    unsigned ThreadCount() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace zq::raster
