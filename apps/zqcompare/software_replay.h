// A trace replayed on the software device, each presented frame handed on as it comes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "apps/common/png_image.h"

// Takes one presented frame; false, with the reason in *error, stops the replay.
using FrameSink = std::function<bool(const RgbaImage& frame, std::string* error)>;

// False, with the reason in *error, when the trace cannot be read or is refused (its objects
// would take more than `memoryLimit` bytes at once, among other faults), a frame fails or the
// sink stops it.
bool ReplayOnSoftwareDevice(const std::string& tracePath, std::uint64_t memoryLimit, const FrameSink& sink,
                            std::string* error);
// The same with every frame kept, for short traces, under the default memory limit.
bool ReplayOnSoftwareDevice(const std::string& tracePath, std::vector<RgbaImage>* frames, std::string* error);
