#include "apps/gstreamer/frame_schedule.h"

namespace {

constexpr uint64_t NanosecondsPerSecond = 1000000000;

// a x b / c rounded down or up, exact while (c - 1) x b fits: true for the rates of any stream.
uint64_t ScaleDown(uint64_t a, uint64_t b, uint64_t c) { return (a / c) * b + (a % c) * b / c; }

uint64_t ScaleUp(uint64_t a, uint64_t b, uint64_t c) { return (a / c) * b + ((a % c) * b + c - 1) / c; }

}  // namespace

FrameSchedule::FrameSchedule(int sampleRate, int fpsNumerator, int fpsDenominator) {
    if (sampleRate > 0 && fpsNumerator > 0 && fpsDenominator > 0) {
        sampleRate_ = static_cast<uint64_t>(sampleRate);
        fpsNumerator_ = static_cast<uint64_t>(fpsNumerator);
        fpsDenominator_ = static_cast<uint64_t>(fpsDenominator);
    }
}

uint64_t FrameSchedule::DueSample(uint64_t frame) const {
    if (!Valid()) {
        return UINT64_MAX;
    }
    return ScaleUp(frame, sampleRate_ * fpsDenominator_, fpsNumerator_);
}

uint64_t FrameSchedule::WindowEndSample(uint64_t frame) const {
    if (!Valid()) {
        return UINT64_MAX;
    }
    // frame x rate / fps to the nearest sample, halves up.
    const uint64_t perFrame = sampleRate_ * fpsDenominator_;
    const uint64_t below = ScaleDown(frame, perFrame, fpsNumerator_);
    const uint64_t remainder = (frame % fpsNumerator_) * perFrame % fpsNumerator_;
    return below + (2 * remainder >= fpsNumerator_ ? 1 : 0);
}

uint64_t FrameSchedule::FrameNanoseconds(uint64_t frame) const {
    if (!Valid()) {
        return 0;
    }
    return ScaleDown(frame, NanosecondsPerSecond * fpsDenominator_, fpsNumerator_);
}
