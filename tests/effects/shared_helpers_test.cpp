// The small pieces the effects share: the module's random numbers, the loudness figure, clock
// angles, the host program's folder and the handle under which the pictures are found.
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cmath>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "effects/clock_angle.h"
#include "effects/host_folder.h"
#include "effects/loudness.h"
#include "effects/module_pictures_handle.h"
#include "effects/module_random.h"
#include "platform/win32/module_resources.h"

namespace {

// Draws enough numbers to meet both ends of the range, then resets and expects the same opening
// sequence again.
TEST(ModuleRandom, StaysInRangeCoversItAndRepeatsAfterAReset) {
    ResetModuleRandom();
    std::vector<int> first;
    // The two extremes start at the opposite ends, so the first draw replaces them unless it lies
    // at an end itself.
    int lowest = ModuleRandomMax;
    int highest = 0;
    std::set<int> seen;
    for (int i = 0; i < 200000; ++i) {
        const int value = ModuleRandom();
        ASSERT_GE(value, 0);
        ASSERT_LE(value, ModuleRandomMax);
        lowest = std::min(lowest, value);
        highest = std::max(highest, value);
        seen.insert(value);
        if (i < 64) {
            first.push_back(value);
        }
    }
    EXPECT_EQ(lowest, 0);
    EXPECT_EQ(highest, ModuleRandomMax);
    EXPECT_GT(seen.size(), 32000u);  // nearly every value of the range turns up

    // Without this reset the generator would carry on from draw 200,001 instead of replaying the
    // 64 remembered values.
    ResetModuleRandom();
    for (const int expected : first) {
        EXPECT_EQ(ModuleRandom(), expected);
    }
}

// Looks at the differences between neighbours: 1000 values give 999 steps. A counter would show
// one or two distinct steps and a cycle of length p at most p, so more than 900 rules out both.
// Starting from a reset makes the outcome the same on every run.
TEST(ModuleRandom, IsNotAShortCycleOrAConstantStep) {
    ResetModuleRandom();
    std::vector<int> values;
    for (int i = 0; i < 1000; ++i) {
        values.push_back(ModuleRandom());
    }
    std::set<int> steps;
    for (size_t i = 1; i < values.size(); ++i) {
        steps.insert(values[i] - values[i - 1]);
    }
    EXPECT_GT(steps.size(), 900u);
    double mean = 0;
    for (const int v : values) {
        mean += v;
    }
    mean /= static_cast<double>(values.size());
    EXPECT_NEAR(mean, ModuleRandomMax / 2.0, 1500.0);
}

// The fraction is cut off, not rounded: bytes 255, 255 have the sum 130,050 and the root 360.6, a
// fifth is 72.1, and 4 + 72 gives 76.
TEST(LoudnessLevel, IsFourPlusAFifthOfTheRootOfTheSumOfSquares) {
    struct Case {
        std::vector<BYTE> bytes;
        // Kept apart from the vector's size so that a case can pass a negative length or one
        // shorter than its data.
        INT length;
        INT level;
    };
    const Case cases[] = {
        {{0, 0, 0}, 3, 4},               // silence
        {{}, 0, 4},                      // nothing to read
        {{200, 200}, -5, 4},             // a negative length reads nothing
        {{100}, 1, 24},                  // root 100
        {{130}, 1, 30},                  // root 130: 26 exactly
        {{129}, 1, 29},                  // root 129: 25.8
        {{255, 255, 255, 255}, 4, 106},  // root 510: 102
        {{255, 255, 7}, 2, 76},          // only `length` bytes count: root 360.6
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        EXPECT_EQ(LoudnessLevel(c.bytes.data(), c.length), c.level);
    }
    // A null pointer counts as silence even with a positive length.
    EXPECT_EQ(LoudnessLevel(nullptr, 10), 4);
}

TEST(LoudnessLevel, SumDoesNotWrapForLongLoudFrames) {
    // 66,052 bytes of 255 pass 2^32 in a 32-bit sum; the figure must keep growing with the root.
    for (const INT length : {66051, 66052, 200000}) {
        SCOPED_TRACE(length);
        const std::vector<BYTE> loud(static_cast<size_t>(length), 255);
        const double root = 255.0 * std::sqrt(static_cast<double>(length));
        EXPECT_EQ(LoudnessLevel(loud.data(), length), 4 + static_cast<INT>(0.2 * root));
    }
}

TEST(ClockAngle, MatchesThePlainProductForSmallClocks) {
    // At 0.0005 radians per millisecond, 3141 lies just short of a quarter turn, 12566 just short
    // of a full one, and 1000000 is 500 radians, or nearly 80 turns.
    for (const DWORD now : {0u, 1u, 1000u, 3141u, 12566u, 100000u, 1000000u}) {
        SCOPED_TRACE(now);
        const double plain = static_cast<double>(static_cast<float>(now) * 0.0005f);
        const double angle = ClockAngle(now, 0.0005f);
        EXPECT_GE(angle, 0.0);
        // The margin is there because the float nearest to two pi is slightly larger than two pi
        // itself.
        EXPECT_LT(angle, 2 * std::numbers::pi + 1e-6);
        // The same direction: the angles differ by whole turns at most.
        EXPECT_NEAR(std::cos(angle), std::cos(plain), 2e-5);
        // The sine is needed too, since the cosine alone cannot tell an angle from its negative.
        EXPECT_NEAR(std::sin(angle), std::sin(plain), 2e-5);
    }
    EXPECT_EQ(ClockAngle(1000, 0.0005f), 0.5f);
}

TEST(ClockAngle, KeepsMovingSmoothlyNearTheEndOfTheClock) {
    // Frames 40 ms apart near 2^31 ms: every frame turns by the same 0.02 radians.
    const DWORD start = 2147483648u - 200u;
    float previous = ClockAngle(start, 0.0005f);
    for (DWORD frame = 1; frame <= 12; ++frame) {
        const float angle = ClockAngle(start + frame * 40, 0.0005f);
        double step = static_cast<double>(angle) - static_cast<double>(previous);
        // The angle drops back by a whole turn when it passes one; adding the turn again leaves
        // the true step.
        if (step < 0) {
            step += 2 * std::numbers::pi;
        }
        EXPECT_NEAR(step, 0.02, 1e-5) << "frame " << frame;
        previous = angle;
    }
    // And across the wrap of the 32-bit clock itself.
    EXPECT_LT(ClockAngle(UINT_MAX, 0.0005f), 2 * std::numbers::pi);
}

TEST(ReduceByWholePeriods, TakesAwayWholePeriodsOnly) {
    EXPECT_DOUBLE_EQ(ReduceByWholePeriods(2.5, 1.0), 0.5);
    // Rounds down, not towards zero: a negative value moves up into the period, where std::fmod
    // would give -0.25.
    EXPECT_DOUBLE_EQ(ReduceByWholePeriods(-0.25, 1.0), 0.75);
    // An exact multiple gives zero, not the period itself.
    EXPECT_DOUBLE_EQ(ReduceByWholePeriods(3.0, 1.5), 0.0);
    EXPECT_DOUBLE_EQ(ReduceByWholePeriods(0.0, 1.0), 0.0);
}

TEST(HostFolder, CutsAtTheLastSlash) {
    struct Case {
        const char* path;
        bool cut;
        const char* folder;
    };
    const Case cases[] = {
        {"/usr/local/bin/player", true, "/usr/local/bin"},
        {"/player", true, ""},
        {"player", false, "player"},  // no separator: the whole name stays
        {"/a/b/", true, "/a/b"},
        {"C:\\Program Files\\player.exe", false, "C:\\Program Files\\player.exe"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Room for the uncut path and its terminating null: "player" needs seven bytes.
        std::string folder(std::string(c.path).size() + 1, '\0');
        EXPECT_EQ(CutAtLastSeparator(c.path, folder.data()), c.cut);
        EXPECT_STREQ(folder.c_str(), c.folder);
    }
}

TEST(HostFolder, MakesTheExecutablesFolderCurrent) {
    char executable[PATH_MAX] = {};
    // readlink adds no terminating null, so the last byte of the zeroed array is held back for it.
    ASSERT_GT(readlink("/proc/self/exe", executable, sizeof executable - 1), 0);
    std::string expected(executable);
    expected.resize(expected.rfind('/'));

    // Moves elsewhere first; otherwise the test could pass just because it was started in the
    // right folder.
    ASSERT_EQ(chdir("/"), 0);
    EnterHostProgramFolder();
    char now[PATH_MAX] = {};
    ASSERT_NE(getcwd(now, sizeof now), nullptr);
    EXPECT_EQ(std::string(now), expected);
}

TEST(PicturesModule, IsTheSavedHandleEvenWhenTheFileWasRenamed) {
    static const ModuleResourceEntry NoEntries[1] = {};
    const HMODULE byName = RegisterModuleResources("zq_visual.dll", nullptr, NoEntries, 0);
    const HMODULE renamed = RegisterModuleResources("visualiser_plugin.dll", nullptr, NoEntries, 0);
    ASSERT_NE(byName, nullptr);
    ASSERT_NE(renamed, nullptr);

    // Clears any handle saved earlier, so that the lookup by name is what gets tested.
    RememberPicturesModule(nullptr);
    EXPECT_EQ(PicturesModule(), byName);  // nothing saved: found by its file name
    RememberPicturesModule(renamed);
    EXPECT_EQ(PicturesModule(), renamed);
    // The final check needs both: no saved handle and no module registered under the known name.
    RememberPicturesModule(nullptr);

    UnregisterModuleResources(renamed);
    UnregisterModuleResources(byName);
    EXPECT_EQ(PicturesModule(), nullptr);
}

}  // namespace
