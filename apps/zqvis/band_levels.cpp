/*
 * Measures a window of samples as decibels per frequency band and turns decibels into bytes, with
 * a slow gain to be added in between. SpectrumAnalyser works out its window, band limits and tilts
 * once, so that Analyse only multiplies, transforms and looks up. The level Analyse returns is in
 * the unit SlowGain::Advance takes, and SpectrumByte expects tilt and gain already added. Only
 * SlowGain carries anything over from one window to the next that affects results; the analyser's
 * buffers are overwritten on each call, so one analyser cannot serve two threads at once.
 */
#include "apps/zqvis/band_levels.h"

#include <kiss_fftr.h>

#include <algorithm>
#include <cmath>
#include <new>

namespace {

constexpr double Pi = 3.14159265358979323846;
constexpr double WindowSeconds = 0.04;

// Each kind's scale, by kind; the header says why they differ.
constexpr BlockScale Scales[] = {
    {-60.0, 2.5},   // 0: the spinning line
    {-57.0, 1.18},  // 1: the fountain, yellow at level 30 and red at 60
    {-61.0, 1.63},  // 2: the mirrored fountain, as kind 3
    {-61.0, 1.63},  // 3: the curve fountain, changing at level 50 and 100
    {-60.0, 4.0},   // 4: the curve curtain
    {-60.0, 5.0},   // 5: the fog curtain
    {-61.0, 1.3},   // 6: the afterimages, swelling fully at level 120
};

// Doubles until the window spans WindowSeconds: 44100 Hz needs 1764 samples and gets 2048, while
// 22050 Hz needs 882 and stays at 1024.
std::size_t WindowSizeFor(int sampleRate) {
    std::size_t size = 1024;  // never shorter than the waveform block
    while (static_cast<double>(size) < WindowSeconds * sampleRate && size < 65536) {
        size *= 2;
    }
    return size;
}

// Edges stand in a constant ratio, about 1.023 for 264 bands. A band's upper edge is the next
// one's lower edge by the same formula, so no gaps open between them.
double BandEdgeHz(std::size_t edge, std::size_t bands) {
    return LowestBandHz *
           std::pow(HighestBandHz / LowestBandHz, static_cast<double>(edge) / static_cast<double>(bands));
}

}  // namespace

BlockScale ScaleFor(int kind) {
    constexpr int Kinds = static_cast<int>(sizeof Scales / sizeof Scales[0]);
    return Scales[kind >= 0 && kind < Kinds ? kind : 3];
}

uint8_t SpectrumByte(double decibels, const BlockScale& scale) {
    const double value = scale.bytesPerDecibel * (decibels - scale.floorDecibels);
    // The negated test also sends NaN to 0 before it can reach lround. For kind 3, -41 dB is 20
    // above the floor: 1.63 x 20 = 32.6, byte 33.
    if (!(value > 0.0)) {
        return 0;
    }
    return static_cast<uint8_t>(std::min(255L, std::lround(value)));
}

double DecibelsOf(double amplitude) {
    return amplitude > 0.0 ? std::max(SpectrumAnalyser::SilentDecibels, 20.0 * std::log10(amplitude))
                           : SpectrumAnalyser::SilentDecibels;
}

void SlowGain::Advance(double windowDecibels, double seconds) {
    // No time passes for a paused or silent window, so the hold does not run out during a break.
    if (!(seconds > 0.0) || windowDecibels < GateDecibels) {
        return;
    }
    const double power = std::pow(10.0, windowDecibels / 10.0);
    // The first window gets weight 1, so the average starts at its power instead of climbing from
    // zero. Later, a step of 0.1 s keeps about 90% of the old average.
    const double keep = started_ ? std::exp(-seconds / ShortTermSeconds) : 0.0;
    shortTermPower_ = shortTermPower_ * keep + power * (1.0 - keep);
    started_ = true;
    const double shortTerm = 10.0 * std::log10(shortTermPower_);
    sinceLoud_ += seconds;
    // Equality counts as loud too, so a steady level keeps restarting the hold.
    if (shortTerm >= loud_) {
        loud_ = shortTerm;
        sinceLoud_ = 0.0;
    } else if (sinceLoud_ > HoldSeconds) {
        // The short-term level bounds the release, so loud_ does not sink below what is playing
        // now.
        loud_ = std::max(shortTerm, loud_ - ReleaseDecibelsPerSecond * seconds);
    }
}

