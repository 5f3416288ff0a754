// A trace of an effect or a scene holds everything the device was told, the bytes of every
// unlock included: replayed on a new software device it draws exactly the frames presented while
// it was recorded. Each test runs in a fresh process (a fresh module), as the recording needs.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "apps/zqcompare/software_replay.h"
#include "apps/zqcompare/trace_recording.h"

namespace {

constexpr int Frames = 8;
// The golden traces are cut here: every kind holds frames 0 and 1, the fountains frame 10 too.
constexpr int GoldenLastFrame = 10;

class TraceReplay : public testing::Test {
protected:
    void TearDown() override { std::filesystem::remove(path_); }

    void ExpectTheSameFrames(const std::vector<RgbaImage>& presented, int width = TraceWidth,
                             int height = TraceHeight) {
        ASSERT_FALSE(presented.empty());
        std::vector<RgbaImage> replayed;
        std::string error;
        ASSERT_TRUE(ReplayOnSoftwareDevice(path_, &replayed, &error)) << error;
        ASSERT_EQ(replayed.size(), presented.size());
        for (size_t f = 0; f < presented.size(); ++f) {
            EXPECT_EQ(replayed[f].width, width);
            EXPECT_EQ(replayed[f].height, height);
            EXPECT_TRUE(replayed[f].pixels == presented[f].pixels) << "frame " << f;
        }
    }

    const std::string path_ =
        (std::filesystem::temp_directory_path() / ("zqcompare_" + std::to_string(::getpid()) + ".trace")).string();
};

class EffectTraceReplay : public TraceReplay, public testing::WithParamInterface<EffectKind> {};

TEST_P(EffectTraceReplay, DrawsTheFramesPresentedWhileRecording) {
    std::vector<RgbaImage> presented;
    std::string error;
    ASSERT_TRUE(RecordEffectTrace(GetParam(), ComparisonInputs(GetParam(), Frames), path_, &error, &presented))
        << error;
    ASSERT_EQ(presented.size(), static_cast<size_t>(Frames));
    // Frames that differ from one another, so a replay that repeated one would be caught.
    EXPECT_FALSE(presented.front().pixels == presented.back().pixels);
    ExpectTheSameFrames(presented);
}

// Recorded with the golden frame tests' inputs, an effect presents the golden reference pictures
// at the frames the golden tests hold, and its trace replays to them: the comparison of these
// traces measures the very frames the golden tests keep.
TEST_P(EffectTraceReplay, WithTheGoldenInputsDrawsTheGoldenFrames) {
    const EffectInputs inputs = CutAfterFrame(GoldenInputs(GetParam()), GoldenLastFrame);
    ASSERT_GE(inputs.checked.size(), 2u);
    std::vector<RgbaImage> presented;
    std::string error;
    ASSERT_TRUE(RecordEffectTrace(GetParam(), inputs, path_, &error, &presented)) << error;
    ASSERT_EQ(presented.size(), static_cast<size_t>(inputs.frames));
    for (const int frame : inputs.checked) {
        const std::string path = std::string(ZQ_GOLDEN_REFERENCE_DIR) + "/effect" + std::to_string(GetParam()) +
                                 "_frame" + std::to_string(frame) + ".png";
        RgbaImage reference;
        ASSERT_TRUE(ReadPng(path, &reference, &error)) << error;
        EXPECT_TRUE(reference.width == presented[static_cast<size_t>(frame)].width &&
                    reference.pixels == presented[static_cast<size_t>(frame)].pixels)
            << "frame " << frame << " differs from " << path;
    }
    ExpectTheSameFrames(presented, GoldenWidth, GoldenHeight);
}

INSTANTIATE_TEST_SUITE_P(Effects, EffectTraceReplay, testing::Range(EffectKind{0}, EffectKind{EffectKindCount}),
                         [](const testing::TestParamInfo<EffectKind>& param) {
                             return "Kind" + std::to_string(param.param);
                         });

class SceneTraceReplay : public TraceReplay, public testing::WithParamInterface<std::string> {};

TEST_P(SceneTraceReplay, DrawsTheFramesPresentedWhileRecording) {
    const DeviceScene* scene = FindDeviceScene(GetParam());
    ASSERT_NE(scene, nullptr);
    std::vector<RgbaImage> presented;
    std::string error;
    ASSERT_TRUE(RecordSceneTrace(*scene, path_, &error, &presented)) << error;
    ASSERT_EQ(presented.size(), static_cast<size_t>(scene->frames));
    ExpectTheSameFrames(presented);
}

std::vector<std::string> SceneNames() {
    std::vector<std::string> names;
    for (const DeviceScene& scene : DeviceScenes()) {
        names.push_back(scene.name);
    }
    return names;
}

INSTANTIATE_TEST_SUITE_P(Scenes, SceneTraceReplay, testing::ValuesIn(SceneNames()),
                         [](const testing::TestParamInfo<std::string>& param) { return param.param; });

TEST(TraceRecording, AnUnwritablePathIsReported) {
    std::string error;
    EXPECT_FALSE(RecordSceneTrace(DeviceScenes().front(), "/nonexistent-directory/scene.trace", &error));
    EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
}

}  // namespace
