// A trace read back is checked whole before anything of it is replayed: every size, count,
// offset and stride it names against the bytes it holds and the objects it made, every word
// that becomes one of Direct3D's enumerations against what they can hold, and the memory its
// objects would take at once against a limit. The replay then passes its calls on as they are.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/d3d8/recorded_call.h"

namespace zq::d3d8 {

// What the objects a trace makes may take at once when it is replayed, unless told otherwise:
// vertex buffers, surfaces, textures (with the copy the software device samples from) and the
// back buffer.
inline constexpr std::uint64_t DefaultTraceMemoryLimit = std::uint64_t{1} << 30;

// Empty when the trace may be replayed; otherwise why not, as "record N (Operation): reason"
// with the records counted from 1. Calls that failed when recorded are not replayed, and only
// their names are checked.
std::string CheckTrace(const std::vector<RecordedCall>& calls, std::uint64_t memoryLimit);

}  // namespace zq::d3d8