// A loud_ of -20 gives +6 dB, -30 gives the full +12, -11 gives 0 and -5 gives -3.
double SlowGain::Decibels() const {
    if (loud_ < LoudReferenceDecibels) {
        return std::min(LoudReferenceDecibels - loud_, MaxBoostDecibels);
    }
    return -std::clamp(loud_ - LoudCeilingDecibels, 0.0, MaxCutDecibels);
}

struct SpectrumAnalyser::Fft {
    explicit Fft(std::size_t size)
        : config(kiss_fftr_alloc(static_cast<int>(size), 0, nullptr, nullptr)), bins(size / 2 + 1) {
        if (config == nullptr) {
            throw std::bad_alloc();
        }
    }
    ~Fft() { kiss_fftr_free(config); }
    // The config is freed in the destructor, so a copy would free it twice.
    Fft(const Fft&) = delete;
    Fft& operator=(const Fft&) = delete;

    kiss_fftr_cfg config;
    std::vector<kiss_fft_cpx> bins;
};

// windowSize_ has to stay the first of these members in the class: initialisation follows
// declaration order, and the others are sized from it.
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
        const double centre = std::sqrt(low * high);
        band.aboveNyquist = low >= nyquist;
        // Rounding both edges up gives half-open ranges, so neighbouring bands neither share nor
        // skip a bin. At 44100 Hz a bin is 21.5 Hz wide; band 0, 40 to 40.9 Hz, gets first and end
        // bin 2, an empty range, and is interpolated at 1.88.
        band.firstBin = std::min(lastBin + 1, static_cast<std::size_t>(std::ceil(low / binWidth_)));
        band.endBin = std::min(lastBin + 1, static_cast<std::size_t>(std::ceil(high / binWidth_)));
        band.centreBin = std::min(static_cast<double>(lastBin), centre / binWidth_);
        // A band centred on 4000 Hz gains 6 dB, one on 125 Hz loses 9.
        band.tiltDecibels = TiltDecibelsPerOctave * std::log2(centre / TiltPivotHz);
    }
}

// Defined here because deleting Fft through unique_ptr needs its full definition, which the header
// lacks.
SpectrumAnalyser::~SpectrumAnalyser() = default;

double SpectrumAnalyser::BandLowHz(std::size_t band) const { return BandEdgeHz(band, bands_.size()); }

double SpectrumAnalyser::BandHighHz(std::size_t band) const { return BandEdgeHz(band + 1, bands_.size()); }

double SpectrumAnalyser::Analyse(const float* samples, double* out) {
    double power = 0.0;
    for (std::size_t i = 0; i < windowSize_; ++i) {
        // The level is taken before the Hann window is applied, which would lower it.
        power += static_cast<double>(samples[i]) * static_cast<double>(samples[i]);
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
            const auto below = static_cast<std::size_t>(band.centreBin);
            // When the centre is held at the last bin, both neighbours are that bin and nothing
            // past the end is read.
            const std::size_t above = std::min(below + 1, magnitudes_.size() - 1);
            const auto part = static_cast<float>(band.centreBin - static_cast<double>(below));
            magnitude = magnitudes_[below] + (magnitudes_[above] - magnitudes_[below]) * part;
        }
        // Tilt is left off a silent band, so silence reads the same at every frequency.
        out[b] = magnitude > 0.0f ? DecibelsOf(static_cast<double>(magnitude)) + band.tiltDecibels : SilentDecibels;
    }
    return DecibelsOf(std::sqrt(power / static_cast<double>(windowSize_)));
}
