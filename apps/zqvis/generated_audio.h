// Audio data made up on the spot: what a player would pass for a piece of music, so effects can
// be shown without an audio file. Block one is a spectrum (one unsigned byte per band, 0 is
// silence), block two a waveform (unsigned bytes around 128).
#pragma once

#include <cstdint>
#include <vector>

class GeneratedAudio {
public:
    explicit GeneratedAudio(std::size_t bands) : spectrum_(bands), waveform_(bands) {}

    // Fills both blocks for the moment `ms` milliseconds into the piece. Reproducible: the same
    // moment always gives the same bytes.
    void Render(uint32_t ms);

    const std::vector<uint8_t>& Spectrum() const { return spectrum_; }
    const std::vector<uint8_t>& Waveform() const { return waveform_; }

private:
    std::vector<uint8_t> spectrum_;
    std::vector<uint8_t> waveform_;
};
