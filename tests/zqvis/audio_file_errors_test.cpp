// Songs that are damaged or cut short: the user is told what is wrong with the file, and a song
// that decodes shorter than its header says is played with a warning rather than in silence.
#include "apps/zqvis/audio_file_errors.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <filesystem>
#include <fstream>

#include "apps/zqvis/song_stream.h"
#include "tests/zqvis/zqvis_test_support.h"

namespace {

// A 4-second MP3 tone written by libsndfile, whose header gives its length.
std::string WriteMp3Tone(const ScratchFolder& folder) {
    const std::string path = folder / "tone.mp3";
    std::string error;
    // An ASSERT macro returns without a value and would not compile in a function that returns a
    // string, so a failure is recorded here and the path is still returned.
    EXPECT_TRUE(
        WriteSoundFile(path, MakeTone(440.0, 0.5f, 4.0, 44100, 2), SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, &error))
        << error;
    return path;
}

// The string carries its own length, so zero bytes are written too. The temporary stream closes at
// the end of the statement, leaving the file complete for the caller.
void WriteBytes(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

TEST(DamagedSongs, AnMp3CutToAThirdPlaysWhatIsLeftAndWarnsOfTheMissingRest) {
    ScratchFolder folder;
    const std::string whole = WriteMp3Tone(folder);
    const std::string cut = folder / "cut.mp3";
    std::string error;
    // A third of 4 s leaves about 1.33 s of sound, while the header still gives 4.0 s.
    ASSERT_TRUE(WriteCutShortMp3(cut, 4.0, 1.0 / 3.0, &error)) << error;

    SongStream song;
    ASSERT_TRUE(song.Open(cut, &error)) << error;
    EXPECT_EQ(song.Shortfall(), "");  // not known before the end
    ReadRest(song, 1000);
    // The bound is 2 s of frames, comfortably above the 58800 or so that a third of the song
    // holds.
    EXPECT_LT(song.FramesRead(), 2u * 44100);
    EXPECT_EQ(song.Fault(), "");
    const std::string said = song.Shortfall();
    // Only the leading "1." is matched, because the exact tenth depends on where the cut falls
    // among the coder's frames.
    EXPECT_NE(said.find("'" + cut + "' ends after 1."), std::string::npos) << said;
    EXPECT_NE(said.find("of the 4.0 s its header gives"), std::string::npos) << said;

    // Measuring starts the song again and keeps the warning for its reader.
    ASSERT_TRUE(song.Open(cut, &error)) << error;
    std::size_t frames = 0;
    ASSERT_TRUE(song.Measure(10 * 44100, &frames, &error)) << error;
    // The warning found while measuring must equal the one found by playing to the end, even
    // though the read position is back at 0.
    EXPECT_EQ(song.Shortfall(), said);
    EXPECT_EQ(song.FramesRead(), 0u);

    // The whole file says nothing.
    ASSERT_TRUE(song.Open(whole, &error)) << error;
    ReadRest(song, 1000);
    // This is 3.9 s of the 4 s written, leaving 0.1 s for what the coder trims. The same song
    // object just warned about the cut file, so this also shows that opening another file drops
    // the old warning.
    EXPECT_GT(song.FramesRead(), 39u * 4410);
    EXPECT_EQ(song.Shortfall(), "");
}

// The bytes are a std::string because some cases contain zeros. The name is used as the file name
// without an extension, so the verdict has to come from the contents.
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
    SongStream song;
    std::string error;
    EXPECT_FALSE(song.Open(path, &error));
    EXPECT_NE(error.find("'" + path + "'"), std::string::npos) << error;
    EXPECT_NE(error.find(broken.says), std::string::npos) << error;
    // The file is there but unreadable, so the message must not send the user looking for a
    // missing one.
    EXPECT_EQ(error.find("does not exist"), std::string::npos) << error;
}

// The explicit length of 10 keeps the zeros in the first case; without it the string would stop
// after four bytes. FramesOfNoise expects only the start of the message, so the rest of the
// wording is left open.
INSTANTIATE_TEST_SUITE_P(
    Files, BrokenFiles,
    testing::Values(BrokenFile{"TagWithoutFrames", std::string("ID3\x04\0\0\0\0\0\x23", 10) + std::string(40, 'x'),
                               "starts like an MP3 file, but no sound could be decoded"},
                    BrokenFile{"FramesOfNoise", std::string("\xFF\xFB\x90\x64") + std::string(3000, '\x5A'),
                               "starts like an MP3 file"},
                    BrokenFile{"NoBytes", "", "it is empty, 0 bytes"},
                    BrokenFile{"Words", "these are words, not sound\n", "in no format zqvis reads"}),
    [](const testing::TestParamInfo<BrokenFile>& p) { return std::string(p.param.name); });

// Both lengths are in frames at 44100 Hz: what was decoded and what the header promised.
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

// The limit is pinned between two cases: 22050 frames missing is exactly 0.5 s and stays quiet,
// while 22100, about 0.501 s, warns. A header length of 0 or of 2 to the 62nd counts as unknown,
// so neither may warn, though the latter far exceeds the frames decoded.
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
    // At 44100 frames a second these counts come to 5.0 s and 20.0 s, the figures the message must
    // show. The decoder's own text has to follow, marked as coming from libsndfile.
    const std::string message = AudioDecodeFailure("song.mp3", 5 * 44100, 20 * 44100, 44100, "Unspecified error.");
    EXPECT_NE(message.find("'song.mp3'"), std::string::npos) << message;
    EXPECT_NE(message.find("after 5.0 s of the 20.0 s its header gives"), std::string::npos) << message;
    EXPECT_NE(message.find("libsndfile: Unspecified error."), std::string::npos) << message;
}

}  // namespace
