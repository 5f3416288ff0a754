// The parts of a convert request that the loader did not make as asked: the format it put in
// the requested one's place, the size it fitted the texture to, the mip count, and a colour key
// that cannot match any pixel of the image. Each is one sentence for standard error.
#pragma once

#include <string>
#include <vector>

#include "apps/zqtex/command_line.h"
#include "texture/decoded_image.h"

struct MadeTexture {
    UINT width = 0;
    UINT height = 0;
    UINT levels = 0;
    D3DFORMAT format = D3DFMT_UNKNOWN;
};

// `imageHasAlpha`: whether some pixel of the image can read an alpha other than 0xFF.
std::vector<std::string> DescribeRequestChanges(const ToolRequest& request, const ImageInfo& image,
                                                const MadeTexture& made, bool imageHasAlpha);
