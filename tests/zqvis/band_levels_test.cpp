// The spectrum block: tones land in the band of their frequency at the level the scale gives
// them, noise at set levels sweeps each effect's rule from its bottom past its top, and the slow
// gain lifts quietly mastered music without making a quiet passage look loud.
#include "apps/zqvis/band_levels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "apps/zqvis/audio_blocks.h"
#include "effects/loudness.h"

namespace {

// Feeds generated signals to SpectrumAnalyser and AudioBlocks and checks the bytes that come out.
// Most spectrum tests go through SpectrumOfSine, which fills exactly one analysis window and
// returns a byte per band, and then use Loudest to find the peak. The expected levels follow a
// logarithmic scale on which each doubling of amplitude adds BytesPerDoubling, down to a floor
// where bands read 0. The AudioBlocks tests instead pass a function from sample position to value
// and the position where the window ends.
constexpr int Rate = 44100;
constexpr double Pi = 3.14159265358979323846;

std::vector<float> Sine(std::size_t count, double hz, double amplitude, int rate) {
    std::vector<float> samples(count);
    for (std::size_t i = 0; i < count; ++i) {
        samples[i] = static_cast<float>(amplitude * std::sin(2.0 * Pi * hz * static_cast<double>(i) / rate + 0.3));
    }
    return samples;
}

std::vector<double> DecibelsOfSine(SpectrumAnalyser& analyser, double hz, double amplitude, int rate) {
    const std::vector<float> samples = Sine(analyser.WindowSize(), hz, amplitude, rate);
    std::vector<double> bands(analyser.Bands());
    analyser.Analyse(samples.data(), bands.data());
    return bands;
}

std::size_t Loudest(const std::vector<double>& bands) {
    return static_cast<std::size_t>(std::max_element(bands.begin(), bands.end()) - bands.begin());
}

double TiltAt(const SpectrumAnalyser& analyser, std::size_t band) {
    const double centre = std::sqrt(analyser.BandLowHz(band) * analyser.BandHighHz(band));
    return TiltDecibelsPerOctave * std::log2(centre / TiltPivotHz);
}

// Pink noise (equal power per octave, as music roughly has) by summing random values that
// change at rates an octave apart; the same seed always gives the same samples.
std::vector<float> PinkNoise(std::size_t count, double rmsDecibels, unsigned seed) {
    constexpr int Rows = 16;
    double rows[Rows] = {};
    unsigned state = seed;
    const auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return static_cast<double>(state >> 8) / static_cast<double>(1u << 24) - 0.5;
    };
    std::vector<double> raw(count);
    double sum = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        for (int r = 0; r < Rows; ++r) {
            if (i % (std::size_t{1} << r) == 0) {
                rows[r] = next();
            }
        }
        raw[i] = next();
        for (const double row : rows) {
            raw[i] += row;
        }
        sum += raw[i] * raw[i];
    }
    const double scale = std::pow(10.0, rmsDecibels / 20.0) / std::sqrt(sum / static_cast<double>(count));
    std::vector<float> samples(count);
    for (std::size_t i = 0; i < count; ++i) {
        samples[i] = static_cast<float>(raw[i] * scale);
    }
    return samples;
}

// ---- frequency layout ---------------------------------------------------------------------------

class SineBand : public testing::TestWithParam<double> {};

