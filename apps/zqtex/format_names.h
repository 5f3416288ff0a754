// The texture formats by name, as the tool prints and accepts them ("A8R8G8B8", "DXT5").
#pragma once

#include <string>

#include "platform/d3d8.h"

// The name without the D3DFMT_ prefix; "UNKNOWN" for D3DFMT_UNKNOWN, the number for others.
std::string FormatName(D3DFORMAT format);

// Accepts the name with or without the D3DFMT_ prefix, in any case. False if no format has it.
bool ParseFormatName(const std::string& name, D3DFORMAT* format);
