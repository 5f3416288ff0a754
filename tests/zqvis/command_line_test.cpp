// Options as users type them: `--name value` and `--name=value` alike; numbers and sizes with
// anything but digits refused.
#include "apps/zqvis/command_line.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/zqvis/zqvis_test_support.h"

namespace {

TEST(Arguments, TakeValuesAfterAnEqualsSignOrAsTheNextWord) {
    std::vector<std::string> words = {"zqvis", "--effect=3", "--size", "64x48", "song.wav", "--fps="};
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    Arguments arguments(static_cast<int>(argv.size()), argv.data(), 1);
    std::string value;
    std::string error;
    EXPECT_EQ(arguments.Next(), "--effect");
    ASSERT_TRUE(arguments.Value(&value, &error));
    EXPECT_EQ(value, "3");
    EXPECT_EQ(arguments.Next(), "--size");
    ASSERT_TRUE(arguments.Value(&value, &error));
    EXPECT_EQ(value, "64x48");
    EXPECT_EQ(arguments.Next(), "song.wav");
    EXPECT_FALSE(arguments.HasUnusedValue());
    EXPECT_EQ(arguments.Next(), "--fps");
    EXPECT_TRUE(arguments.HasUnusedValue());
    ASSERT_TRUE(arguments.Value(&value, &error));
    EXPECT_EQ(value, "");
    EXPECT_TRUE(arguments.Done());
}

TEST(Arguments, AValueMissingAtTheEndIsNamed) {
    std::vector<std::string> words = {"zqvis", "--fps"};
    std::vector<char*> argv = {words[0].data(), words[1].data()};
    Arguments arguments(2, argv.data(), 1);
    std::string value;
    std::string error;
    arguments.Next();
    EXPECT_FALSE(arguments.Value(&value, &error));
    EXPECT_EQ(error, "--fps needs a value");
}

struct SizeCase {
    const char* text;
    bool valid;
    int width;
    int height;
};

class Sizes : public testing::TestWithParam<SizeCase> {};

TEST_P(Sizes, AreReadStrictly) {
    const SizeCase c = GetParam();
    int width = 0;
    int height = 0;
    EXPECT_EQ(ParseSize(c.text, 16, 4096, &width, &height), c.valid) << c.text;
    if (c.valid) {
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, Sizes,
                         testing::Values(SizeCase{"320x240", true, 320, 240}, SizeCase{"16x4096", true, 16, 4096},
                                         SizeCase{"320 x 240", false, 0, 0}, SizeCase{" 320x240", false, 0, 0},
                                         SizeCase{"320x240 ", false, 0, 0}, SizeCase{"+320x240", false, 0, 0},
                                         SizeCase{"320x-240", false, 0, 0}, SizeCase{"15x240", false, 0, 0},
                                         SizeCase{"320x4097", false, 0, 0}, SizeCase{"320X240", false, 0, 0},
                                         SizeCase{"320x", false, 0, 0}, SizeCase{"99999999999x2", false, 0, 0}),
                         [](const testing::TestParamInfo<SizeCase>& p) { return ReadableName(p.param.text); });

}  // namespace
