// A trace file read back and replayed into a device frame by frame (a frame ends with its
// Present). Portable: it replays into the software device and into the platform's own
// Direct3D 8 device alike, so the same frames can be drawn by both and compared.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "platform/d3d8/recorded_call.h"

namespace zq::d3d8 {

// The back buffer a trace first asks for (its CreateDevice or first Reset).
struct TraceBackBuffer {
    UINT width = 0;
    UINT height = 0;
    D3DFORMAT format = D3DFMT_UNKNOWN;
};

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
    // Nothing when the trace never sizes a device.
    std::optional<TraceBackBuffer> BackBuffer() const;

    // Replays the calls of the next frame into `device`, up to and including its Present, with
    // the objects the trace created made anew on that device. Calls that failed when recorded
    // are skipped. Returns D3D_OK, S_FALSE when no frame is left, or the first failing call's
    // result (the frame is then abandoned; the next call goes on with the frame after it).
    HRESULT ReplayNextFrame(IDirect3DDevice8* device);
    // True: the device replayed into was made for this trace with its back buffer and has
    // drawn nothing, so the trace's CreateDevice needs no Reset (on some runtimes the first
    // frame after a Reset never reaches the window).
    void TakeFreshDevice(bool fresh);
    // The operation of the call that failed last, for messages.
    const char* LastFailedOperation() const;
    // Releases every object the replay made and starts again at the first call.
    void Rewind();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace zq::d3d8
