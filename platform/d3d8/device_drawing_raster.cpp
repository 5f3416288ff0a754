// The device's drawing through the software rasteriser.
#include <bit>

#include "platform/d3d8/device_drawing.h"
#include "platform/d3d8/recorded_call.h"
#include "platform/d3d8/raster/renderer.h"

namespace zq::d3d8 {

// The converted texture is shared, not owned outright: PipelineOf copies this pointer into the
// pipeline state, so the texels live until the last holder lets go, even if this copy is destroyed
// first.
struct SampledTextureCopy::Impl {
    std::shared_ptr<raster::SampledTexture> texture;
};

SampledTextureCopy::SampledTextureCopy() : impl_(std::make_unique<Impl>()) {}
// Defaulted here and not in the header, because unique_ptr can delete Impl only where Impl is
// complete.
SampledTextureCopy::~SampledTextureCopy() = default;

// Hands over the one level named, so after a change to several levels each needs its own call. The
// renderer's result goes back to the caller unchanged.
HRESULT SampledTextureCopy::RefreshLevel(UINT level, D3DFORMAT format, const void* bits, INT pitch, UINT width,
                                         UINT height) {
    return raster::RefreshSampledLevel(impl_->texture, level, format, bits, pitch, width, height, nullptr);
}

// Keeps the rasteriser's headers out of device_drawing.h, so that a build without it can supply an
// empty Impl behind the same interface.
struct DeviceDrawing::Impl {
    raster::Renderer renderer;
};

namespace {

// Float states are stored as the float's bit pattern, so the word is reinterpreted, not converted:
// 0x3F800000 gives 1.0, where a numeric cast would give 1065353216.0. The type indexes the array
// unchecked and must be a state the array has.
float FloatState(const DeviceState& state, D3DRENDERSTATETYPE type) {
    return std::bit_cast<float>(state.renderStates[type]);
}

// State values are whatever word a caller set: a word beyond LargestEnumWord becomes the enumeration's _FORCE_DWORD
// value, which no stage knows and each treats as it treats any other value it does not know.
template <class Enum>
Enum EnumWord(DWORD word) {
    // Casting a word outside the enumeration's range would be undefined behaviour in C++, so the
    // limit comes before the cast. A word of 3 passes unchanged, while 0xFFFFFFFF becomes
    // LargestEnumWord.
    return static_cast<Enum>(word <= LargestEnumWord ? word : LargestEnumWord);
}

// The array holds bare words, so nothing checks that Enum is the enumeration belonging to this
// state; the caller must pair them correctly.
template <class Enum>
Enum EnumState(const DeviceState& state, D3DRENDERSTATETYPE type) {
    return EnumWord<Enum>(state.renderStates[type]);
}

// Copies the state into a value of its own, so later changes to the device state do not reach a
// pipeline already built. Only what is copied here affects drawing: a state such as D3DRS_FILLMODE
// or D3DRS_BLENDOP can be set and read back but never gets to the renderer.
raster::PipelineState PipelineOf(const DeviceState& state, const SampledTextureCopy* texture) {
    raster::PipelineState pipeline;
    // Only the first world matrix is used, the one TransformSlot finds for transform number 256.
    pipeline.world = state.world[0];
    pipeline.view = state.view;
    pipeline.projection = state.projection;
    pipeline.viewport = state.viewport;
    pipeline.material = state.material;

    raster::RenderStates& rs = pipeline.states;
    rs.cullMode = EnumState<D3DCULL>(state, D3DRS_CULLMODE);
    rs.shadeMode = EnumState<D3DSHADEMODE>(state, D3DRS_SHADEMODE);
    // The cast keeps the word as it is, so a caller's 2 arrives as 2 and not as TRUE; such flags
    // are to be tested against zero.
    rs.lighting = static_cast<BOOL>(state.renderStates[D3DRS_LIGHTING]);
    rs.ambient = state.renderStates[D3DRS_AMBIENT];
    rs.colorVertex = static_cast<BOOL>(state.renderStates[D3DRS_COLORVERTEX]);
    rs.diffuseMaterialSource = EnumState<D3DMATERIALCOLORSOURCE>(state, D3DRS_DIFFUSEMATERIALSOURCE);
    rs.ambientMaterialSource = EnumState<D3DMATERIALCOLORSOURCE>(state, D3DRS_AMBIENTMATERIALSOURCE);
    rs.emissiveMaterialSource = EnumState<D3DMATERIALCOLORSOURCE>(state, D3DRS_EMISSIVEMATERIALSOURCE);
    rs.alphaBlendEnable = static_cast<BOOL>(state.renderStates[D3DRS_ALPHABLENDENABLE]);
    rs.srcBlend = EnumState<D3DBLEND>(state, D3DRS_SRCBLEND);
    rs.destBlend = EnumState<D3DBLEND>(state, D3DRS_DESTBLEND);
    rs.alphaTestEnable = static_cast<BOOL>(state.renderStates[D3DRS_ALPHATESTENABLE]);
    rs.alphaFunc = EnumState<D3DCMPFUNC>(state, D3DRS_ALPHAFUNC);
    rs.alphaRef = state.renderStates[D3DRS_ALPHAREF];
    rs.fogEnable = static_cast<BOOL>(state.renderStates[D3DRS_FOGENABLE]);
    rs.fogColor = state.renderStates[D3DRS_FOGCOLOR];
    rs.fogTableMode = EnumState<D3DFOGMODE>(state, D3DRS_FOGTABLEMODE);
    rs.fogStart = FloatState(state, D3DRS_FOGSTART);
    rs.fogEnd = FloatState(state, D3DRS_FOGEND);
    rs.fogDensity = FloatState(state, D3DRS_FOGDENSITY);
    rs.textureFactor = state.renderStates[D3DRS_TEXTUREFACTOR];
    rs.pointSize = FloatState(state, D3DRS_POINTSIZE);
    rs.pointSizeMin = FloatState(state, D3DRS_POINTSIZE_MIN);
    rs.pointSizeMax = FloatState(state, D3DRS_POINTSIZE_MAX);
    rs.pointSpriteEnable = static_cast<BOOL>(state.renderStates[D3DRS_POINTSPRITEENABLE]);
    rs.pointScaleEnable = static_cast<BOOL>(state.renderStates[D3DRS_POINTSCALEENABLE]);
    rs.pointScaleA = FloatState(state, D3DRS_POINTSCALE_A);
    rs.pointScaleB = FloatState(state, D3DRS_POINTSCALE_B);
    rs.pointScaleC = FloatState(state, D3DRS_POINTSCALE_C);

    const auto& s0 = state.stageStates[0];
    raster::TextureStage& stage = pipeline.stage0;
    stage.colorOp = EnumWord<D3DTEXTUREOP>(s0[D3DTSS_COLOROP]);
    // Arguments stay plain words because they combine a source with modifier bits such as
    // D3DTA_COMPLEMENT, and so are not single enumeration values.
    stage.colorArg1 = s0[D3DTSS_COLORARG1];
    stage.colorArg2 = s0[D3DTSS_COLORARG2];
    stage.alphaOp = EnumWord<D3DTEXTUREOP>(s0[D3DTSS_ALPHAOP]);
    stage.alphaArg1 = s0[D3DTSS_ALPHAARG1];
    stage.alphaArg2 = s0[D3DTSS_ALPHAARG2];
    stage.addressU = EnumWord<D3DTEXTUREADDRESS>(s0[D3DTSS_ADDRESSU]);
    stage.addressV = EnumWord<D3DTEXTUREADDRESS>(s0[D3DTSS_ADDRESSV]);
    stage.magFilter = EnumWord<D3DTEXTUREFILTERTYPE>(s0[D3DTSS_MAGFILTER]);
    stage.minFilter = EnumWord<D3DTEXTUREFILTERTYPE>(s0[D3DTSS_MINFILTER]);
    stage.mipFilter = EnumWord<D3DTEXTUREFILTERTYPE>(s0[D3DTSS_MIPFILTER]);
    stage.borderColor = s0[D3DTSS_BORDERCOLOR];

    // Without a texture the pipeline's pointer keeps its initial value, and the stage 0 settings
    // above are still passed on.
    if (texture != nullptr) {
        pipeline.texture = texture->Internals().texture;
    }
    return pipeline;
}

}  // namespace

// A count of 0 is the profile's way of asking for one thread per core, and it is passed on as it
// stands.
DeviceDrawing::DeviceDrawing(unsigned threadCount) : impl_(std::make_unique<Impl>()) {
    impl_->renderer.SetThreadCount(threadCount);
}

DeviceDrawing::~DeviceDrawing() = default;

// The pixels are borrowed, so they must outlive their use as the target. The pitch stays in bytes
// although the pointer is to 32-bit pixels: a row of 1024 pixels takes at least 4096 bytes.
void DeviceDrawing::SetTarget(void* pixels, UINT width, UINT height, UINT pitch) {
    raster::RenderTarget target;
    target.pixels = static_cast<std::uint32_t*>(pixels);
    target.width = static_cast<int>(width);
    target.height = static_cast<int>(height);
    target.pitchBytes = static_cast<int>(pitch);
    impl_->renderer.SetTarget(target);
}

void DeviceDrawing::Clear(const D3DVIEWPORT8& viewport, DWORD rectCount, const D3DRECT* rects, D3DCOLOR color) {
    impl_->renderer.Clear(viewport, rectCount, rects, color);
}

// The state is copied by PipelineOf, but for the vertices only the pointer and its description are
// copied here. startVertex counts vertices, not bytes: with a stride of 24, vertex 10 begins at
// byte 240.
HRESULT DeviceDrawing::Draw(const DeviceState& state, const SampledTextureCopy* texture, D3DPRIMITIVETYPE type,
                            const StreamData& stream, UINT startVertex, UINT primitiveCount) {
    raster::VertexStream vertices;
    vertices.data = stream.data;
    vertices.sizeBytes = stream.sizeBytes;
    vertices.stride = stream.stride;
    vertices.fvf = stream.fvf;
    return impl_->renderer.Draw(PipelineOf(state, texture), type, vertices, startVertex, primitiveCount);
}

void DeviceDrawing::Finish() { impl_->renderer.Finish(); }

}  // namespace zq::d3d8
