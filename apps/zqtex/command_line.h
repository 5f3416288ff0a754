// What zqtex was asked to do, read from its arguments.
#pragma once

#include <string>
#include <vector>

#include "pixels/dxt_quality.h"
#include "platform/d3d8.h"
#include "texture/image_limits.h"

struct DeviceLimits {
    bool powerOfTwo = false;
    bool squareOnly = false;
    bool noMipmaps = false;
    DWORD maxSize = 4096;
    DWORD maxAspect = 0;             // 0: none
    std::vector<D3DFORMAT> formats;  // empty: every format the device can store
};

struct ToolRequest {
    enum class Command { Info, Convert, Help } command = Command::Help;
    std::string input;
    std::string output;
    UINT width = 0xFFFFFFFFu;
    UINT height = 0xFFFFFFFFu;
    UINT mipLevels = 0xFFFFFFFFu;
    D3DFORMAT format = D3DFMT_UNKNOWN;
    DWORD filter = 0xFFFFFFFFu;
    DWORD mipFilter = 0xFFFFFFFFu;
    D3DCOLOR colorKey = 0;
    UINT level = 0;  // the level a PNG output shows
    DxtQuality dxtQuality = DxtQuality::Default;
    DeviceLimits device;
    ImageLimits image;  // the largest picture decoded
};

// Fills *request from argv; on a mistake returns false with a message in *error.
bool ParseCommandLine(const std::vector<std::string>& arguments, ToolRequest* request, std::string* error);

// "none", "point", "linear", "triangle" or "box", then optional ",dither", ",clamp-u",
// ",clamp-v", ",clamp-w" or ",clamp" (u and v).
bool ParseFilter(const std::string& text, DWORD* filter);

extern const char* const kUsage;
