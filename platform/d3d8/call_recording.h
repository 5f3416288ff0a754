// Linux only: a recording of the calls made on software devices, in order, for tests that check
// which state changes, locks and draws code makes, and for traces that replay them. Only the
// instrumented device exports these.
#pragma once

#include <vector>

#include "platform/d3d8/d3d8_api.h"
#include "platform/d3d8/recorded_call.h"

namespace zq::d3d8 {

// The number by which recordings name a device, texture, surface or vertex buffer of the
// software device; 0 for null or an object of another implementation.
ZQ_D3D8_API DWORD ObjectId(IUnknown* object);

// Starts an empty in-memory recording of every device's calls (replacing one in progress).
ZQ_D3D8_API void StartCallRecording();
// The calls recorded so far, in order.
ZQ_D3D8_API std::vector<RecordedCall> RecordedCalls();
// Ends the recording and hands back what it holds.
ZQ_D3D8_API std::vector<RecordedCall> StopCallRecording();

}  // namespace zq::d3d8
