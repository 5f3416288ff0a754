#include "apps/zqvis/demo_song.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

constexpr double Pi = 3.14159265358979323846;
constexpr double BeatSeconds = 0.5;  // 120 beats a minute
constexpr int BeatsPerBar = 4;

// Roots of A minor, F, C and G, and the melody's notes, as semitones from A 440 Hz.
constexpr int ChordRoots[4] = {-24, -28, -21, -26};
constexpr int Melody[4][8] = {{0, 3, 7, 5, 3, 0, -2, 0},
                              {-4, 0, 3, 0, 5, 3, 0, -4},
                              {3, 7, 10, 7, 12, 10, 7, 3},
                              {2, -2, 2, 5, 7, 5, 2, -2}};

double NoteHz(int semitones) { return 440.0 * std::pow(2.0, semitones / 12.0); }

// A reproducible noise source: a linear congruential generator mapped to -1 to 1.
class Noise {
public:
    double Next() {
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(state_ >> 11) / static_cast<double>(1ULL << 52) - 1.0;
    }

private:
    uint64_t state_ = 0x2545F4914F6CDD1DULL;
};

// How loud the full band plays over the piece: quiet for the first fifth, then loud, then
// falling away over the last fifth.
double Dynamics(double t, double seconds) {
    const double part = t / seconds;
    if (part < 0.2) {
        return 0.25 + 0.5 * part / 0.2 * 0.5;
    }
    if (part > 0.8) {
        return std::max(0.0, (1.0 - part) / 0.2);
    }
    return 1.0;
}

}  // namespace

AudioClip MakeDemoSong(double seconds, int sampleRate) {
    AudioClip clip;
    clip.sampleRate = sampleRate;
    clip.channels = 2;
    seconds = std::max(seconds, BeatSeconds);
    const auto frames = static_cast<std::size_t>(seconds * sampleRate);
    clip.samples.resize(frames * 2);
    Noise noise;
    double hatFilter = 0.0;
    double bassPhase = 0.0;
    double leadPhase = 0.0;
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / sampleRate;
        const double beats = t / BeatSeconds;
        const auto beat = static_cast<long>(beats);
        const double inBeat = (beats - static_cast<double>(beat)) * BeatSeconds;  // seconds
        const auto bar = static_cast<std::size_t>(beat / BeatsPerBar) % 4;
        const double level = Dynamics(t, seconds);
        const bool full = t / seconds >= 0.2;

        // Kick on every beat: a falling sine that dies away.
        const double kickHz = 50.0 + 100.0 * std::exp(-inBeat * 30.0);
        const double kick = full ? std::sin(2.0 * Pi * kickHz * inBeat) * std::exp(-inBeat * 9.0) : 0.0;
        // Snare on beats two and four: noise and a low tone.
        const bool snareBeat = beat % 2 == 1;
        const double white = noise.Next();
        const double snare = full && snareBeat
                                 ? (0.6 * white + 0.4 * std::sin(2.0 * Pi * 185.0 * inBeat)) * std::exp(-inBeat * 14.0)
                                 : 0.0;
        // Hats on the off-beats: noise with its low part taken away.
        hatFilter += (white - hatFilter) * 0.1;
        const double offBeat = std::fmod(inBeat + BeatSeconds / 2.0, BeatSeconds);
        const double hat = (white - hatFilter) * std::exp(-offBeat * 40.0);

        // Bass in eighths on the chord's root, every other one an octave up.
        const double eighth = std::fmod(inBeat, BeatSeconds / 2.0);
        const auto eighthIndex = static_cast<long>(beats * 2.0);
        const int bassNote = ChordRoots[bar] + (eighthIndex % 2 == 1 ? 12 : 0);
        bassPhase += NoteHz(bassNote) / sampleRate;
        double bassWave = 0.0;
        for (int harmonic = 1; harmonic <= 6; ++harmonic) {
            bassWave += std::sin(2.0 * Pi * harmonic * bassPhase) / harmonic;
        }
        const double bass = full ? bassWave * 0.5 * (1.0 - std::exp(-eighth * 200.0)) * std::exp(-eighth * 5.0) : 0.0;

        // Melody in eighths: a soft square-ish lead with a little vibrato.
        const auto note = static_cast<std::size_t>(eighthIndex % 8);
        const double vibrato = 1.0 + 0.004 * std::sin(2.0 * Pi * 5.5 * t);
        leadPhase += NoteHz(Melody[bar][note]) * vibrato / sampleRate;
        const double leadWave = std::sin(2.0 * Pi * leadPhase) + 0.3 * std::sin(6.0 * Pi * leadPhase) +
                                0.15 * std::sin(10.0 * Pi * leadPhase);
        const double lead = leadWave * (1.0 - std::exp(-eighth * 80.0)) * std::exp(-eighth * 3.0);

        const double centre = level * (0.55 * kick + 0.25 * snare + 0.3 * bass);
        const double left = centre + level * (0.12 * hat + 0.22 * lead);
        const double right = centre + level * (0.08 * hat + 0.26 * lead);
        clip.samples[2 * i] = static_cast<float>(std::clamp(left, -1.0, 1.0));
        clip.samples[2 * i + 1] = static_cast<float>(std::clamp(right, -1.0, 1.0));
    }
    return clip;
}
