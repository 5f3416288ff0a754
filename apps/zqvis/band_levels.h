// Block one of the module's data: the spectrum of the latest window of samples, one unsigned
// byte per band, made for the effect that reads it. This is the one place where the block's
// frequency layout, amplitude scale and gain are set; every figure below is a constant here.
//
// What the effects make of the block (block of 576 bytes, byte b):
// - kinds 1, 2, 3 and 6: level = 4 + 0.2 x sqrt(sum of b^2 over all 576 bytes); kind 1 turns
//   yellow at 30 and red at 60, kind 3 changes its particles at 50 and 100, kind 6 swells fully
//   at 120 and kind 2 places each frame between its recent lowest and highest level;
// - kind 0: bytes 0..263 as a line, y = b / 25.5 - 2; kind 3 also draws them, y = b x 0.0025;
// - kinds 4 and 5: 50 of bytes 0..258 as a curve, y = b / 32 - 2 and y = b / 64 - 2.
//
// The mapping:
// - window: Hann, over the latest WindowSize() samples (a power of two covering about 40 ms,
//   1024 at least); each bin's amplitude is taken relative to a full-scale sine, so a sine of
//   amplitude A centred on a bin measures A, that is 20 log10(A) dB;
// - frequency layout: bytes 0..SpectrumBands-1 (the 264 bytes the lines and curves draw) are
//   bands spaced evenly in log frequency from LowestBandHz to HighestBandHz, so every drawn
//   curve shows the whole spectrum, bass on the left; a band takes the loudest bin whose centre
//   lies in it or, where it is narrower than a bin, the magnitude interpolated at its centre;
//   bands above half the sample rate read silence. Bytes SpectrumBands..575 are always 0: the
//   loudness figure then weighs exactly what the curves show;
// - tilt: a band at f Hz is raised by TiltDecibelsPerOctave x log2(f / TiltPivotHz) dB, which
//   evens out the fall of music's spectrum towards the treble (pink noise reads flat);
// - gain: SlowGain below, added in dB to every band; 0 for music mastered at usual levels;
// - amplitude scale: byte = bytesPerDecibel x (tilted dB + gain - floorDecibels), rounded and
//   held to 0..255, with the kind's ScaleFor(kind). The scale is in decibels because music is:
//   a passage 14 dB louder moves every band by the same number of bytes, so quiet and loud
//   passages both stay inside an effect's range instead of the loud ones overflowing it.
//
// One scale cannot serve every kind, because the kinds read the bytes so differently: the
// loudness rules want many bands lit (a root-mean-square byte of about 8 over the 264 bands is
// level 30, one of 36 is level 120), the line of kind 0 leaves its camera's view above a byte of
// about 97 where it faces the camera, and the curtains of kinds 4 and 5 stand at 1/32 and 1/64
// of a unit per byte under cameras of their own. The player knows which effect it started, so
// each kind gets its own floor and slope (ScaleFor), chosen so that for typical music quiet
// passages sit near the bottom of the kind's range and loud ones pass its top threshold without
// staying at a limit. On orchestral and electronic pieces played at -40, -26 and -12 dBFS RMS
// (the middle 80% of frames; bench/zqvis/reactivity_music.sh measures them):
// - kind 1: levels 4 to 15, 15 to 50 and 40 to 100: green, then about the yellow threshold,
//   then mostly red (its floor stands higher than the other loudness kinds', for the contrast
//   its thresholds ask: red at twice the level of yellow, 14 dB further up);
// - kinds 2 and 3: levels 5 to 30, 30 to 90 and 60 to 160: kind 3's particles change at 50 in
//   the middle passage and mostly pass 100 in the loud one; kind 2's field of view follows;
// - kind 6: a follower of 0.1 to 0.3, 0.35 to 0.65 and 0.7 to 1.1: the square swells fully only
//   on the loud passage's peaks, so its picture keeps changing instead of freezing at the limit;
// - kinds 0, 4 and 5: the curve lies near its floor at -40 dBFS and its height and spread grow
//   with loudness; at -12 dBFS some 5% of kind 0's points, under 10% of kind 4's (whose tumbling
//   camera loses about 13% even of a flat curve) and under 5% of kind 5's leave the view.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

inline constexpr double LowestBandHz = 40.0;
inline constexpr double HighestBandHz = 16000.0;
inline constexpr std::size_t SpectrumBands = 264;
inline constexpr double TiltDecibelsPerOctave = 3.0;
inline constexpr double TiltPivotHz = 1000.0;

// How one kind turns a band's decibels into a byte.
struct BlockScale {
    double floorDecibels;    // this and anything quieter reads 0
    double bytesPerDecibel;  // each decibel above the floor adds this much
};

// The scale of effect kind 0 to 6 (kind 3's for a kind outside that range).
BlockScale ScaleFor(int kind);

// A band's decibels (0 for a full-scale sine, tilt and gain included) as a byte.
uint8_t SpectrumByte(double decibels, const BlockScale& scale);

// The slow automatic gain. It follows the loud parts of what is playing: the music's short-term
// level (the windows' power averaged over about ShortTermSeconds, dBFS) is held at its highest
// for HoldSeconds and afterwards sinks by ReleaseDecibelsPerSecond; a louder moment raises it at
// once. Windows under GateDecibels (silence, pauses) neither count nor let time pass. The gain
// lifts music whose loud parts stay under LoudReferenceDecibels up to it, by at most
// MaxBoostDecibels, and lowers music whose loud parts pass LoudCeilingDecibels down to it, by
// at most MaxCutDecibels; between the two it is 0, so usual masters are shown as they are. It
// starts as if a loud part had just been heard, so a song's first half minute shows as it is:
// a quiet intro looks quiet. A quietly mastered song reaches the louder colours some seconds
// after that, and a passage 25 dB quieter than its song's loud parts is lifted by at most 12 dB,
// so it still looks quieter.
class SlowGain {
public:
    static constexpr double LoudReferenceDecibels = -14.0;
    static constexpr double LoudCeilingDecibels = -8.0;
    static constexpr double MaxBoostDecibels = 12.0;
    static constexpr double MaxCutDecibels = 6.0;
    static constexpr double ShortTermSeconds = 1.0;
    static constexpr double HoldSeconds = 30.0;
    static constexpr double ReleaseDecibelsPerSecond = 1.0;
    static constexpr double GateDecibels = -60.0;

    // One window of `windowDecibels`, `seconds` after the previous one.
    void Advance(double windowDecibels, double seconds);
    double Decibels() const;

private:
    double shortTermPower_ = 0.0;
    bool started_ = false;
    double loud_ = LoudReferenceDecibels;
    double sinceLoud_ = 0.0;  // seconds of sound since loud_ was last raised
};

// The spectrum's analysis: bands of magnitude in dB (tilt included, no gain).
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

    // samples: WindowSize() mono samples, oldest first; out: Bands() decibels (tilt included;
    // SilentDecibels for a silent band). Returns the window's level, root mean square in dBFS.
    double Analyse(const float* samples, double* out);

    static constexpr double SilentDecibels = -200.0;

private:
    struct Band {
        std::size_t firstBin = 0;
        std::size_t endBin = 0;  // bins [firstBin, endBin) lie in the band; none: interpolate
        double centreBin = 0.0;
        double tiltDecibels = 0.0;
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

// Decibels of an amplitude (1 for full scale); SilentDecibels for 0.
double DecibelsOf(double amplitude);
