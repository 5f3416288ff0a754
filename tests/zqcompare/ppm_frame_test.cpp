// Reading the Windows player's frame files, and refusing what is not one.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "apps/zqcompare/ppm_frame.h"

namespace {

// Writes hand-made bytes to a temporary file and reads them back through ReadPpmFrame. One test
// checks size, row order and the added alpha of 255; the other checks that malformed files are
// refused with a message. Write replaces the whole file, so the cases can share one path, and
// TearDown removes it.
class PpmFrame : public testing::Test {
protected:
    void TearDown() override { std::filesystem::remove(path_); }
    void Write(const std::string& bytes) {
        std::ofstream file(path_, std::ios::binary | std::ios::trunc);
        file << bytes;
    }
    // The process id keeps test processes running at the same time from overwriting each other's
    // file.
    const std::string path_ =
        (std::filesystem::temp_directory_path() / ("zqcompare_" + std::to_string(::getpid()) + ".ppm")).string();
};

TEST_F(PpmFrame, ReadsRowsTopFirstAsOpaqueRgba) {
    // The pixel bytes start at 1 because a zero byte would end the C string early.
    Write(std::string("P6\n2 2\n255\n") + "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C");
    RgbaImage image;
    std::string error;
    ASSERT_TRUE(ReadPpmFrame(path_, &image, &error)) << error;
    EXPECT_EQ(image.width, 2);
    EXPECT_EQ(image.height, 2);
    EXPECT_EQ(image.pixels, (std::vector<uint8_t>{1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 255}));
}

TEST_F(PpmFrame, RefusesWhatIsNotAWholeEightBitFrame) {
    // Each case breaks one thing: the cut one has 4 of its 6 pixel bytes, while the sixteen-bit
    // one has all 6 it needs.
    const std::pair<const char*, std::string> cases[] = {
        {"another magic", std::string("P3\n1 1\n255\n1 2 3")},
        {"cut short", std::string("P6\n2 1\n255\n\x01\x02\x03\x04")},
        {"sixteen bits", std::string("P6\n1 1\n65535\n\x01\x02\x03\x04\x05\x06")},
        {"no size", std::string("P6\n\n")},
        {"absurd size", std::string("P6\n99999999 1\n255\n")},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        Write(bytes);
        RgbaImage image;
        std::string error;
        EXPECT_FALSE(ReadPpmFrame(path_, &image, &error));
        EXPECT_FALSE(error.empty());
    }
    RgbaImage image;
    std::string error;
    EXPECT_FALSE(ReadPpmFrame(path_ + ".missing", &image, &error));
}

}  // namespace
