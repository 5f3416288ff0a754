// The time the live module sees: real time that stands while the player is paused and goes on
// from where it stood when play resumes, so the picture neither moves while paused nor jumps
// afterwards. Milliseconds, wrapping round as the module's clock does.
#pragma once

#include <cstdint>

class PausableClock {
public:
    // The clock reads 0 at real moment `startMs`.
    explicit PausableClock(uint32_t startMs) : offset_(startMs) {}

    // The time at real moment `realMs`.
    uint32_t At(uint32_t realMs) const { return (paused_ ? pausedAt_ : realMs) - offset_; }
    void Pause(uint32_t realMs);
    void Resume(uint32_t realMs);
    bool Paused() const { return paused_; }

private:
    uint32_t offset_;
    uint32_t pausedAt_ = 0;
    bool paused_ = false;
};
