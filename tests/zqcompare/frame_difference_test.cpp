// The figures of a frame pair and the difference picture.
#include <gtest/gtest.h>

#include "apps/zqcompare/frame_difference.h"

namespace {

// Checks CompareFrames and DifferencePicture on frames of two to four pixels, small enough to work
// out by hand. Flat makes an opaque frame of one colour; each test copies it and changes a few
// bytes, so the differences are known exactly. The first test covers the figures, the second the
// layout and colours of the picture.
RgbaImage Flat(int width, int height, uint8_t r, uint8_t g, uint8_t b) {
    RgbaImage image;
    image.width = width;
    image.height = height;
    for (int i = 0; i < width * height; ++i) {
        image.pixels.insert(image.pixels.end(), {r, g, b, 255});
    }
    return image;
}

struct OnePixelCase {
    const char* name;
    int red, green, blue;  // added to one pixel of four
    double meanRed, meanGreen, meanBlue;
    double share;
};

TEST(CompareFrames, MeansPerChannelAndTheShareBeyondEightLevels) {
    // Means are taken over all four pixels: a change of 9 in one gives 9 / 4 = 2.25. A pixel
    // counts towards the share when its largest channel difference is over 8, so 4 and 40 together
    // count once, as 1 / 4.
    const OnePixelCase cases[] = {
        {"same", 0, 0, 0, 0.0, 0.0, 0.0, 0.0},
        {"eight levels is within", 8, 0, 0, 2.0, 0.0, 0.0, 0.0},
        {"nine levels is beyond", 0, 9, 0, 0.0, 2.25, 0.0, 0.25},
        {"the largest channel decides", 4, 0, 40, 1.0, 0.0, 10.0, 0.25},
        {"darker counts as much as brighter", -12, -4, 0, 3.0, 1.0, 0.0, 0.25},
    };
    for (const OnePixelCase& c : cases) {
        SCOPED_TRACE(c.name);
        const RgbaImage ours = Flat(2, 2, 100, 100, 100);
        RgbaImage theirs = ours;
        // Bytes 4 to 6 are the colour of the second pixel. The sums run from 88 to 140, so the
        // cast never wraps.
        theirs.pixels[4] = static_cast<uint8_t>(100 + c.red);
        theirs.pixels[5] = static_cast<uint8_t>(100 + c.green);
        theirs.pixels[6] = static_cast<uint8_t>(100 + c.blue);
        const FrameFigures figures = CompareFrames(ours, theirs);
        EXPECT_DOUBLE_EQ(figures.meanAbsolute[0], c.meanRed);
        EXPECT_DOUBLE_EQ(figures.meanAbsolute[1], c.meanGreen);
        EXPECT_DOUBLE_EQ(figures.meanAbsolute[2], c.meanBlue);
        EXPECT_DOUBLE_EQ(figures.shareOverThreshold, c.share);
    }
}

TEST(DifferencePicture, OursTheirsAndTheDifferenceSideBySideEnlarged) {
    const RgbaImage ours = Flat(2, 1, 10, 20, 30);
    RgbaImage theirs = ours;
    theirs.pixels[0] = 13;  // pixel 0: 3 levels apart, grey 12
    theirs.pixels[4] = 60;  // pixel 1: 50 levels apart, red
    const RgbaImage picture = DifferencePicture(ours, theirs, 2);
    ASSERT_EQ(picture.width, 12);
    ASSERT_EQ(picture.height, 2);
    auto at = [&](int x, int y) {
        // 12 is the picture's width: three panels of 2 pixels, each enlarged twice.
        const size_t i = 4 * (static_cast<size_t>(y) * 12 + static_cast<size_t>(x));
        return std::array<int, 3>{picture.pixels[i], picture.pixels[i + 1], picture.pixels[i + 2]};
    };
    EXPECT_EQ(at(1, 1), (std::array<int, 3>{10, 20, 30}));  // ours, pixel 0 enlarged
    EXPECT_EQ(at(4, 0), (std::array<int, 3>{13, 20, 30}));  // theirs, pixel 0
    EXPECT_EQ(at(7, 1), (std::array<int, 3>{60, 20, 30}));  // theirs, pixel 1
    // The third panel starts at x = 8, so 8 and 9 show pixel 0 and 10 and 11 show pixel 1.
    EXPECT_EQ(at(9, 1), (std::array<int, 3>{12, 12, 12}));
    EXPECT_EQ(at(10, 0), (std::array<int, 3>{255, 0, 0}));
}

}  // namespace
