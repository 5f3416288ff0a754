// Songs that are damaged or cut short: the user is told what is wrong with the file, and a song
// that decodes shorter than its header says is played with a warning rather than in silence.
#include "apps/zqvis/audio_file_errors.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <filesystem>
#include <fstream>

#include "apps/zqvis/audio_clip.h"
#include "tests/zqvis/zqvis_test_support.h"

namespace {

// A 4-second MP3 tone written by libsndfile, whose header gives its length.
std::string WriteMp3Tone(const ScratchFolder& folder) {
    const std::string path = folder / "tone.mp3";
    const AudioClip tone = MakeTone(440.0, 0.5f, 4.0, 44100, 2);
    SF_INFO info{};
    info.samplerate = tone.sampleRate;
    info.channels = tone.channels;
    info.format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    EXPECT_NE(file, nullptr) << sf_strerror(nullptr);
    if (file != nullptr) {
        sf_writef_float(file, tone.samples.data(), static_cast<sf_count_t>(tone.Frames()));
        sf_close(file);
    }
    return path;
}

void WriteBytes(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

TEST(DamagedSongs, AnMp3CutToAThirdPlaysWhatIsLeftAndWarnsOfTheMissingRest) {
    ScratchFolder folder;
    const std::string whole = WriteMp3Tone(folder);
    const std::string cut = folder / "cut.mp3";
    std::filesystem::copy_file(whole, cut);
    std::filesystem::resize_file(cut, std::filesystem::file_size(whole) / 3);

    AudioClip clip;
    std::string error;
    testing::internal::CaptureStderr();
    const bool read = ReadAudioFile(cut, &clip, &error);
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(read) << error;
    EXPECT_LT(clip.Seconds(), 2.0);
    EXPECT_NE(said.find("'" + cut + "' ends after 1."), std::string::npos) << said;
    EXPECT_NE(said.find("of the 4.0 s its header gives"), std::string::npos) << said;

    // The whole file says nothing.
    testing::internal::CaptureStderr();
    ASSERT_TRUE(ReadAudioFile(whole, &clip, &error)) << error;
    EXPECT_EQ(testing::internal::GetCapturedStderr().find("warning"), std::string::npos);
}

struct BrokenFile {
    const char* name;
    std::string bytes;
    const char* says;
};

class BrokenFiles : public testing::TestWithParam<BrokenFile> {};

TEST_P(BrokenFiles, SayWhatIsWrongWithTheFileNotThatItIsMissing) {
    const BrokenFile& broken = GetParam();
    ScratchFolder folder;
    const std::string path = folder / broken.name;
    WriteBytes(path, broken.bytes);
    AudioClip clip;
    std::string error;
    EXPECT_FALSE(ReadAudioFile(path, &clip, &error));
    EXPECT_NE(error.find("'" + path + "'"), std::string::npos) << error;
    EXPECT_NE(error.find(broken.says), std::string::npos) << error;
    EXPECT_EQ(error.find("does not exist"), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(
    Files, BrokenFiles,
    testing::Values(BrokenFile{"TagWithoutFrames", std::string("ID3\x04\0\0\0\0\0\x23", 10) + std::string(40, 'x'),
                               "starts like an MP3 file, but no sound could be decoded"},
                    BrokenFile{"FramesOfNoise", std::string("\xFF\xFB\x90\x64") + std::string(3000, '\x5A'),
                               "starts like an MP3 file"},
                    BrokenFile{"NoBytes", "", "it is empty, 0 bytes"},
                    BrokenFile{"Words", "these are words, not sound\n", "in no format zqvis reads"}),
    [](const testing::TestParamInfo<BrokenFile>& p) { return std::string(p.param.name); });

struct Shortfall {
    const char* name;
    long long decoded;
    long long header;
    bool warns;
};

class Shortfalls : public testing::TestWithParam<Shortfall> {};

// An MP3's coder pads and trims a few milliseconds at the ends; only a real shortfall warns.
TEST_P(Shortfalls, WarnOnlyWhenMoreThanTheCodersPaddingIsMissing) {
    const Shortfall& s = GetParam();
    const std::string warning = AudioShortfallWarning("song.mp3", s.decoded, s.header, 44100);
    EXPECT_EQ(!warning.empty(), s.warns) << warning;
}

INSTANTIATE_TEST_SUITE_P(Lengths, Shortfalls,
                         testing::Values(Shortfall{"Whole", 441000, 441000, false},
                                         Shortfall{"LongerThanTheHeader", 442000, 441000, false},
                                         Shortfall{"PaddingShort", 441000 - 3000, 441000, false},
                                         Shortfall{"HalfASecondShort", 441000 - 22050, 441000, false},
                                         Shortfall{"OverHalfASecondShort", 441000 - 22100, 441000, true},
                                         Shortfall{"AFifthLeft", 88200, 441000, true},
                                         Shortfall{"UnknownLength", 441000, 1LL << 62, false},
                                         Shortfall{"NoLength", 441000, 0, false}),
                         [](const testing::TestParamInfo<Shortfall>& p) { return std::string(p.param.name); });

TEST(DamagedSongs, ADecoderThatGivesUpSaysWhereInTheSong) {
    const std::string message = AudioDecodeFailure("song.mp3", 5 * 44100, 20 * 44100, 44100, "Unspecified error.");
    EXPECT_NE(message.find("'song.mp3'"), std::string::npos) << message;
    EXPECT_NE(message.find("after 5.0 s of the 20.0 s its header gives"), std::string::npos) << message;
    EXPECT_NE(message.find("libsndfile: Unspecified error."), std::string::npos) << message;
}

}  // namespace
