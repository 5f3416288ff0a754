// A trace replayed on the software device, every presented frame kept.
#pragma once

#include <string>
#include <vector>

#include "apps/common/png_image.h"

// False, with the reason in *error, when the trace cannot be read or a frame fails.
bool ReplayOnSoftwareDevice(const std::string& tracePath, std::vector<RgbaImage>* frames, std::string* error);
