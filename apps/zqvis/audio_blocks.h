// The module's two data blocks for one moment of a song: block one the spectrum of the latest
// window of samples (see band_levels.h), block two the latest samples as a waveform, one
// unsigned byte each, 128 for silence.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "apps/zqvis/band_levels.h"

inline constexpr std::size_t BlockBytes = 576;

class AudioBlocks {
public:
    explicit AudioBlocks(int sampleRate) : analyser_(sampleRate, BlockBytes), mono_(analyser_.WindowSize()) {}

    // The mono samples the next Make reads, oldest first: fill all WindowSize() of them.
    std::size_t WindowSize() const { return mono_.size(); }
    float* Window() { return mono_.data(); }

    // Makes both blocks from the window.
    void Make();

    // Fills the window from `sampleAt(i)` for the WindowSize() samples ending just before
    // `end`, then makes both blocks.
    template <typename SampleAt>
    void MakeEndingAt(std::ptrdiff_t end, const SampleAt& sampleAt) {
        const auto size = static_cast<std::ptrdiff_t>(mono_.size());
        for (std::ptrdiff_t i = 0; i < size; ++i) {
            mono_[static_cast<std::size_t>(i)] = sampleAt(end - size + i);
        }
        Make();
    }

    const uint8_t* Spectrum() const { return spectrum_; }
    const uint8_t* Waveform() const { return waveform_; }

private:
    SpectrumAnalyser analyser_;
    std::vector<float> mono_;
    uint8_t spectrum_[BlockBytes] = {};
    uint8_t waveform_[BlockBytes] = {};
};

// One sample as a waveform byte: 128 + 127 x sample, rounded, held to 0..255.
uint8_t WaveformByte(float sample);
