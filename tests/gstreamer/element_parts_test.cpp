// The element's pieces that need no pipeline: where frames fall along the audio, its samples
// as floats and the mono history starting again, and the module's pixels into video frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "apps/gstreamer/frame_copy.h"
#include "apps/gstreamer/frame_schedule.h"
#include "apps/gstreamer/sample_format.h"
#include "apps/zqvis/mono_history.h"

namespace {

// One stretch of audio and the frames it must yield. At 44100 Hz and 30 fps, 44100 samples hold
// frames 0 to 29; one more sample brings in frame 30, which is due at sample 44100.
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
    // A frame belongs to the stretch only if its due sample is an index inside it, so a due sample
    // equal to the length ends the count.
    while (schedule.DueSample(made) < c.samples) {
        ++made;
    }
    EXPECT_EQ(made, c.frames);
    // Each frame is due at the first sample at or after its time.
    for (uint64_t frame = 1; frame < c.frames; ++frame) {
        // Frame 0 is left out because it is due at sample 0, where due - 1 below would wrap.
        const uint64_t due = schedule.DueSample(frame);
        const uint64_t frameNs = schedule.FrameNanoseconds(frame);
        // Both sides are multiplied out to stay in integers. The longest case reaches about 691
        // million samples, and times 1000000000 that still fits in 64 bits.
        EXPECT_GE(due * 1000000000ULL, frameNs * static_cast<uint64_t>(c.sampleRate)) << "frame " << frame;
        // The sample before the due one must lie before the frame's time. The nanoseconds are
        // rounded down, so the true time can be almost one nanosecond later, hence the + 1.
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

// The window end rounds to the nearest sample where the due sample rounds up. At 48000 Hz and
// 30000/1001 fps a frame lasts 1601.6 samples: frame 2 lies at 3203.2, so its window ends at 3203
// and it is due at 3204.
TEST_P(FrameScheduleTest, TheWindowEndsAtTheSampleNearestTheFrameTime) {
    const ScheduleCase& c = GetParam();
    const FrameSchedule schedule(c.sampleRate, c.fpsNumerator, c.fpsDenominator);
    // The cap keeps the hour-long case, with its 216000 frames, short.
    for (uint64_t frame = 0; frame < std::min<uint64_t>(c.frames, 2000); ++frame) {
        const double exact = static_cast<double>(frame) * c.sampleRate * c.fpsDenominator / c.fpsNumerator;
        EXPECT_EQ(schedule.WindowEndSample(frame), static_cast<uint64_t>(std::llround(exact))) << "frame " << frame;
        // The subtraction is unsigned, so a window ending after the due sample wraps to a huge
        // number and fails too.
        EXPECT_LE(schedule.DueSample(frame) - schedule.WindowEndSample(frame), 1u) << "frame " << frame;
    }
}

TEST(FrameScheduleTest, FrameTimesAreExactOnTheFrameGrid) {
    const FrameSchedule ntsc(48000, 30000, 1001);
    EXPECT_EQ(ntsc.FrameNanoseconds(0), 0u);
    // 30000 frames of 1001/30000 s last exactly 1001 s, so no rounding may build up from frame to
    // frame. Frame 1 lies at 33366666.67 ns and is cut to whole nanoseconds.
    EXPECT_EQ(ntsc.FrameNanoseconds(30000), 1001ULL * 1000000000ULL);
    EXPECT_EQ(ntsc.FrameNanoseconds(1), 33366666u);
    EXPECT_FALSE(FrameSchedule(0, 30, 1).Valid());
    EXPECT_FALSE(FrameSchedule(44100, 0, 1).Valid());
}

TEST(AppendAsFloatTest, BothFormatsAreScaledToOneAndAppended) {
    // The value already there must stay in front, since both calls append.
    std::vector<float> out = {0.75f};
    const std::array<int16_t, 4> s16 = {32767, -32768, 16384, 0};
    AppendAsFloat(s16.data(), s16.size(), SampleFormat::S16, &out);
    const std::array<float, 3> f32 = {0.5f, -1.0f, 0.25f};
    AppendAsFloat(f32.data(), f32.size(), SampleFormat::F32, &out);
    // 16-bit samples are divided by 32768, so -32768 gives exactly -1 and 32767 stays just below
    // 1; float samples pass unchanged.
    const std::vector<float> expected = {0.75f, 32767.0f / 32768.0f, -1.0f, 0.5f, 0.0f, 0.5f, -1.0f, 0.25f};
    ASSERT_EQ(out.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_FLOAT_EQ(out[i], expected[i]) << "sample " << i;
    }
}

TEST(MonoHistoryClearTest, AfterClearFramesCountFromZeroAndTheOldSamplesAreGone) {
    MonoHistory history(4);
    const std::array<float, 6> stereo = {1, 3, 5, 7, 9, 11};
    history.Append(stereo.data(), 3, 2);
    // Each stereo pair is averaged into one mono sample: the third pair, 9 and 11, gives 10.
    EXPECT_FLOAT_EQ(history.At(2), 10.0f);
    history.Clear();
    EXPECT_EQ(history.End(), 0);
    EXPECT_FLOAT_EQ(history.At(0), 0.0f);
    history.Append(stereo.data(), 1, 2);
    EXPECT_EQ(history.End(), 1);
    EXPECT_FLOAT_EQ(history.At(0), 2.0f);
    // A position not yet appended reads as silence, and not as the 6 that stood there before
    // Clear.
    EXPECT_FLOAT_EQ(history.At(1), 0.0f);
}

// A 3x2 module frame with a row pitch of 16 bytes, each pixel's bytes distinct.
struct ModuleFrame {
    std::array<uint8_t, 32> bytes{};
    ModuleFrame() {
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            // Values run from 1 to 32, so a copied byte can be mistaken neither for black nor for
            // the 0xEE filler used below. Bytes 12 to 15 of each row are padding that must not be
            // copied.
            bytes[i] = static_cast<uint8_t>(i + 1);
        }
    }
    // The view points into this object, which has to outlive it.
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
            // Bytes 0 and 2 of each pixel change places while 1 and 3 stay: output byte 4 comes
            // from source byte 6, and byte 6 from byte 4.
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
            // Each row has 16 visible bytes and 4 of padding. The frame fills the first 12 bytes
            // of rows 0 and 1; the fourth pixel of those rows and the whole of row 2 must be
            // black.
            if (byte >= 16) {
                EXPECT_EQ(value, 0xEE) << "padding of row " << row;
            } else if (row < 2 && byte < 12) {
                EXPECT_EQ(value, frame.bytes[static_cast<std::size_t>(row * 16 + byte)]);
            } else {
                EXPECT_EQ(value, 0) << "row " << row << " byte " << byte;
            }
        }
    }
    // The plane takes 3 x 20 bytes, so this is the first byte behind it.
    EXPECT_EQ(buffer[60], 0xEE);

    // A frame larger than the plane is cut to it; no frame at all gives black.
    std::array<uint8_t, 8> small{};
    CopyFrame(frame.View(), VideoLayout::Bgrx, {small.data(), 4, 1, 2});
    // Only the first pixel of each row fits. The second row starts at source byte 16, whose value
    // is 17.
    EXPECT_EQ(small, (std::array<uint8_t, 8>{1, 2, 3, 4, 17, 18, 19, 20}));
    // The buffer still holds the pixels of the copy before, so zeros show that black is written
    // and not merely left over.
    CopyFrame(FrameView{}, VideoLayout::Rgbx, {small.data(), 4, 1, 2});
    EXPECT_EQ(small, (std::array<uint8_t, 8>{}));
}

}  // namespace
