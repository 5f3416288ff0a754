// The bytes of a trace file: a header, then one record per call.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/d3d8/recorded_call.h"

namespace zq::d3d8 {

bool WriteTraceHeader(std::FILE* file);
bool WriteTraceRecord(std::FILE* file, const RecordedCall& call);

// Reads a whole trace. False when the bytes are not a complete trace, with the reason in
// *error: "record N: ..." (records counted from 1) when a record is damaged or cut short.
bool ParseTrace(const BYTE* bytes, size_t size, std::vector<RecordedCall>& calls, std::string* error);
bool ReadTrace(std::FILE* file, std::vector<RecordedCall>& calls, std::string* error);

}  // namespace zq::d3d8
