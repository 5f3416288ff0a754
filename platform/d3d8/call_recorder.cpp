/*
 * Collects calls made on the device and hands each one to a trace file, an in-memory list or both.
 * One mutex guards the sinks and the list, so records from several threads land whole and in one
 * order. An atomic flag mirrors whether either sink is on, which lets callers skip building a
 * record without taking the lock.
 */
#include "platform/d3d8/call_recorder.h"

#include <bit>
#include <cstring>
#include <mutex>

#include "platform/d3d8/trace_format.h"

namespace zq::d3d8 {
namespace {

struct Recorder {
    std::mutex mutex;
    std::atomic<bool> active{false};
    bool inMemory = false;
    std::vector<RecordedCall> calls;
    std::FILE* file = nullptr;
    bool fileFailed = false;

    // Call with the mutex held after changing inMemory or file, or Recording() keeps answering for
    // the old state.
    void UpdateActive() { active.store(inMemory || file != nullptr, std::memory_order_release); }
};

Recorder& TheRecorder() {
    static Recorder recorder;
    return recorder;
}

// Starts at 1 because IdOf gives 0 for a null object.
std::atomic<DWORD> nextObjectId{1};

}  // namespace

TracedObject::TracedObject() : objectId_(nextObjectId.fetch_add(1, std::memory_order_relaxed)) {}

DWORD IdOf(const TracedObject* object) { return object != nullptr ? object->TracedId() : 0; }

// A cross-cast: null, or an object that is not a TracedObject, yields 0.
DWORD ObjectId(IUnknown* object) { return IdOf(dynamic_cast<const TracedObject*>(object)); }

// Keeps the exact bits rather than converting: 1.0f becomes 0x3F800000.
DWORD FloatBits(float value) { return std::bit_cast<DWORD>(value); }

bool Recording() { return TheRecorder().active.load(std::memory_order_acquire); }

void Record(RecordedCall&& call) {
    Recorder& recorder = TheRecorder();
    std::lock_guard lock(recorder.mutex);
    // The file goes first, since the in-memory branch moves the call away. A failed write is only
    // remembered here; CloseTraceSink reports it.
    if (recorder.file != nullptr && !WriteTraceRecord(recorder.file, call)) {
        recorder.fileFailed = true;
    }
    if (recorder.inMemory) {
        recorder.calls.push_back(std::move(call));
    }
}

RecordedCall CallRecord(Operation operation, HRESULT result) {
    RecordedCall call;
    call.operation = OperationName(operation);
    call.result = result;
    return call;
}

void Record(Operation operation, HRESULT result, std::initializer_list<DWORD> arguments, std::span<const BYTE> data) {
    RecordedCall call = CallRecord(operation, result);
    call.arguments.assign(arguments.begin(), arguments.end());
    call.data.assign(data.begin(), data.end());
    Record(std::move(call));
}

void StartCallRecording() {
    Recorder& recorder = TheRecorder();
    std::lock_guard lock(recorder.mutex);
    recorder.calls.clear();
    recorder.inMemory = true;
    recorder.UpdateActive();
}

std::vector<RecordedCall> RecordedCalls() {
    Recorder& recorder = TheRecorder();
    std::lock_guard lock(recorder.mutex);
    return recorder.calls;
}

std::vector<RecordedCall> StopCallRecording() {
    Recorder& recorder = TheRecorder();
    std::lock_guard lock(recorder.mutex);
    recorder.inMemory = false;
    recorder.UpdateActive();
    // Hands the list over without copying; StartCallRecording clears it before reuse.
    return std::move(recorder.calls);
}

bool OpenTraceSink(std::FILE* file) {
    Recorder& recorder = TheRecorder();
    std::lock_guard lock(recorder.mutex);
    recorder.file = file;
    recorder.fileFailed = !WriteTraceHeader(file);
    recorder.UpdateActive();
    return !recorder.fileFailed;
}

bool CloseTraceSink() {
    Recorder& recorder = TheRecorder();
    std::lock_guard lock(recorder.mutex);
    if (recorder.file == nullptr) {
        return true;
    }
    bool ok = !recorder.fileFailed;
    // Closing flushes buffered output, so a write error may first show here.
    if (std::fclose(recorder.file) != 0) {
        ok = false;
    }
    recorder.file = nullptr;
    recorder.UpdateActive();
    return ok;
}

}  // namespace zq::d3d8
