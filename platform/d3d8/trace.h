// Linux only: traces of the calls made on software devices, written to a file, so that
// benchmarks and comparisons can draw the same frames again without the code that made them
// (trace_replay.h reads them back). Only the instrumented device exports these; zqcompare, which
// ships, links it for them, since the traces it compares are recorded through the device.
#pragma once

#include "platform/d3d8/call_recording.h"
#include "platform/d3d8/trace_replay.h"

namespace zq::d3d8 {

// Records every device's calls into the file at `path` until StopTraceFile. False when the file
// cannot be created; a trace already being written is finished first.
ZQ_D3D8_API bool StartTraceFile(const char* path);
// Finishes the file. False when a write failed (the file is then incomplete).
ZQ_D3D8_API bool StopTraceFile();

}  // namespace zq::d3d8
