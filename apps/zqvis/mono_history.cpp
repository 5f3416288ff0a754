/*
 * Averages each frame's channels and stores the result at its frame number modulo the ring's size,
 * so a full ring overwrites its oldest sample.
 */
#include "apps/zqvis/mono_history.h"

void MonoHistory::Append(const float* interleaved, std::size_t frames, int channels) {
    const auto width = static_cast<std::size_t>(channels);
    const auto size = static_cast<std::ptrdiff_t>(ring_.size());
    for (std::size_t f = 0; f < frames; ++f) {
        const float* frame = interleaved + f * width;
        float sum = 0.0f;
        for (std::size_t c = 0; c < width; ++c) {
            sum += frame[c];
        }
        ring_[static_cast<std::size_t>(end_ % size)] = sum / static_cast<float>(channels);
        ++end_;
    }
}

float MonoHistory::At(std::ptrdiff_t frame) const {
    const auto size = static_cast<std::ptrdiff_t>(ring_.size());
    // With a ring of 4 and end_ at 10, frames 6 to 9 are readable; frame 5 shared slot 1 with
    // frame 9.
    if (frame < 0 || frame >= end_ || frame < end_ - size) {
        return 0.0f;
    }
    return ring_[static_cast<std::size_t>(frame % size)];
}
