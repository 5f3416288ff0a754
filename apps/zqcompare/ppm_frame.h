// Frames as the Windows trace player writes them: binary PPM, 8 bits per channel.
#pragma once

#include <string>

#include "apps/common/png_image.h"

// False, with the reason in *error, for a file that is missing, not such a PPM, or cut short.
bool ReadPpmFrame(const std::string& path, RgbaImage* image, std::string* error);
