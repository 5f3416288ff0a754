// The module's two data blocks for one moment of a song, made from mono samples: block one the
// spectrum of the latest window, shaped for the effect that reads it (band_levels.h says how),
// block two the latest samples as a waveform, one unsigned byte each, 128 for silence.
//
// Nothing here knows about windows, sound cards or the module: a player, or any other host,
// fills the window, says how far it moved since the last Make, and hands both blocks on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "apps/zqvis/band_levels.h"

inline constexpr std::size_t BlockBytes = 576;

class AudioBlocks {
public:
    // `effectKind`: the effect (0 to 6) the spectrum is made for.
    AudioBlocks(int sampleRate, int effectKind);

    // The effect the next blocks are made for; the slow gain carries on.
    void SetEffectKind(int kind) { scale_ = ScaleFor(kind); }

    // The mono samples the next Make reads, oldest first: fill all WindowSize() of them.
    std::size_t WindowSize() const { return mono_.size(); }
    float* Window() { return mono_.data(); }

    // Makes both blocks from the window. `newSamples`: how many samples the window moved on
    // since the previous Make (0 when it stands still, paused); the slow gain's clock.
    void Make(std::size_t newSamples);

    // Fills the window from `sampleAt(i)` for the WindowSize() samples ending just before
    // `end`, then makes both blocks. The window moves on by `end` less the previous call's;
    // a step backwards or of more than a second (a seek, a ring buffer coming round) moves it
    // by nothing.
    template <typename SampleAt>
    void MakeEndingAt(std::ptrdiff_t end, const SampleAt& sampleAt) {
        Make(FillEndingAt(end, sampleAt));
    }

    // MakeEndingAt's first half, for a source that must let go of its samples before the
    // blocks are made: fills the window and returns how far it moved on, for Make.
    template <typename SampleAt>
    std::size_t FillEndingAt(std::ptrdiff_t end, const SampleAt& sampleAt) {
        const auto size = static_cast<std::ptrdiff_t>(mono_.size());
        for (std::ptrdiff_t i = 0; i < size; ++i) {
            mono_[static_cast<std::size_t>(i)] = sampleAt(end - size + i);
        }
        const bool played = madeAny_ && end > lastEnd_ && end - lastEnd_ <= sampleRate_;
        const std::ptrdiff_t moved = played ? end - lastEnd_ : 0;
        lastEnd_ = end;
        return static_cast<std::size_t>(moved);
    }

    const uint8_t* Spectrum() const { return spectrum_; }
    const uint8_t* Waveform() const { return waveform_; }
    // The slow gain in force for the last blocks, dB.
    double GainDecibels() const { return gain_.Decibels(); }

private:
    int sampleRate_;
    SpectrumAnalyser analyser_;
    BlockScale scale_;
    SlowGain gain_;
    std::vector<float> mono_;
    std::vector<double> decibels_;
    std::ptrdiff_t lastEnd_ = 0;
    bool madeAny_ = false;
    uint8_t spectrum_[BlockBytes] = {};
    uint8_t waveform_[BlockBytes] = {};
};

// One sample as a waveform byte: 128 + 127 x sample, rounded, held to 0..255.
uint8_t WaveformByte(float sample);
