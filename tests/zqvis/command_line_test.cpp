// Options as users type them: `--name value` and `--name=value` alike; numbers and sizes with
// anything but digits refused.
#include "apps/zqvis/command_line.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/zqvis/zqvis_test_support.h"

namespace {

// Feeds the command-line reader words a user might type and compares what comes back. The
// Arguments tests walk a small argv: Next gives an option or plain word, and Value, called after
// it, gives what belongs to that option. Sizes and durations are tables of texts, with the numbers
// compared for accepted texts and zeros filled in for refused ones. An accepted duration also goes
// through DurationText and back, which ties the parser to the writer tested at the end.
TEST(Arguments, TakeValuesAfterAnEqualsSignOrAsTheNextWord) {
    std::vector<std::string> words = {"zqvis", "--effect=3", "--size", "64x48", "song.wav", "--fps="};
    // The pointers lead into the strings of words, so words must outlive argv and must not grow
    // once they are taken.
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    // Reading starts at index 1, past the program's name, so the first Next gives --effect.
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
    // A plain word carries no value. The next word, "--fps=", does carry one although nothing
    // follows the equals sign, so HasUnusedValue tells an empty value from none at all.
    EXPECT_FALSE(arguments.HasUnusedValue());
    EXPECT_EQ(arguments.Next(), "--fps");
    EXPECT_TRUE(arguments.HasUnusedValue());
    // The empty value is handed over as a success; a value that is missing altogether is an error,
    // as the next test shows.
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
    // The word itself is not needed here, but Next has to run first: it makes --fps the current
    // option, whose name then appears in the error.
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
    // Both bounds belong to the range and hold for either side: 16x4096 passes, while 15x240 and
    // 320x4097 fail by one.
    EXPECT_EQ(ParseSize(c.text, 16, 4096, &width, &height), c.valid) << c.text;
    if (c.valid) {
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
    }
}

// Googletest takes letters, digits and underscores in test names, so texts with spaces or signs go
// through ReadableName first.
INSTANTIATE_TEST_SUITE_P(Texts, Sizes,
                         testing::Values(SizeCase{"320x240", true, 320, 240}, SizeCase{"16x4096", true, 16, 4096},
                                         SizeCase{"320 x 240", false, 0, 0}, SizeCase{" 320x240", false, 0, 0},
                                         SizeCase{"320x240 ", false, 0, 0}, SizeCase{"+320x240", false, 0, 0},
                                         SizeCase{"320x-240", false, 0, 0}, SizeCase{"15x240", false, 0, 0},
                                         SizeCase{"320x4097", false, 0, 0}, SizeCase{"320X240", false, 0, 0},
                                         SizeCase{"320x", false, 0, 0}, SizeCase{"99999999999x2", false, 0, 0}),
                         [](const testing::TestParamInfo<SizeCase>& p) { return ReadableName(p.param.text); });

struct DurationCase {
    const char* name;
    const char* text;
    bool valid;
    long seconds;
};

class Durations : public testing::TestWithParam<DurationCase> {};

TEST_P(Durations, AreReadInTheirUnitAndWithinTheRange) {
    const DurationCase c = GetParam();
    // Starts at -1, outside the range of 1 to 7200, so a success that wrote nothing would show in
    // the comparison.
    long seconds = -1;
    EXPECT_EQ(ParseDuration(c.text, 1, 7200, &seconds), c.valid) << c.text;
    if (c.valid) {
        EXPECT_EQ(seconds, c.seconds);
        // A message suggests a time as DurationText writes it; typed back it is the same.
        long again = -1;
        // For instance 1h30m is read as 3600 + 1800 = 5400 seconds, written as 1h30m again, and
        // must give 5400 once more.
        EXPECT_TRUE(ParseDuration(DurationText(seconds), 1, 7200, &again)) << DurationText(seconds);
        EXPECT_EQ(again, seconds);
    }
}

// The range is held against the sum, not the parts: 2h1s is 7200 + 1 = 7201 and refused though 2h
// passes. Units run from hours down to seconds, none twice, and a number without a unit counts as
// seconds when it stands alone, so 90 is read but 1h30 is not.
INSTANTIATE_TEST_SUITE_P(
    Texts, Durations,
    testing::Values(DurationCase{"PlainSeconds", "90", true, 90}, DurationCase{"Seconds", "90s", true, 90},
                    DurationCase{"Minutes", "45m", true, 2700}, DurationCase{"Hours", "2h", true, 7200},
                    DurationCase{"HoursAndMinutes", "1h30m", true, 5400},
                    DurationCase{"MinutesAndSeconds", "2m5s", true, 125},
                    DurationCase{"AllThree", "1h1m1s", true, 3661}, DurationCase{"OutOfOrder", "30m1h", false, 0},
                    DurationCase{"UnitTwice", "1m1m", false, 0}, DurationCase{"NumberLeftOver", "1h30", false, 0},
                    DurationCase{"Spaced", "1h 30m", false, 0}, DurationCase{"Lowest", "1", true, 1},
                    DurationCase{"Zero", "0", false, 0}, DurationCase{"ZeroHours", "0h", false, 0},
                    DurationCase{"OverTheTop", "3h", false, 0}, DurationCase{"OverTheTopInMinutes", "121m", false, 0},
                    DurationCase{"OverTheTopAddedUp", "2h1s", false, 0}, DurationCase{"UnitOnly", "h", false, 0},
                    DurationCase{"UnknownUnit", "2d", false, 0}, DurationCase{"Fraction", "1.5h", false, 0},
                    DurationCase{"Signed", "-5", false, 0}, DurationCase{"Empty", "", false, 0},
                    DurationCase{"Huge", "99999999999999h", false, 0}),
    [](const testing::TestParamInfo<DurationCase>& p) { return std::string(p.param.name); });

struct DurationTextCase {
    long seconds;
    const char* text;
};

TEST(DurationText, WritesTheLargestUnitsFirstAndLeavesOutZeros) {
    // 18001 is 5 * 3600 + 1, so the minutes are zero and drop out: 5h1s. Zero itself is the
    // exception and keeps its 0s, as the text would otherwise be empty.
    for (const DurationTextCase c :
         {DurationTextCase{45, "45s"}, DurationTextCase{0, "0s"}, DurationTextCase{125, "2m5s"},
          DurationTextCase{3600, "1h"}, DurationTextCase{5400, "1h30m"}, DurationTextCase{18001, "5h1s"}}) {
        EXPECT_EQ(DurationText(c.seconds), c.text) << c.seconds;
    }
}

}  // namespace
