// Linux only: makes chosen calls of the software device fail, so that every failure path of the
// code above it can be reached. Safe to arm from one thread while another renders. Only the
// instrumented device exports these: the runtime the module loads never fails on demand.
#pragma once

#include <string>
#include <vector>

#include "platform/d3d8/d3d8_api.h"

namespace zq::d3d8 {

// The operations that can be made to fail, by their method names: "Direct3DCreate8",
// "GetAdapterDisplayMode", "CheckDeviceFormat", "GetDeviceCaps", "CreateDevice", "Reset",
// "Present", "CreateVertexBuffer", "CreateTexture", "Lock", "LockRect", "GetSurfaceLevel",
// "UpdateTexture", "Clear", "DrawPrimitive", ... (see FaultableOperations).
ZQ_D3D8_API const std::vector<std::string>& FaultableOperations();

// From now on, calls number `nthCall`, nthCall + 1, ..., nthCall + times - 1 of `operation`
// (1 is the next call) fail with `result` and do nothing else; `times` 0 means every call from
// the n-th on. Direct3DCreate8 returns null instead of a result. Re-arming an operation replaces
// its fault and restarts its count. False for an unknown operation, nthCall 0, or a result that
// is not a failure.
ZQ_D3D8_API bool ArmFault(const char* operation, unsigned nthCall, HRESULT result, unsigned times = 1);
ZQ_D3D8_API void ClearFault(const char* operation);
ZQ_D3D8_API void ClearAllFaults();

// How many calls of `operation` the armed faults have failed so far (0 when none is armed).
ZQ_D3D8_API unsigned InjectedFailures(const char* operation);

}  // namespace zq::d3d8
