// The device's side of call recording: one process-wide recorder that feeds the in-memory
// recording and the trace file, whichever are running.
#pragma once

#include <atomic>
#include <cstdio>
#include <initializer_list>
#include <span>

#include "platform/d3d8/call_recording.h"
#include "platform/d3d8/fault_points.h"

namespace zq::d3d8 {

// Gives every object of the software device its recording name.
class TracedObject {
public:
    TracedObject();
    virtual ~TracedObject() = default;
    DWORD TracedId() const { return objectId_; }

private:
    DWORD objectId_;
};

DWORD IdOf(const TracedObject* object);

// True while something records; calls check it before they build a record.
bool Recording();

// An empty record of a call of `operation` that ended with `result`, to be filled and recorded.
RecordedCall CallRecord(Operation operation, HRESULT result);
void Record(Operation operation, HRESULT result, std::initializer_list<DWORD> arguments,
            std::span<const BYTE> data = {});
void Record(RecordedCall&& call);

// The trace file's side, used by trace.cpp.
bool OpenTraceSink(std::FILE* file);
bool CloseTraceSink();

// The float's bits, as recordings store it.
DWORD FloatBits(float value);

}  // namespace zq::d3d8
