// Where the video frames fall along a stretch of audio. Frame k of a stretch is due at the first
// sample at or after its time k / fps, so a stretch of n samples makes every frame whose time
// lies inside it: ceil(n x fps / rate) frames, as many as `zqvis render` makes of a song.
#pragma once

#include <cstdint>

class FrameSchedule {
public:
    FrameSchedule() = default;
    // fps is fpsNumerator / fpsDenominator; every argument must be positive.
    FrameSchedule(int sampleRate, int fpsNumerator, int fpsDenominator);

    bool Valid() const { return sampleRate_ > 0; }
    // The first sample (counted from the stretch's start) at or after frame `frame`'s time.
    uint64_t DueSample(uint64_t frame) const;
    // The sample nearest to frame `frame`'s time, where its window of audio ends (as in
    // `zqvis render`); DueSample minus 0 or 1.
    uint64_t WindowEndSample(uint64_t frame) const;
    // Frame `frame`'s time from the stretch's start, in nanoseconds.
    uint64_t FrameNanoseconds(uint64_t frame) const;

private:
    uint64_t sampleRate_ = 0;
    uint64_t fpsNumerator_ = 0;
    uint64_t fpsDenominator_ = 1;
};
