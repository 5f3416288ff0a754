/*
 * Computes both buffers from the frame counter alone, so equal sizes and equal numbers of Next
 * calls give equal data. The constructor already makes frame 0, and Next overwrites the buffers in
 * place.
 */
#include "windows/test_host/frame_source.h"

#include <cmath>

FrameSource::FrameSource(uint32_t spectrumSize, uint32_t waveformSize)
    : spectrum_(spectrumSize), waveform_(waveformSize) {
    Next();
}

void FrameSource::Next() {
    const float time = static_cast<float>(frame_) * 0.04f;
    const auto bands = static_cast<float>(spectrum_.size());
    for (size_t band = 0; band < spectrum_.size(); ++band) {
        // Loud low bands falling off towards the top, with a beat and a sweeping peak.
        const float position = static_cast<float>(band) / bands;
        const float beat = 0.6f + 0.4f * std::sin(time * 6.0f);
        const float sweep = std::exp(-40.0f * std::pow(position - 0.5f - 0.4f * std::sin(time), 2.0f));
        const float level = 255.0f * (beat * (1.0f - position) * 0.8f + 0.5f * sweep);
        // The beat and the sweeping peak can add up to more than 255, which must be clamped before
        // the conversion.
        spectrum_[band] = static_cast<uint8_t>(std::fmin(255.0f, std::fmax(0.0f, level)));
    }
    const auto samples = static_cast<float>(waveform_.size());
    for (size_t sample = 0; sample < waveform_.size(); ++sample) {
        const float phase = static_cast<float>(sample) / samples * 6.2831853f;
        const float value = 0.6f * std::sin(phase * 3.0f + time * 5.0f) + 0.3f * std::sin(phase * 11.0f);
        // The amplitudes sum to 0.9, so values stay within 128 ± 108 and need no clamp.
        waveform_[sample] = static_cast<uint8_t>(128.0f + 120.0f * value);
    }
    ++frame_;
}
