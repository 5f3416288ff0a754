// The element and `zqvis render` draw the same frames from the same song: the same blocks from
// the same samples, the same clock, the same module. Each runs in a process of its own, as the
// module keeps some effect state for the whole process.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "apps/common/png_image.h"
#include "apps/zqvis/audio_clip.h"
#include "apps/zqvis/demo_song.h"

namespace {

namespace fs = std::filesystem;

constexpr int Width = 160;
constexpr int Height = 120;
constexpr double SongSeconds = 1.5;
constexpr int Frames = 45;  // 1.5 seconds at 30 fps

// A stereo square wave near full scale: louder than the slow gain lets through, so the gain
// cuts it as the short-term level builds up, and both must count the same samples for it.
AudioClip LoudSquare() {
    AudioClip clip;
    clip.sampleRate = 44100;
    clip.channels = 2;
    const auto frames = static_cast<std::size_t>(SongSeconds * clip.sampleRate);
    for (std::size_t frame = 0; frame < frames; ++frame) {
        const double phase = std::fmod(static_cast<double>(frame) * 220.0 / clip.sampleRate, 1.0);
        const float sample = phase < 0.5 ? 0.95f : -0.95f;
        clip.samples.push_back(sample);
        clip.samples.push_back(sample);
    }
    return clip;
}

struct MatchCase {
    std::string name;
    int effect;
    bool loud;  // LoudSquare rather than the demo song
};

class ZqvisMatch : public ::testing::TestWithParam<MatchCase> {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("zqvisual-match-" + std::to_string(getpid()) + "-" + GetParam().name);
        fs::create_directories(folder_ / "zqvis");
        fs::create_directories(folder_ / "element");
        std::string error;
        const AudioClip song = GetParam().loud ? LoudSquare() : MakeDemoSong(SongSeconds, 44100);
        ASSERT_TRUE(WriteWavFile(Song(), song, &error)) << error;
    }
    void TearDown() override { fs::remove_all(folder_); }

    std::string Song() const { return (folder_ / "song.wav").string(); }
    fs::path Folder() const { return folder_; }

private:
    fs::path folder_;
};

int RunCommand(const std::string& command) {
    const int status = std::system((command + " >/dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_P(ZqvisMatch, EveryFrameIsTheSame) {
    const std::string effect = std::to_string(GetParam().effect);
    const std::string size = std::to_string(Width) + "x" + std::to_string(Height);
    ASSERT_EQ(RunCommand(std::string(ZQVIS_PATH) + " render " + Song() + " -o " + (Folder() / "video.mp4").string() +
                         " --effect " + effect + " --size " + size + " --fps 30 --frames-dir " +
                         (Folder() / "zqvis").string()),
              0);
    ASSERT_EQ(RunCommand(
                  "GST_PLUGIN_PATH=" + std::string(ZQVISUAL_PLUGIN_DIR) + " gst-launch-1.0 -q filesrc location=" +
                  Song() + " ! wavparse ! audioconvert ! zqvisual effect=" + effect +
                  " ! video/x-raw,format=BGRx,width=" + std::to_string(Width) + ",height=" + std::to_string(Height) +
                  ",framerate=30/1 ! videoconvert dither=none ! video/x-raw,format=RGB ! pngenc ! multifilesink "
                  "location=" +
                  (Folder() / "element" / "%05d.png").string()),
              0);
    for (int frame = 0; frame < Frames; ++frame) {
        char zqvisName[64];
        std::snprintf(zqvisName, sizeof zqvisName, "effect%s_frame%05d.png", effect.c_str(), frame);
        char elementName[64];
        std::snprintf(elementName, sizeof elementName, "%05d.png", frame);
        RgbaImage fromZqvis;
        RgbaImage fromElement;
        std::string error;
        ASSERT_TRUE(ReadPng((Folder() / "zqvis" / zqvisName).string(), &fromZqvis, &error)) << error;
        ASSERT_TRUE(ReadPng((Folder() / "element" / elementName).string(), &fromElement, &error)) << error;
        ASSERT_EQ(fromElement.width, Width);
        ASSERT_EQ(fromElement.height, Height);
        ASSERT_EQ(fromElement.pixels, fromZqvis.pixels) << "frame " << frame;
    }
    EXPECT_FALSE(fs::exists(Folder() / "element" / "00045.png")) << "a frame past the song's end";
}

INSTANTIATE_TEST_SUITE_P(Songs, ZqvisMatch,
                         ::testing::Values(MatchCase{"Effect0", 0, false}, MatchCase{"Effect1", 1, false},
                                           MatchCase{"Effect2", 2, false}, MatchCase{"Effect3", 3, false},
                                           MatchCase{"Effect4", 4, false}, MatchCase{"Effect5", 5, false},
                                           MatchCase{"Effect6", 6, false}, MatchCase{"LoudEffect1", 1, true},
                                           MatchCase{"LoudEffect3", 3, true}),
                         [](const ::testing::TestParamInfo<MatchCase>& param) { return param.param.name; });

}  // namespace
