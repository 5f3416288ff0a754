/*
 * Translates between operations and their method names through a single table whose index is the
 * enum value. OperationName indexes the table directly, and OperationNamed searches it and turns
 * the position found back into an operation. Both directions therefore depend on the table having
 * the same order as the enum. Fault injection uses both: one to list what can fail, the other to
 * look up the name a caller gives.
 */
#include "platform/d3d8/fault_points.h"

#include <array>
#include <cstddef>

namespace zq::d3d8 {
namespace {

// The order must match Operation entry for entry: Reset has the value 10 and its name is the
// eleventh string. A new operation needs its name at the same position here, or every later name
// shifts to the wrong operation. The compiler rejects too many names but not too few: missing ones
// become null pointers at the end, which OperationNamed would then compare as strings. Faultable
// operations belong before Release, since the faultable range ends there.
constexpr std::array<const char*, static_cast<size_t>(Operation::Count)> OperationNames = {"Direct3DCreate8",
                                                                                           "GetAdapterDisplayMode",
                                                                                           "EnumAdapterModes",
                                                                                           "CheckDeviceType",
                                                                                           "CheckDeviceFormat",
                                                                                           "GetDeviceCaps",
                                                                                           "CreateDevice",
                                                                                           "TestCooperativeLevel",
                                                                                           "GetDirect3D",
                                                                                           "GetDisplayMode",
                                                                                           "Reset",
                                                                                           "Present",
                                                                                           "GetBackBuffer",
                                                                                           "CreateTexture",
                                                                                           "CreateVertexBuffer",
                                                                                           "CreateImageSurface",
                                                                                           "UpdateTexture",
                                                                                           "BeginScene",
                                                                                           "EndScene",
                                                                                           "Clear",
                                                                                           "SetTransform",
                                                                                           "SetViewport",
                                                                                           "SetMaterial",
                                                                                           "SetRenderState",
                                                                                           "SetTexture",
                                                                                           "SetTextureStageState",
                                                                                           "SetVertexShader",
                                                                                           "SetStreamSource",
                                                                                           "DrawPrimitive",
                                                                                           "DrawPrimitiveUP",
                                                                                           "Lock",
                                                                                           "Unlock",
                                                                                           "LockRect",
                                                                                           "UnlockRect",
                                                                                           "GetSurfaceLevel",
                                                                                           "GetLevelDesc",
                                                                                           "GetDesc",
                                                                                           "Release"};

}  // namespace

// The index is not checked, so the operation must be below Operation::Count. The result points to
// a string literal and stays valid for the whole run; the caller does not free it.
const char* OperationName(Operation operation) { return OperationNames[static_cast<size_t>(operation)]; }

// Finds Release as well, although it cannot be made to fail; a caller that needs a faultable
// operation must check the range itself, as FindOperation in fault injection does.
std::optional<Operation> OperationNamed(std::string_view name) {
    for (size_t i = 0; i < OperationNames.size(); ++i) {
        // Compares the whole text, case included, not the pointers. "Lock" therefore does not
        // match "LockRect", nor "DrawPrimitive" the longer "DrawPrimitiveUP", whatever their order
        // in the table.
        if (name == OperationNames[i]) {
            return static_cast<Operation>(i);
        }
    }
    // An empty optional keeps an unknown name apart from Direct3DCreate8, whose value is 0.
    return std::nullopt;
}

}  // namespace zq::d3d8
