// `zqvis render` as a user runs it: the video holds every frame and the song, a frame decoded
// back is the frame drawn, the quality asked for is the one encoded, and every bad input ends
// with a clear message, status 1 (2 for a mistake on the command line) and nothing left behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "apps/common/png_image.h"
#include "tests/zqvis/zqvis_test_support.h"

namespace {

// The tests start the built program as its own process, so they see what a user sees: its exit
// status, its words and the files it leaves. ZQVIS_PATH is a macro that has to be defined when
// this file is compiled.
const std::string Zqvis = ZQVIS_PATH;

// Every stream ffprobe finds, as its key=value pairs.
std::vector<std::map<std::string, std::string>> ProbeStreams(const std::string& video) {
    // The compact format prints one line for each stream, its fields parted by bars, such as
    // stream|codec_type=video|width=96, and the loops below take that apart.
    const CommandResult probe = RunCommand(
        "ffprobe -v error -show_entries stream=codec_type,width,height,nb_frames,duration "
        "-of compact " +
        Quoted(video));
    std::vector<std::map<std::string, std::string>> streams;
    std::istringstream lines(probe.output);
    std::string line;
    while (std::getline(lines, line)) {
        std::map<std::string, std::string> stream;
        std::istringstream fields(line);
        std::string field;
        while (std::getline(fields, field, '|')) {
            const std::size_t equals = field.find('=');
            // The section name that opens the line has no equals sign and is passed over.
            if (equals != std::string::npos) {
                stream[field.substr(0, equals)] = field.substr(equals + 1);
            }
        }
        // A line without any pair adds no stream, so the size of the result can be checked as the
        // number of streams.
        if (!stream.empty()) {
            streams.push_back(stream);
        }
    }
    return streams;
}

// Peak signal-to-noise ratio in decibels over the colour bytes: the higher, the closer the two
// pictures. It compares up to the shorter length, so callers check sizes first where a short
// picture has to fail.
double Psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    double squares = 0.0;
    std::size_t count = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        if (i % 4 == 3) {
            continue;  // alpha
        }
        const double d = static_cast<double>(a[i]) - static_cast<double>(b[i]);
        squares += d * d;
        ++count;
    }
    const double mean = squares / static_cast<double>(count);
    // Equal pictures would divide by zero, so they get 99. An error of 16 in each colour byte
    // gives a mean square of 256 and 10 * log10(65025 / 256), about 24 dB.
    return mean == 0.0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mean);
}

// Gives each test a folder of its own with a 3 second stereo tone in it. At the 10 fps most tests
// ask for, that song makes 30 frames.
class Render : public testing::Test {
protected:
    void SetUp() override {
        std::string error;
        // A fatal failure in SetUp keeps the test body from running, so no test renders a song
        // that was not written.
        ASSERT_TRUE(WriteWavFile(song_, MakeTone(220.0, 0.5f, 3.0, 44100, 2), &error)) << error;
    }

    // Has to be declared before song_, whose initializer uses it: members are initialized in the
    // order of their declaration.
    ScratchFolder folder_;
    const std::string song_ = folder_ / "tone.wav";
};

// Counts what is in the finished file: 3 s at 10 fps must give exactly 30 pictures, beside one
// sound stream of the song's length. The effect is given with an equals sign here and after a
// space in other tests, so both spellings are exercised.
TEST_F(Render, TheVideoHoldsEveryFrameOfTheSongAndTheSongItself) {
    const std::string video = folder_ / "tone.mp4";
    const CommandResult run = RunCommand(Quoted(Zqvis) + " render " + Quoted(song_) + " -o " + Quoted(video) +
                                         " --effect=0 --size 96x64 --fps 10");
    ASSERT_EQ(run.status, 0) << run.output;
    const auto streams = ProbeStreams(video);
    ASSERT_EQ(streams.size(), 2u);
    int videos = 0;
    int audios = 0;
    for (const auto& stream : streams) {
        // Uses at() rather than [], so a field ffprobe left out throws and fails the test instead
        // of reading as an empty string.
        if (stream.at("codec_type") == "video") {
            ++videos;
            EXPECT_EQ(stream.at("nb_frames"), "30");
            EXPECT_EQ(stream.at("width"), "96");
            EXPECT_EQ(stream.at("height"), "64");
        } else if (stream.at("codec_type") == "audio") {
            ++audios;
            // A tolerance and not equality, because a sound coder that works in whole blocks can
            // end a little off the song's length.
            EXPECT_NEAR(std::stod(stream.at("duration")), 3.0, 0.05);
        }
    }
    EXPECT_EQ(videos, 1);
    EXPECT_EQ(audios, 1);
    // The exact listing also shows that no temporary file stays behind after a successful render.
    EXPECT_EQ(folder_.Names(), (std::vector<std::string>{"tone.mp4", "tone.wav"}));
}

