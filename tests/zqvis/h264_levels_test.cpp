// The H.264 level a video needs, from its size and rate, and the line beyond which zqvis
// refuses: what common players decode.
#include "apps/zqvis/h264_levels.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Runs video sizes and rates through the level lookup and through the check that refuses a video,
// and compares both with one table. The two answers are separate: a video can have a level and
// still be refused, as the rows at level 6 and above are. Several rows come in pairs one frame a
// second apart, to pin the exact place where a level stops being enough.
struct LevelCase {
    const char* name;
    int width;
    int height;
    int fps;
    const char* level;  // nullptr: beyond every level
    bool playable;
};

class H264Levels : public testing::TestWithParam<LevelCase> {};

TEST_P(H264Levels, AreTheLowestWhoseLimitsHoldTheVideo) {
    const LevelCase& c = GetParam();
    const H264Level* level = LowestH264Level(c.width, c.height, c.fps);
    if (c.level == nullptr) {
        // The message is built just when the check fails, and then level is not null, so its name
        // can be read.
        EXPECT_EQ(level, nullptr) << level->name;
    } else {
        // Ends the test on null, before the next line reads the name.
        ASSERT_NE(level, nullptr);
        EXPECT_STREQ(level->name, c.level);
    }
    const std::string reason = UnplayableSizeReason(c.width, c.height, c.fps);
    EXPECT_EQ(reason.empty(), c.playable) << reason;
}

// Limits count macroblocks of 16x16 pixels. 1280x720 is 80 * 45 = 3600 of them, so 30 fps needs
// 108000 a second, exactly what level 3.1 allows, and 31 fps needs 111600 and moves up to 3.2.
INSTANTIATE_TEST_SUITE_P(
    Videos, H264Levels,
    testing::Values(
        LevelCase{"Hd720At30", 1280, 720, 30, "3.1", true}, LevelCase{"Hd720At31", 1280, 720, 31, "3.2", true},
        LevelCase{"Hd1080At30", 1920, 1080, 30, "4", true}, LevelCase{"Hd1080At60", 1920, 1080, 60, "4.2", true},
        LevelCase{"Uhd2160At30", 3840, 2160, 30, "5.1", true}, LevelCase{"Uhd2160At60", 3840, 2160, 60, "5.2", true},
        // 256 macroblocks down is longer than a square of level 3.2's frame allows.
        LevelCase{"TallAndNarrow", 16, 4096, 30, "4", true}, LevelCase{"Wide2304At56", 4096, 2304, 56, "5.2", true},
        LevelCase{"Wide2304At57", 4096, 2304, 57, "6", false}, LevelCase{"Square4096At30", 4096, 4096, 30, "6", false},
        LevelCase{"Square4096At120", 4096, 4096, 120, "6.1", false}, LevelCase{"NoSize", 0, 720, 30, nullptr, false}),
    [](const testing::TestParamInfo<LevelCase>& p) { return std::string(p.param.name); });

TEST(H264Levels, TheRefusalNamesTheVideoTheLevelAndWhatFits) {
    const std::string reason = UnplayableSizeReason(4096, 4096, 30);
    // The comma after the 6 belongs to the search: without it level 6.1 would match too.
    EXPECT_NE(reason.find("4096x4096 at 30 fps needs H.264 level 6,"), std::string::npos) << reason;
    EXPECT_NE(reason.find("level 5.2"), std::string::npos) << reason;
    EXPECT_NE(reason.find("--size"), std::string::npos) << reason;
}

}  // namespace
