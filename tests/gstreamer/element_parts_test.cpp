// The element's pieces that need no pipeline: where frames fall along the audio, the mono
// history the blocks are made from, and the module's pixels into video frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "apps/gstreamer/frame_copy.h"
#include "apps/gstreamer/frame_schedule.h"
#include "apps/gstreamer/mono_history.h"

namespace {

struct ScheduleCase {
    std::string name;
    int sampleRate;
    int fpsNumerator;
    int fpsDenominator;
    uint64_t samples;
    uint64_t frames;  // frames whose time lies inside `samples`: ceil(samples x fps / rate)
};

class FrameScheduleTest : public ::testing::TestWithParam<ScheduleCase> {};

TEST_P(FrameScheduleTest, AStretchMakesEveryFrameWhoseTimeLiesInIt) {
    const ScheduleCase& c = GetParam();
    const FrameSchedule schedule(c.sampleRate, c.fpsNumerator, c.fpsDenominator);
    uint64_t made = 0;
    while (schedule.DueSample(made) < c.samples) {
        ++made;
    }
    EXPECT_EQ(made, c.frames);
    // Each frame is due at the first sample at or after its time.
    for (uint64_t frame = 1; frame < c.frames; ++frame) {
        const uint64_t due = schedule.DueSample(frame);
        const uint64_t frameNs = schedule.FrameNanoseconds(frame);
        EXPECT_GE(due * 1000000000ULL, frameNs * static_cast<uint64_t>(c.sampleRate)) << "frame " << frame;
        EXPECT_LT((due - 1) * 1000000000ULL, (frameNs + 1) * static_cast<uint64_t>(c.sampleRate)) << "frame " << frame;
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, FrameScheduleTest,
                         ::testing::Values(ScheduleCase{"OneSecondAt44100And30", 44100, 30, 1, 44100, 30},
                                           ScheduleCase{"OneSampleMore", 44100, 30, 1, 44101, 31},
                                           ScheduleCase{"OneSample", 48000, 30, 1, 1, 1},
                                           ScheduleCase{"NoSample", 48000, 30, 1, 0, 0},
                                           ScheduleCase{"Ntsc", 48000, 30000, 1001, 480480, 300},
                                           ScheduleCase{"SixtyFrom22050", 22050, 60, 1, 33075, 90},
                                           ScheduleCase{"SevenAndAHalfFps", 8000, 15, 2, 16000, 15},
                                           ScheduleCase{"AnHourAt192k", 192000, 60, 1, 192000ULL * 3600, 216000}),
                         [](const ::testing::TestParamInfo<ScheduleCase>& param) { return param.param.name; });

TEST_P(FrameScheduleTest, TheWindowEndsAtTheSampleNearestTheFrameTime) {
    const ScheduleCase& c = GetParam();
    const FrameSchedule schedule(c.sampleRate, c.fpsNumerator, c.fpsDenominator);
    for (uint64_t frame = 0; frame < std::min<uint64_t>(c.frames, 2000); ++frame) {
        const double exact = static_cast<double>(frame) * c.sampleRate * c.fpsDenominator / c.fpsNumerator;
        EXPECT_EQ(schedule.WindowEndSample(frame), static_cast<uint64_t>(std::llround(exact))) << "frame " << frame;
        EXPECT_LE(schedule.DueSample(frame) - schedule.WindowEndSample(frame), 1u) << "frame " << frame;
    }
}

TEST(FrameScheduleTest, FrameTimesAreExactOnTheFrameGrid) {
    const FrameSchedule ntsc(48000, 30000, 1001);
    EXPECT_EQ(ntsc.FrameNanoseconds(0), 0u);
    EXPECT_EQ(ntsc.FrameNanoseconds(30000), 1001ULL * 1000000000ULL);
    EXPECT_EQ(ntsc.FrameNanoseconds(1), 33366666u);
    EXPECT_FALSE(FrameSchedule(0, 30, 1).Valid());
    EXPECT_FALSE(FrameSchedule(44100, 0, 1).Valid());
}

TEST(MixToMonoTest, ChannelsAreAveragedAndScaledToOne) {
    std::vector<float> mono;
    const std::array<int16_t, 6> s16 = {32767, -32768, 16384, 16384, 0, -16384};
    MixToMono(s16.data(), 3, 2, SampleFormat::S16, &mono);
    const std::array<float, 4> f32 = {0.5f, -1.0f, 0.25f, 1.0f};
    MixToMono(f32.data(), 4, 1, SampleFormat::F32, &mono);
    const std::vector<float> expected = {-0.5f / 32768.0f, 0.5f, -0.25f, 0.5f, -1.0f, 0.25f, 1.0f};
    ASSERT_EQ(mono.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_FLOAT_EQ(mono[i], expected[i]) << "sample " << i;
    }
}

TEST(MonoHistoryTest, TheLatestSamplesComeOldestFirstWithSilenceBeforeTheStart) {
    MonoHistory history(4);
    const std::array<float, 3> first = {1, 2, 3};
    history.Append(first.data(), first.size());
    std::array<float, 4> window{};
    history.CopyLatest(window.data(), window.size());
    EXPECT_EQ(window, (std::array<float, 4>{0, 1, 2, 3}));

    // Across the ring's end, and a block longer than the ring.
    const std::array<float, 2> second = {4, 5};
    history.Append(second.data(), second.size());
    history.CopyLatest(window.data(), window.size());
    EXPECT_EQ(window, (std::array<float, 4>{2, 3, 4, 5}));
    const std::array<float, 6> third = {6, 7, 8, 9, 10, 11};
    history.Append(third.data(), third.size());
    history.CopyLatest(window.data(), window.size());
    EXPECT_EQ(window, (std::array<float, 4>{8, 9, 10, 11}));
    EXPECT_EQ(history.Count(), 11u);

    // Ending one sample before the latest.
    std::array<float, 3> earlier{};
    history.CopyLatest(earlier.data(), earlier.size(), 1);
    EXPECT_EQ(earlier, (std::array<float, 3>{8, 9, 10}));

    history.Clear();
    EXPECT_EQ(history.Count(), 0u);
    history.Append(second.data(), 1);
    history.CopyLatest(window.data(), window.size());
    EXPECT_EQ(window, (std::array<float, 4>{0, 0, 0, 4}));
}

// A 3x2 module frame with a row pitch of 16 bytes, each pixel's bytes distinct.
struct ModuleFrame {
    std::array<uint8_t, 32> bytes{};
    ModuleFrame() {
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            bytes[i] = static_cast<uint8_t>(i + 1);
        }
    }
    FrameView View() const { return {bytes.data(), 16, 3, 2}; }
};

TEST(CopyFrameTest, BgrxIsTheModulesOrderAndRgbxSwapsRedAndBlue) {
    const ModuleFrame frame;
    std::array<uint8_t, 24> bgrx{};
    CopyFrame(frame.View(), VideoLayout::Bgrx, {bgrx.data(), 12, 3, 2});
    std::array<uint8_t, 24> rgbx{};
    CopyFrame(frame.View(), VideoLayout::Rgbx, {rgbx.data(), 12, 3, 2});
    for (int row = 0; row < 2; ++row) {
        for (int byte = 0; byte < 12; ++byte) {
            const uint8_t source = frame.bytes[static_cast<std::size_t>(row * 16 + byte)];
            EXPECT_EQ(bgrx[static_cast<std::size_t>(row * 12 + byte)], source);
            const int swapped = byte % 4 == 0 ? byte + 2 : byte % 4 == 2 ? byte - 2 : byte;
            EXPECT_EQ(rgbx[static_cast<std::size_t>(row * 12 + byte)],
                      frame.bytes[static_cast<std::size_t>(row * 16 + swapped)]);
        }
    }
}

TEST(CopyFrameTest, WhatTheFrameDoesNotCoverIsBlackAndNothingIsWrittenPastThePlane) {
    const ModuleFrame frame;
    // A 4x3 plane with a stride of 20 bytes inside a larger buffer filled with 0xEE.
    std::vector<uint8_t> buffer(20 * 3 + 8, 0xEE);
    CopyFrame(frame.View(), VideoLayout::Bgrx, {buffer.data(), 20, 4, 3});
    for (int row = 0; row < 3; ++row) {
        for (int byte = 0; byte < 20; ++byte) {
            const uint8_t value = buffer[static_cast<std::size_t>(row * 20 + byte)];
            if (byte >= 16) {
                EXPECT_EQ(value, 0xEE) << "padding of row " << row;
            } else if (row < 2 && byte < 12) {
                EXPECT_EQ(value, frame.bytes[static_cast<std::size_t>(row * 16 + byte)]);
            } else {
                EXPECT_EQ(value, 0) << "row " << row << " byte " << byte;
            }
        }
    }
    EXPECT_EQ(buffer[60], 0xEE);

    // A frame larger than the plane is cut to it; no frame at all gives black.
    std::array<uint8_t, 8> small{};
    CopyFrame(frame.View(), VideoLayout::Bgrx, {small.data(), 4, 1, 2});
    EXPECT_EQ(small, (std::array<uint8_t, 8>{1, 2, 3, 4, 17, 18, 19, 20}));
    CopyFrame(FrameView{}, VideoLayout::Rgbx, {small.data(), 4, 1, 2});
    EXPECT_EQ(small, (std::array<uint8_t, 8>{}));
}

}  // namespace
