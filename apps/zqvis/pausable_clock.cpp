/*
 * Resuming adds the pause's length to offset_; repeated calls to either change nothing.
 */
#include "apps/zqvis/pausable_clock.h"

void PausableClock::Pause(uint32_t realMs) {
    if (!paused_) {
        pausedAt_ = realMs;
        paused_ = true;
    }
}

void PausableClock::Resume(uint32_t realMs) {
    if (paused_) {
        offset_ += realMs - pausedAt_;
        paused_ = false;
    }
}
