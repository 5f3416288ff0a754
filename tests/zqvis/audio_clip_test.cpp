// Reading songs: the formats Debian's libsndfile offers come back as written, and every file
// that cannot be played is refused with its name and the reason.
#include "apps/zqvis/audio_clip.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <fstream>

#include "tests/zqvis/zqvis_test_support.h"

namespace {

// The name serves as both file extension and test name, and the tolerance is the absolute error
// allowed in the RMS level, wider for the lossy coders.
struct Format {
    const char* name;
    int format;
    float tolerance;
};

class AudioFormats : public testing::TestWithParam<Format> {};

TEST_P(AudioFormats, DecodeToTheSamplesWritten) {
    const Format f = GetParam();
    ScratchFolder folder;
    // Half a second at 48000 Hz gives 24000 frames. Opus takes only a few sample rates, and 48000
    // is one of them while 44100 is not.
    const AudioClip tone = MakeTone(440.0, 0.5f, 0.5, 48000, 2);
    const std::string path = folder / (std::string("tone.") + f.name);
    SF_INFO info{};
    info.samplerate = tone.sampleRate;
    info.channels = tone.channels;
    info.format = f.format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    // The handle is null here, so libsndfile is asked with nullptr for the error of the last
    // failed open.
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    sf_writef_float(file, tone.samples.data(), static_cast<sf_count_t>(tone.Frames()));
    // Closing flushes the encoder and completes the header, so it has to come before the file is
    // read back.
    sf_close(file);

    AudioClip clip;
    std::string error;
    ASSERT_TRUE(ReadAudioFile(path, &clip, &error)) << error;
    EXPECT_EQ(clip.sampleRate, 48000);
    EXPECT_EQ(clip.channels, 2);
    // Lossy coders may pad the ends; compare a stretch in the middle by its energy.
    ASSERT_GE(clip.Frames(), tone.Frames() * 9 / 10);
    double energy = 0.0;
    // Frames 4800 to 19200 run from 0.1 s to 0.4 s, which is 132 whole cycles of 440 Hz, so no
    // partial cycle skews the mean. The length check above guarantees at least 21600 frames,
    // enough for this range.
    for (std::size_t i = 4800; i < 19200; ++i) {
        const auto sample = static_cast<double>(clip.MonoAt(static_cast<std::ptrdiff_t>(i)));
        energy += sample * sample;
    }
    // A sine's RMS is its peak over the square root of 2, here about 0.3536; WAV must land within
    // 0.001 of that. Comparing energy ignores any delay a coder adds.
    EXPECT_NEAR(std::sqrt(energy / 14400.0), 0.5 / std::sqrt(2.0), static_cast<double>(f.tolerance));
}

INSTANTIATE_TEST_SUITE_P(Debian, AudioFormats,
                         testing::Values(Format{"wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 0.001f},
                                         Format{"flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 0.001f},
                                         Format{"ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 0.02f},
                                         Format{"opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 0.02f},
                                         Format{"mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 0.02f}),
                         [](const testing::TestParamInfo<Format>& p) { return std::string(p.param.name); });

struct BadFile {
    const char* name;
    const char* contents;  // nullptr: no file at all
    const char* reason;
};

class BadAudioFiles : public testing::TestWithParam<BadFile> {};

TEST_P(BadAudioFiles, AreRefusedWithTheFileAndTheReason) {
    const BadFile bad = GetParam();
    ScratchFolder folder;
    const std::string path = folder / bad.name;
    if (bad.contents != nullptr) {
        std::ofstream(path, std::ios::binary) << bad.contents;
    }
    // This case needs a well-formed WAV with a rate and a channel but no samples, so it replaces
    // whatever was written above.
    if (std::string(bad.name) == "empty.wav") {
        AudioClip nothing;
        nothing.sampleRate = 44100;
        nothing.channels = 1;
        std::string error;
        ASSERT_TRUE(WriteWavFile(path, nothing, &error)) << error;
    }
    AudioClip clip;
    std::string error;
    EXPECT_FALSE(ReadAudioFile(path, &clip, &error));
    EXPECT_NE(error.find(path), std::string::npos) << error;
    EXPECT_NE(error.find(bad.reason), std::string::npos) << error;
    // A refused file must leave no samples behind in the caller's clip.
    EXPECT_TRUE(clip.samples.empty());
}

// GoogleTest allows no dots in test names, so these file names go through ReadableName first.
INSTANTIATE_TEST_SUITE_P(Files, BadAudioFiles,
                         testing::Values(BadFile{"missing.wav", nullptr, "No such file"},
                                         BadFile{"notes.txt", "these are words, not sound\n", "as audio"},
                                         BadFile{"empty.wav", "", "holds no audio"}),
                         [](const testing::TestParamInfo<BadFile>& p) { return ReadableName(p.param.name); });

}  // namespace
