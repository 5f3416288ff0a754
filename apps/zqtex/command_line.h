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
    Command helpFor = Command::Help;  // Help: the command whose help is shown (Help: the overview)
    std::vector<std::string> inputs;
    std::string output;
    bool batch = false;             // convert: the output is a folder that receives one file per input
    std::string batchType = "dds";  // batch: the kind of file written, "dds" or "png"
    unsigned jobs = 0;              // batch: files converted at once; 0: one per processor
    bool json = false;              // info: one JSON object instead of lines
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

// Fills *request from argv; on a mistake returns false with a one-line message in *error that
// ends with where to find help.
bool ParseCommandLine(const std::vector<std::string>& arguments, ToolRequest* request, std::string* error);

// The help text of a command, or the overview for Command::Help.
const char* HelpText(ToolRequest::Command command);

// "none", "point", "linear", "triangle" or "box", then optional ",dither", ",clamp-u",
// ",clamp-v", ",clamp-w" or ",clamp" (u and v).
bool ParseFilter(const std::string& text, DWORD* filter);
