// Frames handed to the PNG writers: every one is written, whole and as it was when handed over,
// however small the queue; a failure is reported to the one handing frames, and ends the run.
#include "apps/zqvis/png_writer_pool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "apps/common/png_image.h"
#include "tests/zqvis/zqvis_test_support.h"

namespace {

// An X8R8G8B8 frame whose pixels tell its number, rows `pitch` bytes apart.
std::vector<uint8_t> NumberedFrame(int number, int width, int height, int pitch) {
    std::vector<uint8_t> bytes(static_cast<std::size_t>(pitch) * height, 0xEE);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint32_t xrgb = static_cast<uint32_t>(number) << 16 | static_cast<uint32_t>(x) << 8 |
                                  static_cast<uint32_t>(y);
            std::memcpy(bytes.data() + static_cast<std::size_t>(y) * pitch + 4 * x, &xrgb, sizeof xrgb);
        }
    }
    return bytes;
}

FrameView View(const std::vector<uint8_t>& bytes, int width, int height, int pitch) {
    return FrameView{bytes.data(), pitch, width, height};
}

TEST(PngWriterPool, WritesEveryFrameAsItWasWhenHandedOverThroughAQueueOfOne) {
    ScratchFolder folder;
    constexpr int Frames = 40;
    constexpr int Width = 24;
    constexpr int Height = 10;
    constexpr int Pitch = Width * 4 + 12;  // rows with a gap after them, as a device may give
    std::string error;
    {
        PngWriterPool writers(3, 1);
        std::vector<uint8_t> frame;
        for (int n = 0; n < Frames; ++n) {
            frame = NumberedFrame(n, Width, Height, Pitch);
            ASSERT_TRUE(
                writers.Add(folder / ("frame" + std::to_string(n) + ".png"), View(frame, Width, Height, Pitch), &error))
                << error;
            // Overwritten at once, as the render thread's next frame overwrites the last.
            std::fill(frame.begin(), frame.end(), 0);
        }
        ASSERT_TRUE(writers.Finish(&error)) << error;
    }
    for (int n = 0; n < Frames; ++n) {
        RgbaImage image;
        ASSERT_TRUE(ReadPng(folder / ("frame" + std::to_string(n) + ".png"), &image, &error)) << error;
        ASSERT_EQ(image.width, Width);
        ASSERT_EQ(image.height, Height);
        for (int y = 0; y < Height; ++y) {
            for (int x = 0; x < Width; ++x) {
                const uint8_t* pixel = image.pixels.data() + (static_cast<std::size_t>(y) * Width + x) * 4;
                ASSERT_EQ(pixel[0], n) << "frame " << n;
                ASSERT_EQ(pixel[1], x);
                ASSERT_EQ(pixel[2], y);
                ASSERT_EQ(pixel[3], 255);
            }
        }
    }
}

TEST(PngWriterPool, AFailedWriteIsReportedAndStopsTheRun) {
    ScratchFolder folder;
    const std::vector<uint8_t> frame = NumberedFrame(1, 8, 8, 32);
    PngWriterPool writers(2, 2);
    std::string error;
    ASSERT_TRUE(writers.Add(folder / "no-such-folder/frame.png", View(frame, 8, 8, 32), &error)) << error;
    EXPECT_FALSE(writers.Finish(&error));
    EXPECT_NE(error.find("no-such-folder/frame.png"), std::string::npos) << error;
    error.clear();
    EXPECT_FALSE(writers.Add(folder / "after.png", View(frame, 8, 8, 32), &error));
    EXPECT_NE(error.find("no-such-folder/frame.png"), std::string::npos) << error;
}

TEST(PngWriterPool, AFrameWithoutPixelsIsRefused) {
    ScratchFolder folder;
    PngWriterPool writers(1, 1);
    std::string error;
    EXPECT_FALSE(writers.Add(folder / "frame.png", FrameView{}, &error));
    EXPECT_NE(error.find("no pixels"), std::string::npos) << error;
    EXPECT_TRUE(folder.Names().empty());
}

}  // namespace
