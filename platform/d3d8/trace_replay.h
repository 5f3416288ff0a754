// A trace file read back and replayed into a device frame by frame (a frame ends with its
// Present). Portable: it replays into the software device and into the platform's own
// Direct3D 8 device alike, so the same frames can be drawn by both and compared.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/d3d8/recorded_call.h"
#include "platform/d3d8/trace_check.h"

namespace zq::d3d8 {

// The back buffer a trace first asks for (its CreateDevice or first Reset).
struct TraceBackBuffer {
    UINT width = 0;
    UINT height = 0;
    D3DFORMAT format = D3DFMT_UNKNOWN;
};

// The largest back buffer side the players replay a trace on: a window of this size still fits
// a screen, and the frames kept to compare stay small.
inline constexpr UINT MaxTraceBackBufferSide = 4096;

// A windowed device's parameters with that back buffer, as the replay resets to it.
D3DPRESENT_PARAMETERS ZQ_D3D8_API PresentParametersFor(const TraceBackBuffer& backBuffer, HWND window);

class ZQ_D3D8_API TraceReplayer {
public:
    TraceReplayer();
    ~TraceReplayer();
    TraceReplayer(const TraceReplayer&) = delete;
    TraceReplayer& operator=(const TraceReplayer&) = delete;

    // Reads the whole trace and checks it (trace_check.h) against the memory limit. False, with
    // an empty trace and the reason in RefusalReason(), when the file is missing, is not a
    // trace, is cut short or is refused by the checks.
    bool Open(const char* path);
    // The same for a trace's bytes in memory.
    bool OpenBytes(const BYTE* bytes, size_t size);
    // Why the last Open refused the trace ("record N (Operation): reason" for a bad record).
    const char* RefusalReason() const;
    // What the objects the trace makes may take at once, for the Opens that follow; by default
    // DefaultTraceMemoryLimit.
    void SetMemoryLimit(std::uint64_t bytes);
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
    bool Take(std::vector<RecordedCall> calls, std::string error);

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace zq::d3d8
