#include "apps/zqvis/playback_clock.h"

#include <algorithm>
#include <cmath>

std::ptrdiff_t HeardFrame(std::ptrdiff_t handedOut, int bufferFrames, double secondsSinceRequest, int sampleRate) {
    const std::ptrdiff_t playing = handedOut - 2 * static_cast<std::ptrdiff_t>(bufferFrames);
    const auto advanced = static_cast<std::ptrdiff_t>(std::llround(std::max(0.0, secondsSinceRequest) * sampleRate));
    // Never past the buffer just handed out: a late request means the sound has stalled.
    return std::max<std::ptrdiff_t>(0, playing + std::min<std::ptrdiff_t>(advanced, bufferFrames));
}
