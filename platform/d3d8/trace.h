// Linux only: traces of the calls made on software devices, written to a file and replayed into
// a device frame by frame (a frame ends with its Present), so that benchmarks and comparisons
// can draw the same frames again without the code that made them.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/d3d8/call_recording.h"

namespace zq::d3d8 {

// Records every device's calls into the file at `path` until StopTraceFile. False when the file
// cannot be created; a trace already being written is finished first.
ZQ_D3D8_API bool StartTraceFile(const char* path);
// Finishes the file. False when a write failed (the file is then incomplete).
ZQ_D3D8_API bool StopTraceFile();

// A trace file read back.
class ZQ_D3D8_API TraceReplayer {
public:
    TraceReplayer();
    ~TraceReplayer();
    TraceReplayer(const TraceReplayer&) = delete;
    TraceReplayer& operator=(const TraceReplayer&) = delete;

    // Reads the whole trace. False (and an empty trace) when the file is missing, is not a
    // trace, or is cut short.
    bool Open(const char* path);
    const std::vector<RecordedCall>& Calls() const;
    size_t FrameCount() const;  // the number of Presents

    // Replays the calls of the next frame into `device`, up to and including its Present, with
    // the objects the trace created made anew on that device. Calls that failed when recorded
    // are skipped. Returns D3D_OK, S_FALSE when no frame is left, or the first failing call's
    // result (the frame is then abandoned; the next call goes on with the frame after it).
    HRESULT ReplayNextFrame(IDirect3DDevice8* device);
    // Releases every object the replay made and starts again at the first call.
    void Rewind();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace zq::d3d8
