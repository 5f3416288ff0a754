// The spectrum block: generated tones land in the band of their frequency, silence reads 0 and
// doubling the amplitude raises a band by the documented step.
#include "apps/zqvis/band_levels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "apps/zqvis/audio_blocks.h"

namespace {

constexpr int Rate = 44100;
constexpr double Pi = 3.14159265358979323846;

std::vector<uint8_t> SpectrumOfSine(SpectrumAnalyser& analyser, double hz, double amplitude, int rate) {
    std::vector<float> samples(analyser.WindowSize());
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<float>(amplitude * std::sin(2.0 * Pi * hz * static_cast<double>(i) / rate + 0.3));
    }
    std::vector<uint8_t> bands(analyser.Bands());
    analyser.Analyse(samples.data(), bands.data());
    return bands;
}

std::size_t Loudest(const std::vector<uint8_t>& bands) {
    return static_cast<std::size_t>(std::max_element(bands.begin(), bands.end()) - bands.begin());
}

class SineBand : public testing::TestWithParam<double> {};

TEST_P(SineBand, LandsInTheBandOfItsFrequencyAndNowhereFarFromIt) {
    const double hz = GetParam();
    SpectrumAnalyser analyser(Rate, BlockBytes);
    const std::vector<uint8_t> bands = SpectrumOfSine(analyser, hz, 0.25, Rate);
    const std::size_t loudest = Loudest(bands);
    // The spectrum knows a frequency to within a bin of the transform.
    EXPECT_LE(analyser.BandLowHz(loudest) - analyser.BinWidthHz(), hz);
    EXPECT_GE(analyser.BandHighHz(loudest) + analyser.BinWidthHz(), hz);
    // A quarter of full scale is 2 doublings down: 24 x (11 - 2), less up to 6 for a sine
    // that falls between two bins.
    EXPECT_LE(bands[loudest], 216);
    EXPECT_GE(bands[loudest], 210);
    for (std::size_t b = 0; b < bands.size(); ++b) {
        if (analyser.BandHighHz(b) < hz / 4 || analyser.BandLowHz(b) > hz * 4) {
            EXPECT_EQ(bands[b], 0) << "band " << b << " at " << analyser.BandLowHz(b) << " Hz";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Tones, SineBand, testing::Values(60.0, 250.0, 440.0, 1000.0, 3150.0, 7000.0, 12500.0),
                         [](const testing::TestParamInfo<double>& p) {
                             return "Hz" + std::to_string(std::lround(p.param));
                         });

TEST(Spectrum, SilenceAndSoundsUnderTheFloorReadZero) {
    SpectrumAnalyser analyser(Rate, BlockBytes);
    for (const double amplitude : {0.0, 1.0 / 8192.0}) {
        const std::vector<uint8_t> bands = SpectrumOfSine(analyser, 440.0, amplitude, Rate);
        EXPECT_TRUE(std::all_of(bands.begin(), bands.end(), [](uint8_t b) { return b == 0; })) << amplitude;
    }
}

struct Doubling {
    double hz;
    double amplitude;
};

class AmplitudeDoubling : public testing::TestWithParam<Doubling> {};

TEST_P(AmplitudeDoubling, RaisesTheBandByOneStep) {
    const Doubling d = GetParam();
    SpectrumAnalyser analyser(Rate, BlockBytes);
    const std::vector<uint8_t> quiet = SpectrumOfSine(analyser, d.hz, d.amplitude, Rate);
    const std::vector<uint8_t> loud = SpectrumOfSine(analyser, d.hz, 2.0 * d.amplitude, Rate);
    const std::size_t band = Loudest(quiet);
    EXPECT_EQ(Loudest(loud), band);
    EXPECT_NEAR(static_cast<int>(loud[band]) - static_cast<int>(quiet[band]), BytesPerDoubling, 1);
}

// On a bin's centre (k x 44100 / 2048 Hz) and between two bins, quiet and loud.
INSTANTIATE_TEST_SUITE_P(Tones, AmplitudeDoubling,
                         testing::Values(Doubling{20 * 44100.0 / 2048, 1.0 / 64},
                                         Doubling{20 * 44100.0 / 2048, 1.0 / 4}, Doubling{1234.5, 1.0 / 32},
                                         Doubling{9876.5, 1.0 / 8}),
                         [](const testing::TestParamInfo<Doubling>& p) {
                             return "Hz" + std::to_string(std::lround(p.param.hz)) + "At1Over" +
                                    std::to_string(std::lround(1.0 / p.param.amplitude));
                         });

TEST(Spectrum, ASineOnABinCentreReadsItsAmplitudeOnTheScale) {
    SpectrumAnalyser analyser(Rate, BlockBytes);
    const double hz = 93 * analyser.BinWidthHz();
    for (int doublingsDown = 1; doublingsDown <= 10; ++doublingsDown) {
        const std::vector<uint8_t> bands = SpectrumOfSine(analyser, hz, std::ldexp(1.0, -doublingsDown), Rate);
        EXPECT_EQ(bands[Loudest(bands)], BytesPerDoubling * (FloorDoublings - doublingsDown)) << doublingsDown;
    }
}

TEST(Spectrum, BandsAboveHalfTheSampleRateStayZero) {
    constexpr int LowRate = 16000;
    SpectrumAnalyser analyser(LowRate, BlockBytes);
    std::vector<float> noise(analyser.WindowSize());
    unsigned state = 12345;
    for (float& sample : noise) {
        state = state * 1103515245u + 12345u;
        sample = static_cast<float>(state >> 8) / static_cast<float>(1u << 24) - 0.5f;
    }
    std::vector<uint8_t> bands(analyser.Bands());
    analyser.Analyse(noise.data(), bands.data());
    for (std::size_t b = 0; b < bands.size(); ++b) {
        if (analyser.BandLowHz(b) >= LowRate / 2.0) {
            EXPECT_EQ(bands[b], 0) << b;
        } else if (analyser.BandHighHz(b) < LowRate / 2.0 * 0.9) {
            EXPECT_GT(bands[b], 0) << b;
        }
    }
}

TEST(AudioBlocks, BeforeTheSongStartsBothBlocksAreSilent) {
    AudioBlocks blocks(Rate);
    blocks.MakeEndingAt(0, [](std::ptrdiff_t at) { return at < 0 ? 0.0f : 1.0f; });
    for (std::size_t i = 0; i < BlockBytes; ++i) {
        ASSERT_EQ(blocks.Spectrum()[i], 0) << i;
        ASSERT_EQ(blocks.Waveform()[i], 128) << i;
    }
}

TEST(AudioBlocks, TheWaveformIsTheNewestSamplesOfTheWindow) {
    AudioBlocks blocks(Rate);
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

}  // namespace
