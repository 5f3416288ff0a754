// Generated audio frames: a spectrum (one byte per band, 0 silence) and a waveform (bytes
// around 128), both moving from frame to frame as music would.
#pragma once

#include <cstdint>
#include <vector>

class FrameSource {
public:
    FrameSource(uint32_t spectrumSize, uint32_t waveformSize);
    // Advances to the next frame.
    void Next();
    const uint8_t* Spectrum() const { return spectrum_.data(); }
    const uint8_t* Waveform() const { return waveform_.data(); }

private:
    std::vector<uint8_t> spectrum_;
    std::vector<uint8_t> waveform_;
    uint32_t frame_ = 0;
};
