// Reading songs as a stream: the formats Debian's libsndfile offers come back as written, in
// reads of any size; the latest mono samples are kept whatever the steps, so the data blocks of
// every moment are those of the whole song; and every file that cannot be played is refused
// with its name and the reason.
#include "apps/zqvis/song_stream.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>

#include "apps/zqvis/audio_blocks.h"
#include "apps/zqvis/demo_song.h"
#include "apps/zqvis/streamed_mono.h"
#include "tests/zqvis/zqvis_test_support.h"

namespace {

// Every sample different, so a frame lost, repeated or swapped shows.
AudioClip Ramp(std::size_t frames, int channels, int sampleRate) {
    // Builds a clip in memory with interleaved channels: sample i belongs to frame i / channels.
    AudioClip clip;
    clip.sampleRate = sampleRate;
    clip.channels = channels;
    clip.samples.resize(frames * static_cast<std::size_t>(channels));
    for (std::size_t i = 0; i < clip.samples.size(); ++i) {
        // Climbs from -0.5 to just under 0.5 and starts over after 20,011 samples. That number has
        // no factor of 2 or 3, so the repeat does not fall in step with blocks of a power of two
        // or with one to three channels.
        clip.samples[i] = static_cast<float>(i % 20011) / 20011.0f - 0.5f;
    }
    return clip;
}

struct Format {
    // Serves as the file's extension and as the test's name.
    const char* name;
    int format;
    // How far the loudness may be off: little for the formats that keep the samples, more for
    // Vorbis, Opus and MP3, which do not.
    float tolerance;
};

class AudioFormats : public testing::TestWithParam<Format> {};

TEST_P(AudioFormats, DecodeToTheSamplesWritten) {
    const Format f = GetParam();
    ScratchFolder folder;
    // Opus takes just a few sample rates and 48000 is one of them, so all five formats can be
    // written from the same tone.
    const AudioClip tone = MakeTone(440.0, 0.5f, 0.5, 48000, 2);
    const std::string path = folder / (std::string("tone.") + f.name);
    std::string error;
    ASSERT_TRUE(WriteSoundFile(path, tone, f.format, &error)) << error;

    SongStream song;
    ASSERT_TRUE(song.Open(path, &error)) << error;
    EXPECT_EQ(song.SampleRate(), 48000);
    EXPECT_EQ(song.Channels(), 2);
    const std::vector<float> samples = ReadRest(song, 1000);
    // Lossy coders may pad the ends; compare a stretch in the middle by its energy.
    ASSERT_GE(samples.size(), tone.samples.size() * 9 / 10);
    double energy = 0.0;
    // Frames 4800 to 19199 are the stretch from 0.1 to 0.4 s. The size check above leaves at least
    // 21,600 frames, so the indices stay inside.
    for (std::size_t i = 4800; i < 19200; ++i) {
        // The average keeps the amplitude of 0.5 when both channels carry the tone in step; a lost
        // or shifted channel would lower it.
        const double mono = (static_cast<double>(samples[2 * i]) + static_cast<double>(samples[2 * i + 1])) / 2.0;
        energy += mono * mono;
    }
    // The stretch holds 132 whole cycles of 440 Hz, so the root mean square of the sine is its
    // amplitude over the square root of two, about 0.354.
    EXPECT_NEAR(std::sqrt(energy / 14400.0), 0.5 / std::sqrt(2.0), static_cast<double>(f.tolerance));
}

INSTANTIATE_TEST_SUITE_P(Debian, AudioFormats,
                         testing::Values(Format{"wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 0.001f},
                                         Format{"flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 0.001f},
                                         Format{"ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 0.02f},
                                         Format{"opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 0.02f},
                                         Format{"mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 0.02f}),
                         [](const testing::TestParamInfo<Format>& p) { return std::string(p.param.name); });

class ReadSteps : public testing::TestWithParam<std::size_t> {};

// Reads the same file in steps of each size and expects the samples back exactly, then checks what
// the stream says of itself at the end.
TEST_P(ReadSteps, GiveEveryFrameOnceInOrder) {
    ScratchFolder folder;
    const std::string path = folder / "ramp.wav";
    // Three blocks and a bit, so reads cross the first block Open decoded and the ones after.
    const AudioClip ramp = Ramp(3 * SongStream::BlockFrames + 17, 3, 8000);
    std::string error;
    // Written as 32-bit float, which keeps the samples bit for bit; 16-bit PCM would round them
    // and the comparison for equality would fail.
    ASSERT_TRUE(WriteSoundFile(path, ramp, SF_FORMAT_WAV | SF_FORMAT_FLOAT, &error)) << error;
    SongStream song;
    ASSERT_TRUE(song.Open(path, &error)) << error;
    EXPECT_EQ(song.ClaimedFrames(), static_cast<long long>(ramp.Frames()));
    EXPECT_EQ(ReadRest(song, GetParam()), ramp.samples);
    EXPECT_EQ(song.FramesRead(), ramp.Frames());
    EXPECT_TRUE(song.Ended());
    EXPECT_EQ(song.Fault(), "");
    // One frame of three channels. A read after the end gives no frames and is not a fault.
    float more[3];
    EXPECT_EQ(song.Read(more, 1), 0u);
}

// One frame at a time, sizes on both sides of 4096, where a slip of one at a block's edge would
// show, and one very large request.
INSTANTIATE_TEST_SUITE_P(Frames, ReadSteps, testing::Values(1, 333, 4095, 4096, 4097, 100000),
                         [](const testing::TestParamInfo<std::size_t>& p) { return std::to_string(p.param); });

TEST(SongStream, ValuesThatAreNoNumberReadAsSilence) {
    ScratchFolder folder;
    const std::string path = folder / "odd.wav";
    // Used for its rate and channel count; the samples are replaced by the six below.
    AudioClip odd = Ramp(6, 1, 8000);
    odd.samples = {
        0.25f, std::nanf(""), std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
        2.5f,  -0.75f};
    std::string error;
    // Float again, since PCM can hold neither infinities nor a value of 2.5.
    ASSERT_TRUE(WriteSoundFile(path, odd, SF_FORMAT_WAV | SF_FORMAT_FLOAT, &error)) << error;
    SongStream song;
    ASSERT_TRUE(song.Open(path, &error)) << error;
    // Loud but real values stay as they are: only the analysis decides what they show.
    EXPECT_EQ(ReadRest(song, 4), (std::vector<float>{0.25f, 0.0f, 0.0f, 0.0f, 2.5f, -0.75f}));
}

TEST(SongStream, MeasureCountsTheFramesAndStartsTheSongAgain) {
    ScratchFolder folder;
    const std::string path = folder / "ramp.wav";
    const AudioClip ramp = Ramp(12305, 2, 8000);
    std::string error;
    ASSERT_TRUE(WriteSoundFile(path, ramp, SF_FORMAT_WAV | SF_FORMAT_FLOAT, &error)) << error;
    SongStream song;
    ASSERT_TRUE(song.Open(path, &error)) << error;
    // Twenty floats are ten stereo frames. The stream is moved off its start on purpose, so that
    // Measure has something to rewind.
    std::vector<float> start(20);
    ASSERT_EQ(song.Read(start.data(), 10), 10u);

    std::size_t frames = 0;
    // A limit equal to the length does not cut the count short.
    ASSERT_TRUE(song.Measure(ramp.Frames(), &frames, &error)) << error;
    EXPECT_EQ(frames, ramp.Frames());
    // The ten frames read before measuring come again: Measure puts the stream back at its
    // beginning, not where it was.
    EXPECT_EQ(ReadRest(song, 777), ramp.samples);

    // A limit below the length stops the count soon after it, and the song still starts again.
    ASSERT_TRUE(song.Measure(5000, &frames, &error)) << error;
    // The count passes the limit, so a caller can tell a song that is too long from one of exactly
    // 5000 frames. It stops within one block, so a very long song need not be decoded to its end.
    EXPECT_GT(frames, 5000u);
    EXPECT_LE(frames, 5000u + SongStream::BlockFrames);
    EXPECT_EQ(song.FramesRead(), 0u);
    EXPECT_EQ(ReadRest(song, 4096), ramp.samples);
}

TEST(SongStream, ALengthTheFileDoesNotGiveIsMeasuredAllTheSame) {
    ScratchFolder folder;
    const std::string known = folder / "known.flac";
    std::string error;
    // Two seconds at 8000 Hz are 16,000 frames.
    ASSERT_TRUE(WriteSilentFlac(known, 2.0, 8000, &error)) << error;
    const std::string unknown = folder / "unknown.flac";
    ASSERT_TRUE(CopyFlacWithoutLength(known, unknown));

    // A claimed length of -1 stands for a file that gives none, which differs from a claim of zero
    // frames.
    for (const auto& [path, claimed] : {std::pair{known, 16000LL}, std::pair{unknown, -1LL}}) {
        SongStream song;
        ASSERT_TRUE(song.Open(path, &error)) << error;
        EXPECT_EQ(song.ClaimedFrames(), claimed) << path;
        std::size_t frames = 0;
        ASSERT_TRUE(song.Measure(1000000, &frames, &error)) << error;
        // Both files give the same count, so for the second it cannot come from the header: it is
        // found by decoding.
        EXPECT_EQ(frames, 16000u) << path;
    }
}

// The decoder fails in the middle of the song after a good beginning, so Open succeeds and the
// trouble shows while reading.
TEST(SongStream, AFaultPartOfTheWayThroughEndsTheSongThereWithItsReason) {
    ScratchFolder folder;
    const std::string path = folder / "holed.mp3";
    std::string error;
    ASSERT_TRUE(WriteMp3WithAHole(path, 3.0, &error)) << error;
    SongStream song;
    ASSERT_TRUE(song.Open(path, &error)) << error;
    const std::vector<float> samples = ReadRest(song, 1000);
    EXPECT_TRUE(song.Ended());
    EXPECT_GT(samples.size(), 0u);
    // Three seconds at 44100 Hz are 132,300 frames; fewer have to come out, or the hole was not
    // noticed.
    EXPECT_LT(song.FramesRead(), 3u * 44100u);
    EXPECT_NE(song.Fault().find("cannot decode '" + path + "'"), std::string::npos) << song.Fault();
    // It says where in the song it broke off, and how long the song should have been.
    char where[64];
    // Works the expected words out from the frames actually read, since the exact place is up to
    // the decoder: 66,150 frames would read as 1.5 s.
    std::snprintf(where, sizeof where, "gave up after %.1f s of the 3.0 s its header gives",
                  static_cast<double>(song.FramesRead()) / 44100.0);
    EXPECT_NE(song.Fault().find(where), std::string::npos) << song.Fault();
    // A fault and a shortfall are told apart: a song that broke off with an error is not also
    // reported as one that was cut short.
    EXPECT_EQ(song.Shortfall(), "");
    // Measured, the song is refused for it rather than cut short in silence.
    std::size_t frames = 0;
    // The limit of ten seconds lies well above the song, so the refusal comes from the fault and
    // not from the length.
    EXPECT_FALSE(song.Measure(10 * 44100, &frames, &error));
    EXPECT_EQ(error, song.Fault());
}

struct Layout {
    const char* name;
    int sampleRate;
    int channels;
    const char* reason;  // nullptr: it plays
};

class Layouts : public testing::TestWithParam<Layout> {};

// Writes a tiny file with the rate and channels of the case, which either opens and reports them
// back or is refused with the figure in the message.
TEST_P(Layouts, OutsideWhatZqvisPlaysAreRefusedWithTheirFigures) {
    const Layout layout = GetParam();
    ScratchFolder folder;
    const std::string path = folder / "song.wav";
    std::string error;
    ASSERT_TRUE(WriteWavFile(path, Ramp(100, layout.channels, layout.sampleRate), &error)) << error;
    SongStream song;
    const bool opened = song.Open(path, &error);
    if (layout.reason == nullptr) {
        ASSERT_TRUE(opened) << error;
        EXPECT_EQ(song.SampleRate(), layout.sampleRate);
        EXPECT_EQ(song.Channels(), layout.channels);
        // The cases that play end here; what follows is for refusals.
        return;
    }
    EXPECT_FALSE(opened);
    EXPECT_NE(error.find(path), std::string::npos) << error;
    EXPECT_NE(error.find(layout.reason), std::string::npos) << error;
}

// Both ends of the range belong to it: 8000 and 768000 Hz play while 7999 and 768001 do not, and
// 64 channels play while 65 do not.
INSTANTIATE_TEST_SUITE_P(
    Files, Layouts,
    testing::Values(Layout{"OneHertz", 1, 1, "sample rate of 1 Hz is outside the 8,000 to 768,000 Hz"},
                    Layout{"JustBelowTheLowest", 7999, 2, "sample rate of 7999 Hz"},
                    Layout{"TheLowest", 8000, 2, nullptr}, Layout{"TheHighest", 768000, 1, nullptr},
                    Layout{"JustAboveTheHighest", 768001, 1, "sample rate of 768001 Hz"},
                    Layout{"MostChannels", 44100, 64, nullptr},
                    Layout{"TooManyChannels", 44100, 65, "65 channels is not a layout zqvis plays"}),
    [](const testing::TestParamInfo<Layout>& p) { return std::string(p.param.name); });

struct BadFile {
    // The name of the file in the folder; the part before the dot becomes the test's name and has
    // to be unique.
    const char* name;
    std::function<void(const std::string&)> make;  // writes the file at the path given
    const char* reason;
};

class BadAudioFiles : public testing::TestWithParam<BadFile> {};

TEST_P(BadAudioFiles, AreRefusedWithTheFileAndTheReason) {
    const BadFile& bad = GetParam();
    ScratchFolder folder;
    const std::string path = folder / bad.name;
    // For the missing file this does nothing, so Open meets a path with nothing there.
    bad.make(path);
    SongStream song;
    std::string error;
    EXPECT_FALSE(song.Open(path, &error));
    EXPECT_NE(error.find(path), std::string::npos) << error;
    EXPECT_NE(error.find(bad.reason), std::string::npos) << error;
    // After a failed Open a read has to give no frames, so a caller that goes on gets silence and
    // not a crash.
    float sample[2];
    EXPECT_EQ(song.Read(sample, 1), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Files, BadAudioFiles,
    testing::Values(BadFile{"missing.wav", [](const std::string&) {}, "No such file"},
                    BadFile{"folder.wav", [](const std::string& path) { std::filesystem::create_directory(path); },
                            "is a folder"},
                    BadFile{"notes.txt",
                            [](const std::string& path) {
                                std::ofstream(path, std::ios::binary) << "these are words, not sound\n";
                            },
                            "as audio"},
                    BadFile{"empty.wav",
                            [](const std::string& path) {
                                // A header without frames is recognized as audio, so its reason
                                // differs from that of the text file.
                                AudioClip nothing;
                                nothing.sampleRate = 44100;
                                nothing.channels = 1;
                                std::string error;
                                WriteWavFile(path, nothing, &error);
                            },
                            "holds no audio"}),
    [](const testing::TestParamInfo<BadFile>& p) {
        std::string name = p.param.name;
        // Test names cannot hold a dot, so missing.wav becomes missing.
        return name.substr(0, name.find('.'));
    });

class MonoHistorySteps : public testing::TestWithParam<std::size_t> {};

// Feeds 1000 frames in steps of the given size to a history that holds 100, and expects the same
// contents whatever the steps.
TEST_P(MonoHistorySteps, KeepTheLatestAveragesByTheirFrameNumbers) {
    const AudioClip ramp = Ramp(1000, 3, 8000);
    MonoHistory history(100);
    for (std::size_t done = 0; done < ramp.Frames(); done += GetParam()) {
        // The last step takes what is left: steps of 7 reach frame 994, and the last one has 6
        // frames.
        const std::size_t step = std::min(GetParam(), ramp.Frames() - done);
        history.Append(ramp.samples.data() + done * 3, step, 3);
    }
    // Counted from the start of the song, not from what is kept: it is the number of the frame
    // that would come next.
    EXPECT_EQ(history.End(), 1000);
    for (std::ptrdiff_t frame = -5; frame < 1005; ++frame) {
        float expected = 0.0f;
        // The last 100 of 1000 frames are 900 to 999. Frames dropped, not yet come or before the
        // start read as silence.
        if (frame >= 900 && frame < 1000) {
            const float* f = ramp.samples.data() + frame * 3;
            expected = (f[0] + f[1] + f[2]) / 3.0f;
        }
        // Compared for exact equality, so the history has to give the same float as a plain sum of
        // the channels divided by their number.
        EXPECT_EQ(history.At(frame), expected) << frame;
    }
}

// Steps below, at and above the 100 frames kept, up to the whole song in one call, where most of
// what is handed over is dropped at once.
INSTANTIATE_TEST_SUITE_P(Frames, MonoHistorySteps, testing::Values(1, 7, 99, 100, 101, 1000),
                         [](const testing::TestParamInfo<std::size_t>& p) { return std::to_string(p.param); });

struct Pace {
    const char* name;
    int fps;
    int sampleRate;
};

class StreamedBlocks : public testing::TestWithParam<Pace> {};

// What the whole song in memory would give, frame by frame of a video, is what the stream
// gives: the same samples, bit for bit, hence the same blocks.
TEST_P(StreamedBlocks, AreTheBlocksOfTheWholeSong) {
    const Pace pace = GetParam();
    ScratchFolder folder;
    const std::string path = folder / "song.wav";
    std::string error;
    ASSERT_TRUE(WriteWavFile(path, MakeDemoSong(4.0, pace.sampleRate), &error)) << error;
    // Read back from the file and not taken from the song made above, so both sides start from
    // what the file holds after any rounding in writing.
    const AudioClip whole = ReadWholeFile(path);
    ASSERT_EQ(whole.channels, 2);

    SongStream song;
    ASSERT_TRUE(song.Open(path, &error)) << error;
    AudioBlocks streamed(pace.sampleRate, 3);
    // A second object with the same settings and the same calls, so that anything kept from one
    // moment to the next develops alike on both sides.
    AudioBlocks reference(pace.sampleRate, 3);
    // Keeps as many mono samples as one window takes, which is enough because the positions asked
    // for do not go back.
    StreamedMono samples(song, streamed.WindowSize());
    const auto frames = static_cast<std::ptrdiff_t>(whole.Frames());
    // The reference: the average of the two channels, with silence before the song and after it,
    // as windows near either end reach outside it.
    const auto wholeMono = [&](std::ptrdiff_t at) {
        if (at < 0 || at >= frames) {
            return 0.0f;
        }
        return (whole.samples[static_cast<std::size_t>(2 * at)] + whole.samples[static_cast<std::size_t>(2 * at + 1)]) /
               2.0f;
    };
    long compared = 0;
    for (long index = 0;; ++index) {
        // Worked out from the frame's number each time and not added up, so rounding does not pile
        // up: at 7 fps and 8000 Hz a frame is 1142.86 samples, frame 1 is at 1143 and frame 7 at
        // exactly 8000.
        const auto position =
            static_cast<std::ptrdiff_t>(std::llround(static_cast<double>(index) * pace.sampleRate / pace.fps));
        // Goes on for one video frame past the end, so windows that run out into silence are
        // compared too.
        if (position > frames + pace.sampleRate / pace.fps) {
            break;
        }
        // Has to come before the blocks are made, since they take their samples from what has been
        // read so far. Reaching past the end of the song still counts as success.
        ASSERT_TRUE(samples.ReadUpTo(position));
        streamed.MakeEndingAt(position, [&](std::ptrdiff_t at) { return samples.At(at); });
        reference.MakeEndingAt(position, wholeMono);
        // Compares the bytes and not the values, so even a difference in the last bit fails. The
        // window is checked first: if the samples differ, the blocks made from them tell nothing
        // more.
        ASSERT_EQ(std::memcmp(streamed.Window(), reference.Window(), streamed.WindowSize() * sizeof(float)), 0)
            << "video frame " << index;
        ASSERT_EQ(std::memcmp(streamed.Spectrum(), reference.Spectrum(), BlockBytes), 0) << "video frame " << index;
        ASSERT_EQ(std::memcmp(streamed.Waveform(), reference.Waveform(), BlockBytes), 0) << "video frame " << index;
        ++compared;
    }
    // Guards against a loop that ended early and compared little: four seconds at 30 fps have to
    // give at least 120 moments.
    EXPECT_GE(compared, 4L * pace.fps);
}

// From one video frame to the next the stream advances by 400 samples at 120 fps and by 44,100 at
// 1 fps, and at 7 fps by a number that is not whole.
INSTANTIATE_TEST_SUITE_P(Videos, StreamedBlocks,
                         testing::Values(Pace{"OneFpsAt44100", 1, 44100}, Pace{"SevenFpsAt8000", 7, 8000},
                                         Pace{"ThirtyFpsAt44100", 30, 44100},
                                         Pace{"HundredTwentyFpsAt48000", 120, 48000},
                                         Pace{"ThirtyFpsAt192000", 30, 192000}),
                         [](const testing::TestParamInfo<Pace>& p) { return std::string(p.param.name); });

}  // namespace
