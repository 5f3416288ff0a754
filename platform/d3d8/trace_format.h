// The bytes of a trace file: a header, then one record per call.
#pragma once

#include <cstdio>
#include <vector>

#include "platform/d3d8/recorded_call.h"

namespace zq::d3d8 {

bool WriteTraceHeader(std::FILE* file);
bool WriteTraceRecord(std::FILE* file, const RecordedCall& call);

// Reads a whole trace; false when the bytes are not a complete trace.
bool ReadTrace(std::FILE* file, std::vector<RecordedCall>& calls);

}  // namespace zq::d3d8
