#include "apps/zqvis/generated_audio.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float Pi = 3.14159265f;

// A beat of 120 per minute: a kick that decays over each half second.
float BeatEnvelope(float seconds) {
    const float phase = std::fmod(seconds, 0.5f);
    return std::exp(-phase * 7.0f);
}

}  // namespace

void GeneratedAudio::Render(uint32_t ms) {
    const float seconds = static_cast<float>(ms) / 1000.0f;
    const float beat = BeatEnvelope(seconds);
    const std::size_t bands = spectrum_.size();
    for (std::size_t i = 0; i < bands; ++i) {
        const float band = static_cast<float>(i) / static_cast<float>(std::max<std::size_t>(bands, 1));
        // Bass falls off towards the treble; a melody line wanders through the middle bands.
        const float bass = beat * std::exp(-band * 18.0f);
        const float melodyCentre = 0.25f + 0.15f * std::sin(seconds * 0.9f);
        const float melody = 0.7f * std::exp(-std::pow((band - melodyCentre) * 30.0f, 2.0f));
        const float shimmer = 0.25f * (0.5f + 0.5f * std::sin(band * 90.0f + seconds * 6.0f)) * (1.0f - band);
        const float level = std::clamp(0.9f * bass + melody + shimmer, 0.0f, 1.0f);
        // Real spectra seldom reach full scale; keep most bands in the lower part of the range.
        spectrum_[i] = static_cast<uint8_t>(level * 150.0f);

        const float t = seconds + static_cast<float>(i) / 44100.0f;
        const float wave = 0.5f * std::sin(2 * Pi * 110.0f * t) * beat + 0.3f * std::sin(2 * Pi * 440.0f * t);
        waveform_[i] = static_cast<uint8_t>(std::clamp(128.0f + wave * 127.0f, 0.0f, 255.0f));
    }
}