TEST_P(SineBand, LandsInTheBandOfItsFrequencyAtItsAmplitude) {
    const double hz = GetParam();
    SpectrumAnalyser analyser(Rate, SpectrumBands);
    const std::vector<double> bands = DecibelsOfSine(analyser, hz, 0.25, Rate);
    const std::size_t loudest = Loudest(bands);
    // The spectrum knows a frequency to within a bin of the transform.
    EXPECT_LE(analyser.BandLowHz(loudest) - analyser.BinWidthHz(), hz);
    EXPECT_GE(analyser.BandHighHz(loudest) + analyser.BinWidthHz(), hz);
    // A quarter of full scale is -12 dB, less up to 1.5 dB for a sine between two bins.
    EXPECT_LE(bands[loudest], -12.04 + TiltAt(analyser, loudest) + 0.1);
    EXPECT_GE(bands[loudest], -12.04 + TiltAt(analyser, loudest) - 1.5);
    // Far from the tone the loudness kinds' scale reads nothing.
    for (std::size_t b = 0; b < bands.size(); ++b) {
        if (analyser.BandHighHz(b) < hz / 4 || analyser.BandLowHz(b) > hz * 4) {
            EXPECT_EQ(SpectrumByte(bands[b], ScaleFor(3)), 0) << "band " << b << " at " << analyser.BandLowHz(b);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Tones, SineBand, testing::Values(60.0, 250.0, 440.0, 1000.0, 3150.0, 7000.0, 12500.0),
                         [](const testing::TestParamInfo<double>& param) {
                             return std::to_string(static_cast<int>(param.param)) + "Hz";
                         });

TEST(SpectrumLayout, TheDrawnBytesSpanTheWholeRangeAndTheRestStaysDark) {
    SpectrumAnalyser analyser(Rate, SpectrumBands);
    EXPECT_NEAR(analyser.BandLowHz(0), LowestBandHz, 1e-9);
    EXPECT_NEAR(analyser.BandHighHz(SpectrumBands - 1), HighestBandHz, 1e-6);
    // The first 264 bytes are what the lines draw and every curve samples (up to byte 258).
    EXPECT_EQ(SpectrumBands, 264u);
    EXPECT_GT(analyser.BandLowHz(258), 12000.0);

    AudioBlocks blocks(Rate, 3);
    const std::vector<float> noise = PinkNoise(blocks.WindowSize(), -6.0, 7);
    std::copy(noise.begin(), noise.end(), blocks.Window());
    blocks.Make(0);
    for (std::size_t b = SpectrumBands; b < BlockBytes; ++b) {
        ASSERT_EQ(blocks.Spectrum()[b], 0) << b;
    }
}

TEST(SpectrumLayout, BandsAboveHalfTheSampleRateReadSilence) {
    constexpr int LowRate = 16000;
    SpectrumAnalyser analyser(LowRate, SpectrumBands);
    const std::vector<float> noise = PinkNoise(analyser.WindowSize(), -10.0, 3);
    std::vector<double> bands(analyser.Bands());
    analyser.Analyse(noise.data(), bands.data());
    for (std::size_t b = 0; b < bands.size(); ++b) {
        if (analyser.BandLowHz(b) >= LowRate / 2.0) {
            EXPECT_EQ(bands[b], SpectrumAnalyser::SilentDecibels) << b;
        } else if (analyser.BandHighHz(b) < LowRate / 2.0 * 0.9) {
            EXPECT_GT(SpectrumByte(bands[b], ScaleFor(3)), 0) << b;
        }
    }
}

// ---- amplitude scale ----------------------------------------------------------------------------

struct ToneCase {
    int kind;
    double amplitude;
};

class ToneOnABin : public testing::TestWithParam<ToneCase> {};

// A sine centred on a bin reads exactly its amplitude in dB; the byte is the kind's slope times
// its height above the kind's floor, tilt included.
TEST_P(ToneOnABin, ReadsTheBytesOfItsLevelOnTheKindsScale) {
    const ToneCase tone = GetParam();
    AudioBlocks blocks(Rate, tone.kind);
    SpectrumAnalyser analyser(Rate, SpectrumBands);
    ASSERT_EQ(blocks.WindowSize(), analyser.WindowSize());
    const double hz = 93 * analyser.BinWidthHz();  // about 2 kHz
    const std::vector<float> samples = Sine(blocks.WindowSize(), hz, tone.amplitude, Rate);
    std::copy(samples.begin(), samples.end(), blocks.Window());
    blocks.Make(0);
    std::size_t band = 0;
    while (analyser.BandHighHz(band) <= hz) {
        ++band;
    }
    const BlockScale scale = ScaleFor(tone.kind);
    const double decibels = 20.0 * std::log10(tone.amplitude) + TiltAt(analyser, band);
    const double expected = std::clamp(scale.bytesPerDecibel * (decibels - scale.floorDecibels), 0.0, 255.0);
    EXPECT_NEAR(blocks.Spectrum()[band], expected, 0.51) << "band " << band;
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ToneOnABin,
    testing::Values(ToneCase{0, 0.5}, ToneCase{0, 0.01}, ToneCase{1, 0.25}, ToneCase{1, 0.002}, ToneCase{3, 0.1},
                    ToneCase{3, 0.003}, ToneCase{4, 0.03}, ToneCase{5, 0.2}, ToneCase{6, 0.05}, ToneCase{6, 0.0001}),
    [](const testing::TestParamInfo<ToneCase>& param) {
        return "Kind" + std::to_string(param.param.kind) + "At" +
               std::to_string(static_cast<int>(std::lround(-20.0 * std::log10(param.param.amplitude)))) + "dBDown";
    });

TEST(SpectrumScale, EveryStepOfSixDecibelsAddsTheSameBytes) {
    // Decibels, not amplitude: a doubling adds the same bytes on a quiet band as on a loud one.
    for (int kind = 0; kind < 7; ++kind) {
        const BlockScale scale = ScaleFor(kind);
        const double step = 6.0 * scale.bytesPerDecibel;
        for (const double from : {scale.floorDecibels + 5.0, scale.floorDecibels + 20.0}) {
            const int quiet = SpectrumByte(from, scale);
            const int loud = SpectrumByte(from + 6.0, scale);
            EXPECT_NEAR(loud - quiet, step, 1.0) << "kind " << kind << " from " << from;
        }
        EXPECT_EQ(SpectrumByte(scale.floorDecibels, scale), 0) << kind;
        EXPECT_EQ(SpectrumByte(SpectrumAnalyser::SilentDecibels, scale), 0) << kind;
        EXPECT_EQ(SpectrumByte(0.0 + 200.0, scale), 255) << kind;
    }
}

TEST(SpectrumScale, TheTiltLiftsEachOctaveByThreeDecibels) {
    SpectrumAnalyser analyser(Rate, SpectrumBands);
    const double low = 47 * analyser.BinWidthHz();  // about 1 kHz, and an octave above it
    const std::vector<double> lower = DecibelsOfSine(analyser, low, 0.1, Rate);
    const std::vector<double> upper = DecibelsOfSine(analyser, 2 * low, 0.1, Rate);
    EXPECT_NEAR(upper[Loudest(upper)] - lower[Loudest(lower)], TiltDecibelsPerOctave, 0.2);
}

TEST(SpectrumScale, SilenceReadsZeroForEveryKind) {
    for (int kind = 0; kind < 7; ++kind) {
        AudioBlocks blocks(Rate, kind);
        std::fill(blocks.Window(), blocks.Window() + blocks.WindowSize(), 0.0f);
        blocks.Make(0);
        EXPECT_TRUE(std::all_of(blocks.Spectrum(), blocks.Spectrum() + BlockBytes, [](uint8_t b) { return b == 0; }))
            << kind;
        EXPECT_EQ(LoudnessLevel(blocks.Spectrum(), static_cast<INT>(BlockBytes)), SilentLevel) << kind;
    }
}

// ---- what the effects make of it -------------------------------------------------------------

// The loudness figure of pink noise at a set level, over a second of windows.
std::vector<int> LevelsOfNoise(int kind, double rmsDecibels) {
    AudioBlocks blocks(Rate, kind);
    std::vector<int> levels;
    for (unsigned seed = 1; seed <= 25; ++seed) {
        const std::vector<float> noise = PinkNoise(blocks.WindowSize(), rmsDecibels, seed);
        std::copy(noise.begin(), noise.end(), blocks.Window());
        blocks.Make(0);
        levels.push_back(LoudnessLevel(blocks.Spectrum(), static_cast<INT>(BlockBytes)));
    }
    return levels;
}

struct LoudnessRule {
    int kind;
    int lower;  // the threshold a middle passage moves about
    int upper;  // the threshold loud passages pass
};

class NoiseLevels : public testing::TestWithParam<LoudnessRule> {};

// Quiet music stays under the lower threshold, a middle level lies between the two, and loud
// music reaches the upper one without running off to the top of the byte range.
TEST_P(NoiseLevels, QuietStaysLowMiddleLiesBetweenAndLoudPassesTheTop) {
    const LoudnessRule rule = GetParam();
    const std::vector<int> quiet = LevelsOfNoise(rule.kind, -40.0);
    for (const int level : quiet) {
        EXPECT_LT(level, rule.lower) << "-40 dBFS";
    }
    EXPECT_GT(*std::max_element(quiet.begin(), quiet.end()), SilentLevel) << "-40 dBFS: quiet is not silent";
    for (const int level : LevelsOfNoise(rule.kind, -26.0)) {
        EXPECT_GT(level, rule.lower * 2 / 3) << "-26 dBFS";
        EXPECT_LT(level, rule.upper) << "-26 dBFS";
    }
    // Steady noise has the loudness of a loud passage without its peaks: most windows stand
    // near the upper threshold and the loudest pass it.
    std::vector<int> loud = LevelsOfNoise(rule.kind, -12.0);
    std::sort(loud.begin(), loud.end());
    EXPECT_GE(loud.back(), rule.upper) << "-12 dBFS";
    EXPECT_GT(loud[loud.size() / 2], rule.upper * 9 / 10) << "-12 dBFS";
    EXPECT_LT(loud.back(), rule.upper * 2) << "-12 dBFS";
}

INSTANTIATE_TEST_SUITE_P(Kinds, NoiseLevels,
                         testing::Values(LoudnessRule{1, 30, 60}, LoudnessRule{2, 50, 100}, LoudnessRule{3, 50, 100},
                                         LoudnessRule{6, 60, 120}),
                         [](const testing::TestParamInfo<LoudnessRule>& param) {
                             return "Kind" + std::to_string(param.param.kind);
                         });

TEST(CurveHeights, LoudNoiseKeepsTheSpinningLineInItsCamerasView) {
    // The line of kind 0 leaves its camera's view above y = 1.8 (a byte of about 97) where it
    // faces the camera; loud music stands well under that, quiet music near the floor.
    AudioBlocks blocks(Rate, 0);
    for (const double level : {-12.0, -40.0}) {
        const std::vector<float> noise = PinkNoise(blocks.WindowSize(), level, 11);
        std::copy(noise.begin(), noise.end(), blocks.Window());
        blocks.Make(0);
        const uint8_t* line = blocks.Spectrum();
        const int highest = *std::max_element(line, line + 264);
        if (level > -20.0) {
            EXPECT_LT(highest, 97);
            EXPECT_GT(highest, 40);
        } else {
            EXPECT_LT(highest, 25);
        }
    }
}

// ---- slow gain ----------------------------------------------------------------------------------

// The gain after `seconds` of windows at `decibels`, `framesPerSecond` of them a second.
double GainAfter(SlowGain& gain, double decibels, double seconds, int framesPerSecond) {
    const int frames = static_cast<int>(seconds * framesPerSecond);
    for (int f = 0; f < frames; ++f) {
        gain.Advance(decibels, 1.0 / framesPerSecond);
    }
    return gain.Decibels();
}

TEST(SlowGain, MusicAtUsualLevelsIsLeftAlone) {
    SlowGain gain;
    EXPECT_EQ(gain.Decibels(), 0.0);
    EXPECT_EQ(GainAfter(gain, -12.0, 120.0, 30), 0.0);
    EXPECT_EQ(GainAfter(gain, SlowGain::LoudReferenceDecibels, 120.0, 30), 0.0);
    EXPECT_EQ(GainAfter(gain, SlowGain::LoudCeilingDecibels, 120.0, 30), 0.0);
}

TEST(SlowGain, ALoudMasterIsBroughtDownToTheCeilingAtOnceAndStaysDown) {
    SlowGain gain;
    // Loud parts 4 dB over the ceiling: lowered by 4 dB within a few seconds, and the song's
    // quieter parts after them keep the same cut, so they still look quieter.
    EXPECT_NEAR(GainAfter(gain, SlowGain::LoudCeilingDecibels + 4.0, 5.0, 30), -4.0, 0.05);
    EXPECT_NEAR(GainAfter(gain, -20.0, 20.0, 30), -4.0, 0.05);
    // Never by more than the most the gain cuts.
    SlowGain clipping;
    EXPECT_NEAR(GainAfter(clipping, 0.0, 5.0, 30), -SlowGain::MaxCutDecibels, 1e-9);
}

TEST(SlowGain, AQuietlyMasteredSongIsLiftedAfterItsFirstHalfMinute) {
    SlowGain gain;
    // Loud parts at -24 dBFS: 10 dB under the reference.
    EXPECT_EQ(GainAfter(gain, -24.0, SlowGain::HoldSeconds - 1.0, 30), 0.0);
    EXPECT_NEAR(GainAfter(gain, -24.0, 30.0, 30), 10.0, 0.01);
    // Very quiet ones are lifted by the most the gain gives.
    SlowGain quieter;
    EXPECT_NEAR(GainAfter(quieter, -45.0, 90.0, 30), SlowGain::MaxBoostDecibels, 0.01);
}

TEST(SlowGain, APassageMuchQuieterThanTheLoudPartsStillLooksQuieter) {
    SlowGain gain;
    GainAfter(gain, -12.0, 20.0, 30);
    // 25 dB under the loud parts, for minutes: lifted, but by no more than the gain's most.
    const double lifted = GainAfter(gain, -37.0, 180.0, 30);
    EXPECT_LE(lifted, SlowGain::MaxBoostDecibels);
    EXPECT_GE(-12.0 - (-37.0 + lifted), 25.0 - SlowGain::MaxBoostDecibels);
    // The loud parts coming back take the lift away at once.
    gain.Advance(-12.0, 3.0);
    EXPECT_EQ(gain.Decibels(), 0.0);
}

TEST(SlowGain, SilenceAndPausesLetNoTimePass) {
    SlowGain gain;
    GainAfter(gain, -30.0, SlowGain::HoldSeconds - 5.0, 30);
    GainAfter(gain, -90.0, 600.0, 30);  // silence
    gain.Advance(-30.0, 0.0);           // paused: the window stands still
    EXPECT_EQ(gain.Decibels(), 0.0);
    EXPECT_GT(GainAfter(gain, -30.0, 10.0, 30), 0.0);
}

TEST(SlowGain, FollowsSecondsNotFrames) {
    for (const double seconds : {20.0, 40.0, 50.0}) {
        SlowGain slow;
        SlowGain fast;
        EXPECT_NEAR(GainAfter(slow, -28.0, seconds, 20), GainAfter(fast, -28.0, seconds, 75), 0.1) << seconds;
    }
}

TEST(AudioBlocks, TheWindowsPositionsAreTheGainsClock) {
    // A quiet song read window after window for a minute gets its lift; the same windows read
    // with the song standing still (paused) or jumping back and forth (seeks) get none.
    const std::vector<float> tone = Sine(Rate * 70, 1000.0, 0.05, Rate);  // -29 dBFS RMS
    const auto at = [&](std::ptrdiff_t i) {
        return i >= 0 && i < static_cast<std::ptrdiff_t>(tone.size()) ? tone[static_cast<std::size_t>(i)] : 0.0f;
    };
    AudioBlocks playing(Rate, 3);
    AudioBlocks paused(Rate, 3);
    AudioBlocks seeking(Rate, 3);
    for (int frame = 1; frame <= 60 * 30; ++frame) {
        const std::ptrdiff_t end = static_cast<std::ptrdiff_t>(frame) * Rate / 30;
        playing.MakeEndingAt(end, at);
        paused.MakeEndingAt(Rate, at);
        seeking.MakeEndingAt(frame % 2 == 0 ? Rate : 3 * Rate, at);
    }
    EXPECT_GT(playing.GainDecibels(), 5.0);
    EXPECT_EQ(paused.GainDecibels(), 0.0);
    EXPECT_EQ(seeking.GainDecibels(), 0.0);
}

// ---- both blocks --------------------------------------------------------------------------------

TEST(AudioBlocks, BeforeTheSongStartsBothBlocksAreSilent) {
    AudioBlocks blocks(Rate, 1);
    blocks.MakeEndingAt(0, [](std::ptrdiff_t at) { return at < 0 ? 0.0f : 1.0f; });
    for (std::size_t i = 0; i < BlockBytes; ++i) {
        ASSERT_EQ(blocks.Spectrum()[i], 0) << i;
        ASSERT_EQ(blocks.Waveform()[i], 128) << i;
    }
}

TEST(AudioBlocks, TheWaveformIsTheNewestSamplesOfTheWindow) {
    AudioBlocks blocks(Rate, 0);
    // A ramp from -1 to 1 over the last 576 samples before sample 5000.
    const auto ramp = [](std::ptrdiff_t at) {
        const auto last = static_cast<std::ptrdiff_t>(BlockBytes);
        const std::ptrdiff_t i = at - (5000 - last);
        return i < 0 ? 0.0f : -1.0f + 2.0f * static_cast<float>(i) / static_cast<float>(last - 1);
    };
    blocks.MakeEndingAt(5000, ramp);
    EXPECT_EQ(blocks.Waveform()[0], 1);
    EXPECT_EQ(blocks.Waveform()[BlockBytes - 1], 255);
    for (std::size_t i = 0; i < BlockBytes; ++i) {
        ASSERT_EQ(blocks.Waveform()[i], WaveformByte(ramp(static_cast<std::ptrdiff_t>(5000 - BlockBytes + i)))) << i;
    }
}

TEST(AudioBlocks, TheSameSoundIsShapedForTheEffectStarted) {
    // The effect changes, the window does not: the bytes are the new kind's, as blocks made for
    // that kind from the start would be.
    const std::vector<float> noise = PinkNoise(2048, -20.0, 5);
    AudioBlocks switched(Rate, 1);
    AudioBlocks fresh(Rate, 3);
    for (AudioBlocks* blocks : {&switched, &fresh}) {
        ASSERT_EQ(blocks->WindowSize(), noise.size());
        std::copy(noise.begin(), noise.end(), blocks->Window());
    }
    switched.Make(0);
    const std::vector<uint8_t> before(switched.Spectrum(), switched.Spectrum() + BlockBytes);
    switched.SetEffectKind(3);
    switched.Make(0);
    fresh.Make(0);
    EXPECT_TRUE(std::equal(fresh.Spectrum(), fresh.Spectrum() + BlockBytes, switched.Spectrum()));
    EXPECT_FALSE(std::equal(before.begin(), before.end(), switched.Spectrum()));
}

}  // namespace
