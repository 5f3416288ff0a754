// Contact sheets: each thumbnail carries its time in the song in its bottom-left corner.
#include "apps/zqvis/contact_sheet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/zqvis/zqvis_test_support.h"

namespace {

// Checks the time labels of contact sheets in two stages: first the text made from a number of
// seconds, then where that text lands on the sheet. The second stage lays black thumbnails out
// with MakeContactSheet, draws on the result with LabelContactSheet and counts nearly white pixels
// by region, so white inside a thumbnail can come from a label alone. Both calls must get the same
// thumbnails and column count, or the labels would be placed for another layout.
struct TimeCase {
    double seconds;
    const char* label;
};

class SongTimes : public testing::TestWithParam<TimeCase> {};

TEST_P(SongTimes, ReadAsMinutesSecondsAndTenths) { EXPECT_EQ(SongTimeLabel(GetParam().seconds), GetParam().label); }

// Tenths are rounded and the carry goes all the way up: 59.96 becomes 60.0 and so 1:00.0. Hours
// appear once there is one: 3723.05 is 3600 + 2 * 60 + 3.05, giving 1:02:03.1. A time below zero
// reads as zero.
INSTANTIATE_TEST_SUITE_P(Moments, SongTimes,
                         testing::Values(TimeCase{0.0, "0:00.0"}, TimeCase{2.84, "0:02.8"}, TimeCase{59.96, "1:00.0"},
                                         TimeCase{83.44, "1:23.4"}, TimeCase{3599.9, "59:59.9"},
                                         TimeCase{3723.05, "1:02:03.1"}, TimeCase{-1.0, "0:00.0"}),
                         [](const testing::TestParamInfo<TimeCase>& p) {
                             // std::to_string writes 2.84 as 2.840000 and -1.0 with its minus
                             // sign, neither of which a googletest name may hold.
                             return "At" + ReadableName(std::to_string(p.param.seconds));
                         });

RgbaImage Black(int width, int height) {
    RgbaImage image;
    image.width = width;
    image.height = height;
    image.pixels.assign(static_cast<std::size_t>(width) * height * 4, 0);
    // The fourth byte of a pixel is its alpha; setting it to 255 makes the black opaque.
    for (std::size_t p = 3; p < image.pixels.size(); p += 4) {
        image.pixels[p] = 255;
    }
    return image;
}

// Pixels of the sheet's area that are nearly white.
int WhiteIn(const RgbaImage& sheet, int left, int top, int width, int height) {
    int white = 0;
    for (int y = top; y < top + height; ++y) {
        for (int x = left; x < left + width; ++x) {
            // Rows follow one another without padding, four bytes a pixel. Nothing is checked
            // against the sheet's edges, so callers must pass an area that lies inside it.
            const uint8_t* pixel = sheet.pixels.data() + (static_cast<std::size_t>(y) * sheet.width + x) * 4;
            white += pixel[0] > 200 && pixel[1] > 200 && pixel[2] > 200 ? 1 : 0;
        }
    }
    return white;
}

TEST(ContactSheetLabels, EachTimeLandsInTheCornerOfItsOwnThumbnail) {
    TextFont font;
    std::string error;
    ASSERT_TRUE(font.Load(DefaultFontPath(), 13, &error)) << error;
    const std::vector<RgbaImage> thumbnails(3, Black(80, 45));
    RgbaImage sheet = MakeContactSheet(thumbnails, 2);
    // The third thumbnail, first of the second row, goes without a label.
    LabelContactSheet(&sheet, thumbnails, 2, {"0:01.0", "0:02.0"}, font);
    // Must equal the gap MakeContactSheet leaves. With it the second thumbnail starts at x = 2 +
    // 80 + 2 = 84 and the second row at y = 2 + 45 + 2 = 49.
    constexpr int Gap = 2;
    const int secondLeft = Gap + 80 + Gap;
    const int secondTop = Gap + 45 + Gap;
    // Bottom-left quarter of the first two thumbnails: the time; everything else stays black.
    EXPECT_GT(WhiteIn(sheet, Gap, Gap + 30, 40, 15), 15);
    EXPECT_GT(WhiteIn(sheet, secondLeft, Gap + 30, 40, 15), 15);
    EXPECT_EQ(WhiteIn(sheet, Gap, Gap, 80, 30), 0);
    EXPECT_EQ(WhiteIn(sheet, Gap + 50, Gap, 30, 45), 0);
    EXPECT_EQ(WhiteIn(sheet, Gap, secondTop, 80, 45), 0);
}

}  // namespace
