/*
 * Starts and stops the trace by passing a newly opened file to the trace sink.
 */
#include "platform/d3d8/trace.h"

#include "platform/d3d8/call_recorder.h"

namespace zq::d3d8 {

bool StartTraceFile(const char* path) {
    // The running trace ends even if the new one cannot start.
    StopTraceFile();
    if (path == nullptr) {
        return false;
    }
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) {
        return false;
    }
    if (!OpenTraceSink(file)) {
        CloseTraceSink();
        return false;
    }
    return true;
}

bool StopTraceFile() { return CloseTraceSink(); }

}  // namespace zq::d3d8
