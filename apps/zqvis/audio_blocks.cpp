#include "apps/zqvis/audio_blocks.h"

#include <algorithm>
#include <cmath>

uint8_t WaveformByte(float sample) {
    return static_cast<uint8_t>(std::clamp(std::lround(128.0 + 127.0 * static_cast<double>(sample)), 0L, 255L));
}

void AudioBlocks::Make() {
    analyser_.Analyse(mono_.data(), spectrum_);
    // The waveform is the newest samples of the window, so both blocks show the same moment.
    const std::size_t first = mono_.size() > BlockBytes ? mono_.size() - BlockBytes : 0;
    for (std::size_t i = 0; i < BlockBytes; ++i) {
        waveform_[i] = first + i < mono_.size() ? WaveformByte(mono_[first + i]) : uint8_t{128};
    }
}
