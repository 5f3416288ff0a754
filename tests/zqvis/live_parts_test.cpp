// The pieces of the live window that need no window: the clock that stands while paused, the
// lines over the picture, and finding the desktop's monitor among the inputs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apps/zqvis/desktop_monitor.h"
#include "apps/zqvis/live_overlay.h"
#include "apps/zqvis/pausable_clock.h"

namespace {

// Tests the clock, the overlay text and the choice of a desktop input by handing them their times
// and texts directly, so nothing sleeps or asks the system. The clock and the overlay keep state
// between calls, and the order of pauses, switches and key toggles is what those tests are about.
// For the desktop, SourceDescription turns a source's name in the pactl listing into its
// description, and descriptions of that form are what ChooseDesktopInput compares with the inputs
// on offer.
TEST(PausableClock, StandsWhilePausedAndGoesOnFromThereWithoutAJump) {
    PausableClock clock(1000);
    EXPECT_EQ(clock.At(1000), 0u);
    EXPECT_EQ(clock.At(1500), 500u);
    clock.Pause(1500);
    EXPECT_EQ(clock.At(1500), 500u);
    EXPECT_EQ(clock.At(9000), 500u);
    clock.Pause(9500);  // a second pause changes nothing
    // The clock has stood since 1500, not since the repeated pause at 9500, so 8500 ms are left
    // out: 10000 - 1000 - 8500 = 500.
    clock.Resume(10000);
    EXPECT_EQ(clock.At(10000), 500u);
    EXPECT_EQ(clock.At(10040), 540u);
    clock.Resume(20000);  // nor does a second resume
    // 500 from before the pause plus the 10000 since the resume at 10000; had the second resume
    // counted, the clock would have jumped.
    EXPECT_EQ(clock.At(20000), 10500u);
    clock.Pause(20000);
    clock.Resume(21000);
    EXPECT_EQ(clock.At(21000), 10500u);
}

TEST(PausableClock, KeepsCountingAcrossTheMillisecondCountersWrap) {
    // The counter starts 256 ms before it wraps to zero. The clock runs 240 ms (0xF0), stands for
    // 32, then runs 16 more (0x10), which makes 256. This relies on unsigned subtraction: 0x20 -
    // 0xFFFFFF00 is 288 in 32 bits, and 288 - 32 is 256.
    PausableClock clock(0xFFFFFF00u);
    clock.Pause(0xFFFFFFF0u);
    clock.Resume(0x10u);  // 32 ms later, past the wrap
    EXPECT_EQ(clock.At(0x20u), 0xF0u + 0x10u);
}

using Clock = LiveOverlay::Clock;

TEST(LiveOverlay, ShowsAnEffectsNameForTwoSecondsAfterItStarts) {
    LiveOverlay overlay(7);
    // An arbitrary zero point; what counts is the distance between the times passed in.
    const Clock::time_point start{};
    EXPECT_TRUE(overlay.Lines(start, false).empty());
    overlay.EffectStarted("fountain", start);
    EXPECT_EQ(overlay.Lines(start + std::chrono::milliseconds(1999), false), std::vector<std::string>{"fountain"});
    // The end is exclusive: the name is there at 1999 ms and gone at 2000.
    EXPECT_TRUE(overlay.Lines(start + std::chrono::seconds(2), false).empty());
    // A switch shows the new name for its own two seconds.
    overlay.EffectStarted("afterimages", start + std::chrono::seconds(5));
    EXPECT_EQ(overlay.Lines(start + std::chrono::seconds(6), false), std::vector<std::string>{"afterimages"});
}

TEST(LiveOverlay, SaysPausedAndShowsTheKeysUntilAskedAgain) {
    LiveOverlay overlay(7);
    const Clock::time_point start{};
    overlay.EffectStarted("curve curtain", start);
    const Clock::time_point later = start + std::chrono::minutes(1);
    // A minute on, the effect's name has long expired, so the pause notice stands alone.
    EXPECT_EQ(overlay.Lines(later, true), std::vector<std::string>{"paused"});
    overlay.ToggleKeys();
    const std::vector<std::string> keys = KeyHelpLines(7);
    // With the keys switched on, the effect's name comes back as a heading although its two
    // seconds are over, followed by an empty line.
    std::vector<std::string> expected = {"curve curtain", ""};
    expected.insert(expected.end(), keys.begin(), keys.end());
    EXPECT_EQ(overlay.Lines(later, false), expected);
    overlay.ToggleKeys();
    EXPECT_TRUE(overlay.Lines(later, false).empty());
}

struct KeysCase {
    int effects;
    const char* choose;
};

class EffectKeys : public testing::TestWithParam<KeysCase> {};

TEST_P(EffectKeys, NameTheDigitsThatChooseAnEffect) {
    const std::vector<std::string> lines = KeyHelpLines(GetParam().effects);
    // Ends the test on a wrong count, since the third line is read by index next.
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[2], GetParam().choose);
    for (const std::string& line : lines) {
        // What a key does starts at column 16 or later, with column 15 blank before it. "0 - 6"
        // takes five columns and is padded with eleven spaces to get there.
        EXPECT_NE(line.find_first_not_of(' ', 16), std::string::npos) << line;
        EXPECT_EQ(line[15], ' ') << "the key and what it does are aligned: " << line;
    }
}

