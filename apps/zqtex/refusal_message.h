// Why the loader made nothing of a file, in words: one message for each reason it gives.
#pragma once

#include <string>

#include "platform/d3d8.h"
#include "texture/image_limits.h"
#include "texture/image_report.h"

// For a decoding that failed: the container the bytes looked like and what stopped the reader.
std::string DescribeRefusal(const ImageRefusal& refusal, const ImageLimits& limits);

// For any failed texture creation: the refusal when the image was not decoded, otherwise the
// meaning of the result code.
std::string DescribeFailure(HRESULT result, const ImageRefusal& refusal, const ImageLimits& limits);