// Renders once with the drawn frames kept as PNGs, then has ffmpeg decode one picture of the video
// and compares it with the PNG of the same number and with the ones before and after.
TEST_F(Render, AFrameDecodedFromTheVideoIsTheFrameDrawn) {
    const std::string video = folder_ / "tone.mp4";
    const std::string frames = folder_ / "frames";
    const CommandResult run = RunCommand(Quoted(Zqvis) + " render " + Quoted(song_) + " -o " + Quoted(video) +
                                         " --effect 4 --size 160x120 --fps 10 --frames-dir " + Quoted(frames));
    ASSERT_EQ(run.status, 0) << run.output;
    const std::string decoded = folder_ / "decoded.rgba";
    // The select filter counts from zero, so this is the picture at 2.0 s. The backslash, kept
    // from the shell by the single quotes, stops ffmpeg from taking the comma as the end of the
    // filter. Raw RGBA has no header, so the file is nothing but pixels.
    const CommandResult decode = RunCommand("ffmpeg -v error -i " + Quoted(video) +
                                            " -vf 'select=eq(n\\,20)' -frames:v 1 -f rawvideo -pix_fmt rgba " +
                                            Quoted(decoded));
    ASSERT_EQ(decode.status, 0) << decode.output;
    std::ifstream in(decoded, std::ios::binary);
    const std::vector<uint8_t> fromVideo((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Checked before any comparison, since Psnr would quietly compare just the beginning of a
    // short picture.
    ASSERT_EQ(fromVideo.size(), 160u * 120u * 4u);

    RgbaImage drawn;
    std::string error;
    ASSERT_TRUE(ReadPng(frames + "/effect4_frame00020.png", &drawn, &error)) << error;
    // The codec's loss is small next to the change from one frame to the next, so the decoded
    // frame is the one drawn for its moment, not a neighbour.
    const double same = Psnr(fromVideo, drawn.pixels);
    // An absolute floor, because beating the neighbours alone would also pass for a badly spoilt
    // picture.
    EXPECT_GT(same, 24.0);
    for (const char* neighbour : {"/effect4_frame00019.png", "/effect4_frame00021.png"}) {
        RgbaImage other;
        ASSERT_TRUE(ReadPng(frames + neighbour, &other, &error)) << error;
        // Five decibels mean that the neighbour's mean square error is more than three times as
        // large.
        EXPECT_GT(same, Psnr(fromVideo, other.pixels) + 5.0) << neighbour;
    }
    // The folder of frames also gets a contact sheet; here it just has to be a readable PNG.
    RgbaImage sheet;
    EXPECT_TRUE(ReadPng(frames + "/effect4_sheet.png", &sheet, &error)) << error;
}

struct BadRender {
    // Becomes part of the test's name, so it has to be unique and made of letters, digits and
    // underscores.
    const char* name;
    const char* song;     // written into the folder unless it is "missing.wav"
    const char* output;   // relative to the folder
    const char* path;     // PATH for the run; nullptr keeps it
    const char* options;  // after the size and rate every case gives
    int status;
    const char* message;  // part of what zqvis says
};

class BadRenders : public testing::TestWithParam<BadRender> {};

// Writes the song a case names: a short tone, unless the name says otherwise.
void WriteSong(const std::string& name, const std::string& song) {
    // A name without a branch here, such as missing.wav, writes nothing, which is what that case
    // needs. A failed ASSERT leaves this function alone: the test is marked as failed, but its
    // body goes on.
    std::string error;
    if (name == "tone.wav") {
        ASSERT_TRUE(WriteWavFile(song, MakeTone(440.0, 0.5f, 0.5, 8000, 1), &error)) << error;
    } else if (name == "empty.wav") {
        // A valid header with no frames, so the file opens as audio and is refused for being
        // empty, not for its format.
        AudioClip nothing;
        nothing.sampleRate = 44100;
        nothing.channels = 2;
        ASSERT_TRUE(WriteWavFile(song, nothing, &error)) << error;
    } else if (name == "notes.txt") {
        std::ofstream(song) << "not a song\n";
    } else if (name == "tagged.mp3") {
        // A tag and no frames after it: it looks like an MP3 but holds no sound.
        std::ofstream(song, std::ios::binary) << std::string("ID3\x04\0\0\0\0\0\x23", 10) << std::string(40, 'x');
    } else if (name == "holed.mp3") {
        ASSERT_TRUE(WriteMp3WithAHole(song, 3.0, &error)) << error;
    } else if (name == "1hz.wav") {
        // 104 samples at 1 Hz: the video would last as many seconds.
        ASSERT_TRUE(WriteWavFile(song, MakeTone(0.1, 0.5f, 104.0, 1, 1), &error)) << error;
    } else if (name == "long.flac" || name == "unknown.flac") {
        // Four hours and a second of silence: a few hundred kilobytes.
        const std::string flac = name == "long.flac" ? song : song + ".known";
        // 14,401 seconds, one more than the default limit of 4 hours, so the case sits just past
        // the edge.
        ASSERT_TRUE(WriteSilentFlac(flac, 4 * 3600 + 1, 8000, &error)) << error;
        if (flac != song) {
            // With the length gone from the header, the render can find the song too long just by
            // decoding it, so its message cannot name a length to ask for.
            ASSERT_TRUE(CopyFlacWithoutLength(flac, song));
            // The helper file goes before the caller lists the folder, so the listing holds the
            // song alone.
            std::filesystem::remove(flac);
        }
    }
}

// Runs each bad case through a real command and compares the folder before and after, so an
// output, a temporary file or a lost song would show.
TEST_P(BadRenders, SayWhyFailAndLeaveNothing) {
    const BadRender bad = GetParam();
    ScratchFolder folder;
    const std::string song = folder / bad.song;
    WriteSong(bad.song, song);
    // Taken after the song is written and before the run, so the song itself does not count as
    // something left behind.
    const std::vector<std::string> before = folder.Names();
    // An assignment before the command changes PATH for that run alone. zqvis is started by its
    // path, so with a PATH that leads nowhere it still starts but finds no ffmpeg.
    const std::string environment = bad.path != nullptr ? std::string("PATH=") + bad.path + " " : "";
    // The case's options come last, so a second --size replaces 32x32: the message for the
    // 4096x4096 case names the later size with the 5 fps given here.
    const CommandResult run = RunCommand(environment + Quoted(Zqvis) + " render " + Quoted(song) + " -o " +
                                         Quoted(folder / bad.output) + " --size 32x32 --fps 5 " + bad.options);
    EXPECT_EQ(run.status, bad.status) << run.output;
    EXPECT_NE(run.output.find(bad.message), std::string::npos) << run.output;
    EXPECT_EQ(folder.Names(), before);
}

// Lengths are said back in hours, minutes and seconds without the parts that are zero: a limit
// given as 90m reads 1h30m, and 14,401 s reads 4h1s.
INSTANTIATE_TEST_SUITE_P(
    Inputs, BadRenders,
    testing::Values(
        BadRender{"MissingFile", "missing.wav", "out.mp4", nullptr, "", 1, "No such file or directory"},
        BadRender{"NotAudio", "notes.txt", "out.mp4", nullptr, "", 1, "as audio"},
        BadRender{"EmptyWav", "empty.wav", "out.mp4", nullptr, "", 1, "holds no audio"},
        BadRender{"Mp3WithoutSound", "tagged.mp3", "out.mp4", nullptr, "", 1,
                  "starts like an MP3 file, but no sound could be decoded from it"},
        BadRender{"BreaksOffPartOfTheWay", "holed.mp3", "out.mp4", nullptr, "", 1, "the decoder gave up after"},
        BadRender{"OneHertz", "1hz.wav", "out.mp4", nullptr, "", 1, "sample rate of 1 Hz is outside"},
        BadRender{"LongerThanTheDefaultLimit", "long.flac", "out.mp4", nullptr, "", 1,
                  "is 4h1s long, more than the render limit of 4h; render it with --max-length 4h1s or more"},
        BadRender{"LongerThanTheLimitGiven", "long.flac", "out.mp4", nullptr, "--max-length=90m", 1,
                  "more than the render limit of 1h30m"},
        BadRender{"LongerThanTheLimitWithoutSayingSo", "unknown.flac", "out.mp4", nullptr, "", 1,
                  "is longer than the render limit of 4h; render it with a longer --max-length"},
        BadRender{"UnwritableOutput", "tone.wav", "no-such-folder/out.mp4", nullptr, "", 1, "cannot write"},
        BadRender{"UnknownContainer", "tone.wav", "out.avi", nullptr, "", 1, ".mp4, .mkv or .mov"},
        BadRender{"FfmpegAbsent", "tone.wav", "out.mp4", "/nonexistent", "", 1, "apt-get install ffmpeg"},
        BadRender{"OutputIsTheSong", "tone.wav", "tone.wav", nullptr, "", 2, "would overwrite the song"},
        BadRender{"EffectTheModuleLacks", "tone.wav", "out.mp4", nullptr, "--effect 99", 2, "or cycle, not 99"},
        BadRender{"QualityOutOfRange", "tone.wav", "out.mp4", nullptr, "--quality 52", 2, "from 1 (best) to 51"},
        BadRender{"SizeFewPlayersDecode", "tone.wav", "out.mp4", nullptr, "--size 4096x4096", 2,
                  "4096x4096 at 5 fps needs H.264 level 6, which most players cannot decode"}),
    [](const testing::TestParamInfo<BadRender>& p) { return std::string(p.param.name); });

// One command with three limits: too short, exactly the song's length, and not a time at all.
TEST_F(Render, TheLengthLimitCanBeRaisedToTheSong) {
    // The fixture's song lasts 3 seconds.
    const std::string video = folder_ / "tone.mp4";
    const std::string command = Quoted(Zqvis) + " render " + Quoted(song_) + " -o " + Quoted(video) +
                                " --effect 0 --size 32x32 --fps 10 ";
    // Whether 2 s is too short depends on the song, so this ends with status 1, unlike the
    // mistyped limit below, which is wrong whatever the song and ends with 2.
    const CommandResult refused = RunCommand(command + "--max-length 2s");
    EXPECT_EQ(refused.status, 1) << refused.output;
    EXPECT_NE(refused.output.find("--max-length"), std::string::npos) << refused.output;
    // The limit includes its own value: a song of 3 s passes a limit of 3 s.
    const CommandResult rendered = RunCommand(command + "--max-length 3s");
    ASSERT_EQ(rendered.status, 0) << rendered.output;
    EXPECT_NE(rendered.output.find("30 frames"), std::string::npos) << rendered.output;
    const CommandResult mistyped = RunCommand(command + "--max-length 3x");
    EXPECT_EQ(mistyped.status, 2) << mistyped.output;
    EXPECT_NE(mistyped.output.find("--max-length takes a time such as"), std::string::npos) << mistyped.output;
}

TEST_F(Render, ASongCutShortIsRenderedAsFarAsItGoesWithAWarning) {
    const std::string cut = folder_ / "cut.mp3";
    std::string error;
    // The header still promises 3 seconds while about half of the data is there.
    ASSERT_TRUE(WriteCutShortMp3(cut, 3.0, 0.5, &error)) << error;
    const std::string video = folder_ / "cut.mp4";
    const CommandResult run = RunCommand(Quoted(Zqvis) + " render " + Quoted(cut) + " -o " + Quoted(video) +
                                         " --effect 0 --size 32x32 --fps 10");
    ASSERT_EQ(run.status, 0) << run.output;
    // Pins just the whole second, since the exact place where decoding stops depends on where the
    // cut falls among the MP3's frames.
    EXPECT_NE(run.output.find("warning: '" + cut + "' ends after 1."), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("of the 3.0 s its header gives"), std::string::npos) << run.output;
    // Told once, though the song is read twice (measured, then rendered).
    EXPECT_EQ(run.output.find("warning", run.output.find("warning") + 1), std::string::npos) << run.output;
    // The frames cover the part that decodes, about half of the 3 seconds, and so does the sound.
    int frames = 0;
    // A stream that is missing leaves its value at zero, and the checks below then fail.
    double soundSeconds = 0.0;
    for (const auto& stream : ProbeStreams(video)) {
        if (stream.at("codec_type") == "video") {
            frames = std::stoi(stream.at("nb_frames"));
        } else if (stream.at("codec_type") == "audio") {
            soundSeconds = std::stod(stream.at("duration"));
        }
    }
    // Half of 30 frames is 15; two either way allow for the place of the cut.
    EXPECT_GE(frames, 13);
    EXPECT_LE(frames, 17);
    // Sound and picture have to end together: 15 frames stand for 1.5 s of sound, give or take a
    // frame and a half.
    EXPECT_NEAR(soundSeconds, frames / 10.0, 0.15);
}

// Renders the same song twice with everything but the quality alike, so a difference in file size
// comes from that number.
TEST_F(Render, ALowerQualityNumberMakesALargerCloserVideo) {
    std::map<int, std::uintmax_t> sizes;
    for (const int quality : {10, 40}) {
        const std::string video = folder_ / ("q" + std::to_string(quality) + ".mp4");
        const CommandResult run = RunCommand(Quoted(Zqvis) + " render " + Quoted(song_) + " -o " + Quoted(video) +
                                             " --effect 4 --size 160x120 --fps 10 --quality " +
                                             std::to_string(quality));
        ASSERT_EQ(run.status, 0) << run.output;
        sizes[quality] = std::filesystem::file_size(video);
    }
    // The song's sound is the same in both; the pictures alone take several times the room.
    EXPECT_GT(sizes[10], 2 * sizes[40]);
}

TEST_F(Render, ContactSheetsHaveEachThumbnailsTimeWrittenOnIt) {
    const std::string video = folder_ / "tone.mp4";
    const std::string sheets = folder_ / "sheets";
    const CommandResult run = RunCommand(Quoted(Zqvis) + " render " + Quoted(song_) + " -o " + Quoted(video) +
                                         " --effect 0 --size 320x180 --fps 10 --sheets-dir " + Quoted(sheets));
    ASSERT_EQ(run.status, 0) << run.output;
    // Checked first, because the count of white pixels below means nothing on a sheet that was
    // made without times.
    EXPECT_EQ(run.output.find("without times"), std::string::npos) << run.output;
    RgbaImage sheet;
    std::string error;
    ASSERT_TRUE(ReadPng(sheets + "/effect0_sheet.png", &sheet, &error)) << error;
    // The spinning line is drawn in the middle of each thumbnail (160x90 here); a thumbnail's
    // bottom-left corner holds only its time, in white on a dark box.
    long white = 0;
    // The first thumbnail begins 2 pixels from the left and the top. Its last 14 rows are 78 to 91
    // and its first 50 columns are 2 to 51, which makes 700 pixels to look at.
    for (int y = 2 + 90 - 14; y < 2 + 90; ++y) {
        for (int x = 2; x < 2 + 50; ++x) {
            const uint8_t* pixel = sheet.pixels.data() + (static_cast<std::size_t>(y) * sheet.width + x) * 4;
            // All three colours have to be bright, so a coloured pixel or the dim edge of a letter
            // is not counted as white.
            white += pixel[0] > 200 && pixel[1] > 200 && pixel[2] > 200 ? 1 : 0;
        }
    }
    EXPECT_GT(white, 20);
}

// Interrupts a render under way and checks that the program cleans up and ends by itself.
TEST_F(Render, CtrlCLeavesNoPartialFile) {
    // A minute of song, so the render is still at work when the signal comes.
    const std::string longSong = folder_ / "long.wav";
    std::string error;
    ASSERT_TRUE(WriteWavFile(longSong, MakeTone(220.0, 0.5f, 60.0, 8000, 1), &error)) << error;
    const std::string video = folder_ / "long.mp4";
    // Started with fork and execl and not through a shell, so the process number is that of zqvis
    // and the signal goes straight to it.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        execl(Zqvis.c_str(), Zqvis.c_str(), "render", longSong.c_str(), "-o", video.c_str(), "--size", "64x48",
              static_cast<char*>(nullptr));
        // Reached just when execl fails. Without it the child would go on as a second copy of the
        // test; _exit also skips the exit handlers and buffers inherited from the parent.
        _exit(127);
    }
    // Wait until the temporary file exists, so the render is under way.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Three names are the fixture's tone.wav, long.wav and the file being written. After 20 s the
    // wait gives up and the check below fails instead of hanging.
    while (folder_.Names().size() < 3 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_EQ(folder_.Names().size(), 3u);
    // Lets the render get further than creating its file before it is interrupted.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kill(child, SIGINT);
    int status = 0;
    // The folder is looked at after the child has ended, when its cleaning up is over.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // It must have caught the signal and exited, not been killed by it. The status is the shell's
    // custom for an interrupt: 128 plus 2, the number of SIGINT.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 130);
    EXPECT_EQ(folder_.Names(), (std::vector<std::string>{"long.wav", "tone.wav"}));
}

}  // namespace
