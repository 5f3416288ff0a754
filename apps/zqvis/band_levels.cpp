/*
 * Turns a window of mono samples into one loudness byte per band. The constructor works out
 * everything that depends only on the sample rate and band count: the window curve, the amplitude
 * scale and the bins of each band. Analyse then only multiplies, transforms and looks up. It
 * reuses the analyser's own buffers on each call, so two threads must not run it on one object at
 * once.
 */
#include "apps/zqvis/band_levels.h"

#include <kiss_fftr.h>

#include <algorithm>
#include <cmath>
#include <new>

namespace {

constexpr double Pi = 3.14159265358979323846;
constexpr double WindowSeconds = 0.04;

// Doubles from 1024 until 40 ms fit: 44100 Hz needs 1764 samples and gets 2048, 96000 Hz needs
// 3840 and gets 4096.
std::size_t WindowSizeFor(int sampleRate) {
    std::size_t size = 1024;  // never shorter than the waveform block
    while (static_cast<double>(size) < WindowSeconds * sampleRate && size < 65536) {
        size *= 2;
    }
    return size;
}

// Edge 0 is 30 Hz and edge `bands` is 16000 Hz; the middle edge is their geometric mean, about 693
// Hz. One band's upper edge is the next one's lower edge, so the bands leave no gaps.
double BandEdgeHz(std::size_t edge, std::size_t bands) {
    return LowestBandHz *
           std::pow(HighestBandHz / LowestBandHz, static_cast<double>(edge) / static_cast<double>(bands));
}

}  // namespace

// Owns the kiss_fft state, hence no copying, which would free it twice. A real transform of `size`
// samples yields size / 2 + 1 bins.
struct SpectrumAnalyser::Fft {
    explicit Fft(std::size_t size)
        : config(kiss_fftr_alloc(static_cast<int>(size), 0, nullptr, nullptr)), bins(size / 2 + 1) {
        if (config == nullptr) {
            throw std::bad_alloc();
        }
    }
    ~Fft() { kiss_fftr_free(config); }
    Fft(const Fft&) = delete;
    Fft& operator=(const Fft&) = delete;

    kiss_fftr_cfg config;
    std::vector<kiss_fft_cpx> bins;
};

// The negated test also sends NaN to 0 and keeps log2 away from zero. A magnitude of 0.25 gives 24
// x (-2 + 11) = 216.
uint8_t LoudnessByte(float magnitude) {
    if (!(magnitude > 0.0f)) {
        return 0;
    }
    const double value = BytesPerDoubling * (std::log2(static_cast<double>(magnitude)) + FloorDoublings);
    return static_cast<uint8_t>(std::clamp(std::lround(value), 0L, 255L));
}

// The initialisers use windowSize_, so it must stay declared ahead of the members sized from it.
SpectrumAnalyser::SpectrumAnalyser(int sampleRate, std::size_t bands)
    : windowSize_(WindowSizeFor(sampleRate)),
      binWidth_(static_cast<double>(sampleRate) / static_cast<double>(windowSize_)), window_(windowSize_),
      magnitudeScale_(0.0f), bands_(bands), input_(windowSize_), magnitudes_(windowSize_ / 2 + 1),
      fft_(std::make_unique<Fft>(windowSize_)) {
    double windowSum = 0.0;
    for (std::size_t i = 0; i < windowSize_; ++i) {
        const double w = 0.5 - 0.5 * std::cos(2.0 * Pi * static_cast<double>(i) / static_cast<double>(windowSize_));
        window_[i] = static_cast<float>(w);
        windowSum += w;
    }
    // A sine of amplitude A puts A x (window sum) / 2 into its bin.
    magnitudeScale_ = static_cast<float>(2.0 / windowSum);

    const double nyquist = sampleRate / 2.0;
    const std::size_t lastBin = magnitudes_.size() - 1;
    for (std::size_t b = 0; b < bands; ++b) {
        Band& band = bands_[b];
        const double low = BandEdgeHz(b, bands);
        const double high = BandEdgeHz(b + 1, bands);
        band.aboveNyquist = low >= nyquist;
        // Rounding both edges up puts a bin that lies exactly on an edge into the upper band only.
        // At 44100 Hz with 576 bands, bins are about 21.5 Hz wide and band 0 spans 30 to 30.3 Hz:
        // both edges round up to bin 2, the range is empty, and Analyse interpolates at centreBin,
        // about 1.4.
        band.firstBin = std::min(lastBin + 1, static_cast<std::size_t>(std::ceil(low / binWidth_)));
        band.endBin = std::min(lastBin + 1, static_cast<std::size_t>(std::ceil(high / binWidth_)));
        band.centreBin = std::min(static_cast<double>(lastBin), std::sqrt(low * high) / binWidth_);
    }
}

// Defined here because unique_ptr needs the complete Fft to destroy it.
SpectrumAnalyser::~SpectrumAnalyser() = default;

double SpectrumAnalyser::BandLowHz(std::size_t band) const { return BandEdgeHz(band, bands_.size()); }

double SpectrumAnalyser::BandHighHz(std::size_t band) const { return BandEdgeHz(band + 1, bands_.size()); }

void SpectrumAnalyser::Analyse(const float* samples, uint8_t* out) {
    for (std::size_t i = 0; i < windowSize_; ++i) {
        input_[i] = samples[i] * window_[i];
    }
    kiss_fftr(fft_->config, input_.data(), fft_->bins.data());
    for (std::size_t k = 0; k < magnitudes_.size(); ++k) {
        const kiss_fft_cpx bin = fft_->bins[k];
        magnitudes_[k] = std::sqrt(bin.r * bin.r + bin.i * bin.i) * magnitudeScale_;
    }
    for (std::size_t b = 0; b < bands_.size(); ++b) {
        const Band& band = bands_[b];
        float magnitude = 0.0f;
        if (band.aboveNyquist) {
            magnitude = 0.0f;
        } else if (band.firstBin < band.endBin) {
            magnitude = *std::max_element(magnitudes_.begin() + static_cast<std::ptrdiff_t>(band.firstBin),
                                          magnitudes_.begin() + static_cast<std::ptrdiff_t>(band.endBin));
        } else {
            // centreBin is held to the last bin, so `below` is a valid index, and `above` is held
            // likewise. A centre of 1.4 takes bin 1 plus 0.4 of the step to bin 2.
            const auto below = static_cast<std::size_t>(band.centreBin);
            const std::size_t above = std::min(below + 1, magnitudes_.size() - 1);
            const auto part = static_cast<float>(band.centreBin - static_cast<double>(below));
            magnitude = magnitudes_[below] + (magnitudes_[above] - magnitudes_[below]) * part;
        }
        out[b] = LoudnessByte(magnitude);
    }
}