// An effect is chosen with a single digit, so twelve effects still give 0 - 9. With one effect
// there is no range and the dash goes.
INSTANTIATE_TEST_SUITE_P(Counts, EffectKeys,
                         testing::Values(KeysCase{7, "0 - 6           choose an effect"},
                                         KeysCase{1, "0               choose an effect"},
                                         KeysCase{12, "0 - 9           choose an effect"}),
                         [](const testing::TestParamInfo<KeysCase>& p) {
                             return std::to_string(p.param.effects) + "Effects";
                         });

// Written after `pactl list sources` in the C locale, shortened.
constexpr const char* SourceListing = R"(Source #51
	State: SUSPENDED
	Name: alsa_output.pci-0000_00_1f.3.analog-stereo.monitor
	Description: Monitor of Built-in Audio Analog Stereo
	Driver: PipeWire
	Properties:
		device.description = "Monitor of Built-in Audio Analog Stereo"

Source #52
	State: SUSPENDED
	Name: alsa_input.pci-0000_00_1f.3.analog-stereo
	Description: Built-in Audio Analog Stereo

Source #60
	State: RUNNING
	Name: bluez_output.00_11_22.1.monitor
	Description: Monitor of Headphones
)";

TEST(DesktopMonitor, TheDefaultOutputsMonitorIsFoundByNameInPactlsListing) {
    // This source is the last in the listing, so the description has to come from the same block
    // as the name, not from the first one met.
    EXPECT_EQ(SourceDescription(SourceListing, "bluez_output.00_11_22.1.monitor"), "Monitor of Headphones");
    EXPECT_EQ(SourceDescription(SourceListing, "alsa_output.pci-0000_00_1f.3.analog-stereo.monitor"),
              "Monitor of Built-in Audio Analog Stereo");
    // This is the start of a listed name without its .monitor ending. Names must match whole, so
    // nothing is found and the result is empty.
    EXPECT_EQ(SourceDescription(SourceListing, "alsa_output.pci-0000_00_1f.3.analog-stereo"), "");
    EXPECT_EQ(SourceDescription("", "anything.monitor"), "");
}

struct ChoiceCase {
    const char* name;
    std::vector<std::string> inputs;
    const char* defaultMonitor;
    const char* chosen;  // nullptr: none, with a message saying so
};

class DesktopInputs : public testing::TestWithParam<ChoiceCase> {};

TEST_P(DesktopInputs, PreferTheDefaultOutputsMonitorThenAnyMonitor) {
    const ChoiceCase& c = GetParam();
    std::string chosen;
    std::string error;
    const bool found = ChooseDesktopInput(c.inputs, c.defaultMonitor, &chosen, &error);
    // A failed choice must also leave a message, as the user would otherwise not learn why nothing
    // is heard.
    if (c.chosen == nullptr) {
        EXPECT_FALSE(found) << chosen;
        EXPECT_FALSE(error.empty());
    } else {
        ASSERT_TRUE(found) << error;
        EXPECT_EQ(chosen, c.chosen);
    }
}

// The default's monitor wins wherever it stands in the list. If it is unknown (empty) or not among
// the inputs, the first monitor in list order is taken. A microphone is not a substitute: with no
// monitor on offer the choice fails.
INSTANTIATE_TEST_SUITE_P(
    Inputs, DesktopInputs,
    testing::Values(ChoiceCase{"DefaultOutputsMonitor",
                               {"Built-in Audio Analog Stereo", "Monitor of Built-in Audio", "Monitor of Headphones"},
                               "Monitor of Headphones",
                               "Monitor of Headphones"},
                    ChoiceCase{"FirstMonitorWithoutPactl",
                               {"Built-in Audio Analog Stereo", "Monitor of Built-in Audio", "Monitor of Headphones"},
                               "",
                               "Monitor of Built-in Audio"},
                    ChoiceCase{"FirstMonitorWhenTheDefaultIsNotOffered",
                               {"Microphone", "Monitor of HDMI"},
                               "Monitor of Headphones",
                               "Monitor of HDMI"},
                    ChoiceCase{"NoMonitor", {"Microphone"}, "", nullptr},
                    ChoiceCase{"NoInputs", {}, "Monitor of X", nullptr}),
    [](const testing::TestParamInfo<ChoiceCase>& p) { return std::string(p.param.name); });

}  // namespace
