// The element and `zqvis render` draw the same frames from the same song: the same blocks from
// the same samples, the same clock, the same module. Each runs in a process of its own, as the
// module keeps some effect state for the whole process.
#include <gtest/gtest.h>
#include <unistd.h>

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
constexpr int Frames = 45;  // 1.5 seconds at 30 fps

class ZqvisMatch : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                  ("zqvisual-match-" + std::to_string(getpid()) + "-" + std::to_string(GetParam()));
        fs::create_directories(folder_ / "zqvis");
        fs::create_directories(folder_ / "element");
        std::string error;
        ASSERT_TRUE(WriteWavFile(Song(), MakeDemoSong(1.5, 44100), &error)) << error;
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
    const std::string effect = std::to_string(GetParam());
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

INSTANTIATE_TEST_SUITE_P(Effects, ZqvisMatch, ::testing::Values(0, 1, 2, 3, 4, 5, 6),
                         [](const ::testing::TestParamInfo<int>& param) {
                             return "Effect" + std::to_string(param.param);
                         });

}  // namespace
