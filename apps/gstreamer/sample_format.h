// The element's two sample formats, read as the floats (-1 to 1) the mono history takes.
#pragma once

#include <cstddef>
#include <vector>

enum class SampleFormat { S16, F32 };

// Appends `count` samples of `format` at `data` to *out as floats; `data` holds at least
// `count` samples.
void AppendAsFloat(const void* data, std::size_t count, SampleFormat format, std::vector<float>* out);
