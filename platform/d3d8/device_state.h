// Everything a device remembers between calls that a Reset restores, with Direct3D 8's defaults.
#pragma once

#include <array>

#include "platform/d3d8/d3d8_api.h"

namespace zq::d3d8 {

inline constexpr DWORD TextureStageCount = 8;
inline constexpr DWORD TextureStageStateCount = D3DTSS_RESULTARG + 1;
inline constexpr DWORD RenderStateCount = 256;
inline constexpr DWORD WorldMatrixCount = 256;

struct DeviceState {
    std::array<DWORD, RenderStateCount> renderStates{};
    std::array<std::array<DWORD, TextureStageStateCount>, TextureStageCount> stageStates{};
    std::array<D3DMATRIX, WorldMatrixCount> world{};
    D3DMATRIX view{};
    D3DMATRIX projection{};
    std::array<D3DMATRIX, TextureStageCount> textureTransforms{};
    D3DMATERIAL8 material{};
    D3DVIEWPORT8 viewport{};
    DWORD vertexShader = 0;
};

// The state of a freshly created or reset device whose back buffer is width x height.
DeviceState DefaultDeviceState(UINT backBufferWidth, UINT backBufferHeight, bool softwareVertexProcessing);

bool IsRenderState(D3DRENDERSTATETYPE state);
bool IsTextureStageState(D3DTEXTURESTAGESTATETYPE type);

// Where a transform of this type is kept, or null for a type Direct3D 8 does not have.
D3DMATRIX* TransformSlot(DeviceState& state, D3DTRANSFORMSTATETYPE type);

D3DMATRIX IdentityMatrix();

}  // namespace zq::d3d8
