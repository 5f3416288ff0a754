/*
 * Turns the current window of mono samples into two byte blocks for a visualisation, one of
 * spectrum levels and one of waveform.
 */
#include "apps/zqvis/audio_blocks.h"

#include <algorithm>
#include <cmath>

// Silence is 128, and the range -1 to 1 maps to 1 to 255. Louder samples are clamped: 2.0 gives
// 382, stored as 255.
uint8_t WaveformByte(float sample) {
    return static_cast<uint8_t>(std::clamp(std::lround(128.0 + 127.0 * static_cast<double>(sample)), 0L, 255L));
}

// mono_ takes its length from analyser_, so the class must declare analyser_ before mono_.
AudioBlocks::AudioBlocks(int sampleRate, int effectKind)
    : sampleRate_(sampleRate), analyser_(sampleRate, SpectrumBands), scale_(ScaleFor(effectKind)),
      mono_(analyser_.WindowSize()), decibels_(SpectrumBands) {}

void AudioBlocks::Make(std::size_t newSamples) {
    const double windowDecibels = analyser_.Analyse(mono_.data(), decibels_.data());
    madeAny_ = true;
    // The gain moves by elapsed time: 735 new samples at 44100 Hz count as 1/60 second. A rate of
    // 0 or less counts as no time.
    gain_.Advance(windowDecibels, sampleRate_ > 0 ? static_cast<double>(newSamples) / sampleRate_ : 0.0);
    const double gain = gain_.Decibels();
    for (std::size_t b = 0; b < BlockBytes; ++b) {
        // Bytes past the last band are 0.
        spectrum_[b] = b < SpectrumBands ? SpectrumByte(decibels_[b] + gain, scale_) : uint8_t{0};
    }
    // The waveform is the newest samples of the window, so both blocks show the same moment.
    const std::size_t first = mono_.size() > BlockBytes ? mono_.size() - BlockBytes : 0;
    // A window shorter than the block leaves its tail at 128, which is silence.
    for (std::size_t i = 0; i < BlockBytes; ++i) {
        waveform_[i] = first + i < mono_.size() ? WaveformByte(mono_[first + i]) : uint8_t{128};
    }
}
