/*
 * Supplies the values a device's state starts with and decides which state numbers are valid. One
 * table serves both purposes for render states: its rows fill the defaults, and a state without a
 * row is unknown to IsRenderState. DefaultDeviceState builds a complete state by value, and
 * TransformSlot then gives access to the matrices inside such a state. Nothing here changes after
 * it is built, except the state that a caller passes in or receives.
 */
#include "platform/d3d8/device_state.h"

#include <bit>

namespace zq::d3d8 {
namespace {

// States are stored as DWORDs, so a float goes in as its bit pattern: 1.0f becomes 0x3F800000 and
// 64.0f becomes 0x42800000. Storing the number itself would be read back as a tiny fraction.
DWORD Bits(float value) { return std::bit_cast<DWORD>(value); }

// The state is used as an array index without a check, both in IsRenderState and in
// DefaultDeviceState, so each row's state must be below RenderStateCount.
struct RenderStateDefault {
    D3DRENDERSTATETYPE state;
    DWORD value;
};

// Every render state Direct3D 8 has, with its documented default. D3DRS_ZENABLE is off because
// the device never has a depth buffer; D3DRS_SOFTWAREVERTEXPROCESSING follows the creation flags.
const RenderStateDefault RenderStateDefaults[] = {
    {D3DRS_ZENABLE, D3DZB_FALSE},
    {D3DRS_FILLMODE, D3DFILL_SOLID},
    {D3DRS_SHADEMODE, D3DSHADE_GOURAUD},
    {D3DRS_LINEPATTERN, 0},
    {D3DRS_ZWRITEENABLE, TRUE},
    {D3DRS_ALPHATESTENABLE, FALSE},
    {D3DRS_LASTPIXEL, TRUE},
    {D3DRS_SRCBLEND, D3DBLEND_ONE},
    {D3DRS_DESTBLEND, D3DBLEND_ZERO},
    {D3DRS_CULLMODE, D3DCULL_CCW},
    {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
    {D3DRS_ALPHAREF, 0},
    {D3DRS_ALPHAFUNC, D3DCMP_ALWAYS},
    {D3DRS_DITHERENABLE, FALSE},
    {D3DRS_ALPHABLENDENABLE, FALSE},
    {D3DRS_FOGENABLE, FALSE},
    {D3DRS_SPECULARENABLE, FALSE},
    {D3DRS_ZVISIBLE, 0},
    {D3DRS_FOGCOLOR, 0},
    {D3DRS_FOGTABLEMODE, D3DFOG_NONE},
    {D3DRS_FOGSTART, Bits(0.0f)},
    {D3DRS_FOGEND, Bits(1.0f)},
    {D3DRS_FOGDENSITY, Bits(1.0f)},
    {D3DRS_EDGEANTIALIAS, FALSE},
    {D3DRS_ZBIAS, 0},
    {D3DRS_RANGEFOGENABLE, FALSE},
    {D3DRS_STENCILENABLE, FALSE},
    {D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP},
    {D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP},
    {D3DRS_STENCILPASS, D3DSTENCILOP_KEEP},
    {D3DRS_STENCILFUNC, D3DCMP_ALWAYS},
    {D3DRS_STENCILREF, 0},
    {D3DRS_STENCILMASK, 0xFFFFFFFFu},
    {D3DRS_STENCILWRITEMASK, 0xFFFFFFFFu},
    {D3DRS_TEXTUREFACTOR, 0xFFFFFFFFu},
    {D3DRS_WRAP0, 0},
    {D3DRS_WRAP1, 0},
    {D3DRS_WRAP2, 0},
    {D3DRS_WRAP3, 0},
    {D3DRS_WRAP4, 0},
    {D3DRS_WRAP5, 0},
    {D3DRS_WRAP6, 0},
    {D3DRS_WRAP7, 0},
    {D3DRS_CLIPPING, TRUE},
    {D3DRS_LIGHTING, TRUE},
    {D3DRS_AMBIENT, 0},
    {D3DRS_FOGVERTEXMODE, D3DFOG_NONE},
    {D3DRS_COLORVERTEX, TRUE},
    {D3DRS_LOCALVIEWER, TRUE},
    {D3DRS_NORMALIZENORMALS, FALSE},
    {D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1},
    {D3DRS_SPECULARMATERIALSOURCE, D3DMCS_COLOR2},
    {D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL},
    {D3DRS_EMISSIVEMATERIALSOURCE, D3DMCS_MATERIAL},
    {D3DRS_VERTEXBLEND, D3DVBF_DISABLE},
    {D3DRS_CLIPPLANEENABLE, 0},
    {D3DRS_SOFTWAREVERTEXPROCESSING, FALSE},
    {D3DRS_POINTSIZE, Bits(1.0f)},
    {D3DRS_POINTSIZE_MIN, Bits(0.0f)},
    {D3DRS_POINTSPRITEENABLE, FALSE},
    {D3DRS_POINTSCALEENABLE, FALSE},
    {D3DRS_POINTSCALE_A, Bits(1.0f)},
    {D3DRS_POINTSCALE_B, Bits(0.0f)},
    {D3DRS_POINTSCALE_C, Bits(0.0f)},
    {D3DRS_MULTISAMPLEANTIALIAS, TRUE},
    {D3DRS_MULTISAMPLEMASK, 0xFFFFFFFFu},
    {D3DRS_PATCHEDGESTYLE, D3DPATCHEDGE_DISCRETE},
    {D3DRS_PATCHSEGMENTS, Bits(1.0f)},
    {D3DRS_DEBUGMONITORTOKEN, D3DDMT_ENABLE},
    {D3DRS_POINTSIZE_MAX, Bits(64.0f)},
    {D3DRS_INDEXEDVERTEXBLENDENABLE, FALSE},
    {D3DRS_COLORWRITEENABLE, 0x0000000Fu},
    {D3DRS_TWEENFACTOR, Bits(0.0f)},
    {D3DRS_BLENDOP, D3DBLENDOP_ADD},
    {D3DRS_POSITIONORDER, D3DORDER_CUBIC},
    {D3DRS_NORMALORDER, D3DORDER_LINEAR},
};

}  // namespace

// The braces zero all sixteen elements first, so only the diagonal needs setting.
D3DMATRIX IdentityMatrix() {
    D3DMATRIX m{};
    m._11 = m._22 = m._33 = m._44 = 1.0f;
    return m;
}

// The lookup table is built from the defaults on the first call and only read after that, so a new
// row in the defaults is recognised without a change here.
bool IsRenderState(D3DRENDERSTATETYPE state) {
    static const std::array<bool, RenderStateCount> Known = [] {
        std::array<bool, RenderStateCount> table{};
        for (const RenderStateDefault& entry : RenderStateDefaults) {
            table[entry.state] = true;
        }
        return table;
    }();
    // As an unsigned word, one comparison covers the whole range. It has to come first, since it
    // keeps an arbitrary caller's number from indexing past the table.
    const auto index = static_cast<DWORD>(state);
    return index < RenderStateCount && Known[index];
}

// Direct3D 8 numbers these from 1 to 28, so 0 and 29 are refused by the range and 11 and 13 are
// accepted on either side of the gap.
bool IsTextureStageState(D3DTEXTURESTAGESTATETYPE type) {
    // 12 is a gap in Direct3D 8's numbering.
    return type >= D3DTSS_COLOROP && type <= D3DTSS_RESULTARG && static_cast<DWORD>(type) != 12;
}

// Needs the back buffer's size because the default viewport covers all of it; a back buffer of
// another size calls for a new state or a new viewport.
DeviceState DefaultDeviceState(UINT backBufferWidth, UINT backBufferHeight, bool softwareVertexProcessing) {
    DeviceState state;
    for (const RenderStateDefault& entry : RenderStateDefaults) {
        state.renderStates[entry.state] = entry.value;
    }
    // Must follow the loop, which writes the table's FALSE to this state and would overwrite a
    // value set earlier.
    state.renderStates[D3DRS_SOFTWAREVERTEXPROCESSING] = softwareVertexProcessing ? TRUE : FALSE;

    for (DWORD stage = 0; stage < TextureStageCount; ++stage) {
        auto& s = state.stageStates[stage];
        // Only stage 0 starts active. Direct3D stops at the first stage whose colour operation is
        // disabled, so stage 1 ends the chain until the application enables it.
        s[D3DTSS_COLOROP] = stage == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        s[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
        s[D3DTSS_COLORARG2] = D3DTA_CURRENT;
        // With the texture as first argument, alpha comes from the texture alone and the vertex
        // alpha has no effect until the application chooses another operation.
        s[D3DTSS_ALPHAOP] = stage == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        s[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        s[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        s[D3DTSS_BUMPENVMAT00] = Bits(0.0f);
        s[D3DTSS_BUMPENVMAT01] = Bits(0.0f);
        s[D3DTSS_BUMPENVMAT10] = Bits(0.0f);
        s[D3DTSS_BUMPENVMAT11] = Bits(0.0f);
        // Each stage starts with the texture coordinate set of its own number, so stage 2 reads
        // set 2.
        s[D3DTSS_TEXCOORDINDEX] = stage;
        s[D3DTSS_ADDRESSU] = D3DTADDRESS_WRAP;
        s[D3DTSS_ADDRESSV] = D3DTADDRESS_WRAP;
        s[D3DTSS_BORDERCOLOR] = 0;
        s[D3DTSS_MAGFILTER] = D3DTEXF_POINT;
        s[D3DTSS_MINFILTER] = D3DTEXF_POINT;
        s[D3DTSS_MIPFILTER] = D3DTEXF_NONE;
        s[D3DTSS_MIPMAPLODBIAS] = Bits(0.0f);
        s[D3DTSS_MAXMIPLEVEL] = 0;
        s[D3DTSS_MAXANISOTROPY] = 1;
        s[D3DTSS_BUMPENVLSCALE] = Bits(0.0f);
        s[D3DTSS_BUMPENVLOFFSET] = Bits(0.0f);
        s[D3DTSS_TEXTURETRANSFORMFLAGS] = D3DTTFF_DISABLE;
        s[D3DTSS_ADDRESSW] = D3DTADDRESS_WRAP;
        s[D3DTSS_COLORARG0] = D3DTA_CURRENT;
        s[D3DTSS_ALPHAARG0] = D3DTA_CURRENT;
        s[D3DTSS_RESULTARG] = D3DTA_CURRENT;
    }

    const D3DMATRIX identity = IdentityMatrix();
    // Fills the whole array, so a world matrix that was never set reads back as identity and not
    // as zeros.
    state.world.fill(identity);
    state.view = identity;
    state.projection = identity;
    state.textureTransforms.fill(identity);
    state.material = D3DMATERIAL8{};
    // For a 640x480 back buffer this is origin 0,0, size 640 by 480 and the full depth range from
    // 0 to 1.
    state.viewport = D3DVIEWPORT8{0, 0, backBufferWidth, backBufferHeight, 0.0f, 1.0f};
    state.vertexShader = 0;
    return state;
}

// Returns a pointer into the given state, so writing through it changes that state and it is valid
// only as long as the state is. A number that names no stored matrix gives null, which the caller
// must check before use.
D3DMATRIX* TransformSlot(DeviceState& state, D3DTRANSFORMSTATETYPE type) {
    const DWORD value = static_cast<DWORD>(type);
    if (value == D3DTS_VIEW) {
        return &state.view;
    }
    if (value == D3DTS_PROJECTION) {
        return &state.projection;
    }
    // The upper bound excludes the first number past the last stage. Subtracting the base gives
    // the index: D3DTS_TEXTURE0 is 16, so 18 selects textureTransforms[2].
    if (value >= D3DTS_TEXTURE0 && value < D3DTS_TEXTURE0 + TextureStageCount) {
        return &state.textureTransforms[value - D3DTS_TEXTURE0];
    }
    // Direct3D numbers world matrices from 256, so 256 is world[0] and 257 is world[1].
    if (value >= 256 && value < 256 + WorldMatrixCount) {
        return &state.world[value - 256];
    }
    return nullptr;
}

}  // namespace zq::d3d8
