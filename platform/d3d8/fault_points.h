// The device's operations by name: those fault injection makes fail, recordings hold and traces
// replay. Every faultable method of the software device asks first whether it must fail.
#pragma once

#include <optional>
#include <string_view>

#include "platform/d3d8.h"

namespace zq::d3d8 {

enum class Operation : unsigned {
    Direct3DCreate8,
    GetAdapterDisplayMode,
    EnumAdapterModes,
    CheckDeviceType,
    CheckDeviceFormat,
    GetDeviceCaps,
    CreateDevice,
    TestCooperativeLevel,
    GetDirect3D,
    GetDisplayMode,
    Reset,
    Present,
    GetBackBuffer,
    CreateTexture,
    CreateVertexBuffer,
    CreateImageSurface,
    UpdateTexture,
    BeginScene,
    EndScene,
    Clear,
    SetTransform,
    SetViewport,
    SetMaterial,
    SetRenderState,
    SetTexture,
    SetTextureStageState,
    SetVertexShader,
    SetStreamSource,
    DrawPrimitive,
    DrawPrimitiveUP,
    Lock,
    Unlock,
    LockRect,
    UnlockRect,
    GetSurfaceLevel,
    GetLevelDesc,
    GetDesc,
    // Recorded but never made to fail: a reference count cannot report a failure.
    Release,
    Count
};

// The operations from the first up to this one can be made to fail.
inline constexpr Operation EndOfFaultable = Operation::Release;

// The method's name, as fault injection takes it and recordings and traces hold it.
const char* OperationName(Operation operation);
// The operation of that name; nothing for a name no operation has.
std::optional<Operation> OperationNamed(std::string_view name);

// The failure armed for this call of `operation`, or D3D_OK when the call goes ahead (Linux only,
// where the software device has fault points).
HRESULT InjectedFault(Operation operation);

}  // namespace zq::d3d8
