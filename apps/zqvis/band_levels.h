// Block one of the module's data: the spectrum of the latest window of samples, one unsigned
// byte per band.
//
// The mapping, in one place:
// - window: Hann, over the latest WindowSize() samples (a power of two covering about 40 ms,
//   1024 at least);
// - magnitude: each bin's amplitude relative to a full-scale sine, so a sine of amplitude A
//   centred on a bin measures A;
// - frequency axis: the bands are spaced evenly in log frequency from LowestBandHz to
//   HighestBandHz; a band takes the loudest bin whose centre lies in it, or, where the band is
//   narrower than a bin, the magnitude interpolated at the band's centre; bands above half the
//   sample rate stay 0;
// - loudness: byte = BytesPerDoubling x (log2(magnitude) + FloorDoublings), rounded and held to
//   0..255. Anything at or below 2^-11 of full scale (-66 dB, and silence) is 0; every doubling
//   of the amplitude adds 24 (about 4 per decibel); a sine at half of full scale reads 240, one
//   at full scale is held at 255.
// In a mixed song the bass sits some 12 to 20 dB under full scale when loud: those bands, which
// the curtains read, then stand at 180 to 210, quiet passages keep them under 100, and the
// loudness figure of the fountains runs past their louder colours.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

inline constexpr double LowestBandHz = 30.0;
inline constexpr double HighestBandHz = 16000.0;
inline constexpr int FloorDoublings = 11;
inline constexpr int BytesPerDoubling = 24;

// Maps one magnitude (1 for a full-scale sine) to its byte.
uint8_t LoudnessByte(float magnitude);

class SpectrumAnalyser {
public:
    SpectrumAnalyser(int sampleRate, std::size_t bands);
    ~SpectrumAnalyser();
    SpectrumAnalyser(const SpectrumAnalyser&) = delete;
    SpectrumAnalyser& operator=(const SpectrumAnalyser&) = delete;

    std::size_t WindowSize() const { return windowSize_; }
    std::size_t Bands() const { return bands_.size(); }
    // The frequencies band `band` covers, in Hz.
    double BandLowHz(std::size_t band) const;
    double BandHighHz(std::size_t band) const;
    double BinWidthHz() const { return binWidth_; }

    // samples: WindowSize() mono samples, oldest first; out: Bands() bytes.
    void Analyse(const float* samples, uint8_t* out);

private:
    struct Band {
        std::size_t firstBin = 0;
        std::size_t endBin = 0;  // bins [firstBin, endBin) lie in the band; none: interpolate
        double centreBin = 0.0;
        bool aboveNyquist = false;
    };
    struct Fft;

    std::size_t windowSize_;
    double binWidth_;
    std::vector<float> window_;
    float magnitudeScale_;
    std::vector<Band> bands_;
    std::vector<float> input_;
    std::vector<float> magnitudes_;
    std::unique_ptr<Fft> fft_;
};
