// What `zqtex info` tells about an image: what the loader makes of it and how the container
// stores it, as lines for people or as one JSON object for scripts.
#pragma once

#include <cstdint>
#include <string>

#include "texture/decoded_image.h"

struct ImageDescription {
    std::string path;
    std::uint64_t fileSize = 0;
    ImageInfo info = {};
    StoredImageFacts stored;
};

// "name: value" lines, the loader's view first (width, height, depth, mip levels, format).
std::string DescribeAsText(const ImageDescription& description);
// The same fields as one JSON object on one line, names in snake case.
std::string DescribeAsJson(const ImageDescription& description);
