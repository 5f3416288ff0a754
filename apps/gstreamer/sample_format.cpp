/*
 * Appends samples to a float vector, still interleaved: F32 as they are, S16 divided by 32768, so
 * -32768 becomes -1 and 32767 stays just below 1.
 */
#include "apps/gstreamer/sample_format.h"

#include <cstdint>

void AppendAsFloat(const void* data, std::size_t count, SampleFormat format, std::vector<float>* out) {
    if (format == SampleFormat::F32) {
        const auto* in = static_cast<const float*>(data);
        out->insert(out->end(), in, in + count);
        return;
    }
    const auto* in = static_cast<const int16_t*>(data);
    const std::size_t first = out->size();
    out->resize(first + count);
    for (std::size_t i = 0; i < count; ++i) {
        (*out)[first + i] = static_cast<float>(in[i]) / 32768.0f;
    }
}
