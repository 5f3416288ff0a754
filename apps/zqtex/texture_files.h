// Writing a texture out: every level into a DDS file, or one level as an 8-bit RGBA PNG.
#pragma once

#include <string>

#include "platform/d3d8.h"

// Both write to a temporary file beside `path` and rename it, so a failure leaves no file
// under the target's name. False with a message on failure. A DDS file that the loader's own
// reader would refuse is written all the same, with a sentence saying so in *warning.
bool WriteTextureDds(IDirect3DTexture8* texture, const std::string& path, std::string* error, std::string* warning);
bool WriteTextureLevelPng(IDirect3DDevice8* device, IDirect3DTexture8* texture, UINT level, const std::string& path,
                          std::string* error);
