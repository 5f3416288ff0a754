// zqvisual in pipelines: caps, frames that follow the audio and the song's length, seeks,
// flushes, EOS, size and effect changes while playing, one element after another and two at
// once, and the errors a user sees.
#include <gtest/gtest.h>

#include <gst/app/gstappsink.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/gstreamer/element_test_support.h"

namespace {

constexpr int CurtainEffect = 4;  // fills most of the picture whatever the audio
constexpr int LineEffect = 0;     // a thin line on black
// The line lights about 5% of the picture on loud noise, the curtain over 30%.
constexpr double LineMostLit = 0.15;
constexpr int SmallWidth = 160;
constexpr int SmallHeight = 120;

// The frame rate is passed as text so that fractions such as 30000/1001 go into the caps
// unchanged.
std::string VideoCaps(const std::string& format, int width, int height, const std::string& fps) {
    return "video/x-raw,format=" + format + ",width=" + std::to_string(width) + ",height=" + std::to_string(height) +
           ",framerate=" + fps;
}

const std::string SmallVideo = VideoCaps("BGRx", SmallWidth, SmallHeight, "30/1");

// Rounds up, because a frame counts as soon as its start lies inside the audio. 33075 samples at
// 44100 Hz and 30 fps make 22.5 frame periods and so 23 frames.
uint64_t ExpectedFrames(uint64_t samples, int rate, int fpsNumerator, int fpsDenominator) {
    const auto numerator = static_cast<uint64_t>(fpsNumerator);
    const auto perFrame = static_cast<uint64_t>(rate) * static_cast<uint64_t>(fpsDenominator);
    return (samples * numerator + perFrame - 1) / perFrame;
}

// The scaling keeps a wide intermediate product and rounds down: at 30 fps frame 1 is at 33333333
// ns and frame 3 at exactly 100000000 ns. Working from the frame number each time keeps the
// rounding from adding up.
GstClockTime FrameTime(uint64_t frame, int fpsNumerator, int fpsDenominator) {
    return gst_util_uint64_scale(frame, GST_SECOND * static_cast<uint64_t>(fpsDenominator),
                                 static_cast<uint64_t>(fpsNumerator));
}

// Copies the contents out, so the result does not depend on the buffer staying alive or mapped.
std::vector<uint8_t> Bytes(const BufferPtr& buffer) {
    std::vector<uint8_t> bytes(gst_buffer_get_size(buffer.get()));
    gst_buffer_extract(buffer.get(), 0, bytes.data(), bytes.size());
    return bytes;
}

// Averages over the half-open range from first to end; an empty range gives 0 instead of a
// division by zero.
double MeanBrightness(const Frames& buffers, std::size_t first, std::size_t end, int width, int height) {
    double sum = 0.0;
    for (std::size_t i = first; i < end; ++i) {
        sum += Brightness(buffers[i], width, height);
    }
    return end > first ? sum / static_cast<double>(end - first) : 0.0;
}

// Works like MeanBrightness but on the share of lit pixels, which is what tells the thin line from
// the curtain.
double MeanLit(const Frames& buffers, std::size_t first, std::size_t end, int width, int height) {
    double sum = 0.0;
    for (std::size_t i = first; i < end; ++i) {
        sum += LitShare(buffers[i], width, height);
    }
    return end > first ? sum / static_cast<double>(end - first) : 0.0;
}

// --- Caps, frame counts and time stamps ---------------------------------------------------------

struct NegotiationCase {
    std::string name;
    AudioFormat audio;
    std::string downstream;  // the caps the harness accepts
    std::string format;      // what the element must pick
    // The size and rate the element must settle on. They are listed apart from the downstream caps
    // because those may leave them open or give only ranges.
    int width;
    int height;
    int fpsNumerator;
    int fpsDenominator;
};

class Negotiation : public ::testing::TestWithParam<NegotiationCase> {};

// Plays a whole short song through one harness, then checks the caps the element settled on, and
// after that the number, times and sizes of the frames against those caps.
TEST_P(Negotiation, TheOutputHasTheCapsAskedForAndAFrameForEveryFramePeriodOfTheSong) {
    const NegotiationCase& c = GetParam();
    const HarnessPtr owned = NewHarness(CurtainEffect, c.audio, c.downstream);
    GstHarness* harness = owned.get();
    const double seconds = 0.75;
    // The song starts at sample 0, so the end position that comes back is also the number of
    // samples pushed.
    const uint64_t samples = PushAudio(harness, c.audio, 0, seconds, Signal::Noise, 1000);
    gst_harness_push_event(harness, gst_event_new_eos());

    GstCaps* caps = gst_pad_get_current_caps(harness->sinkpad);
    ASSERT_NE(caps, nullptr);
    GstVideoInfo video;
    ASSERT_TRUE(gst_video_info_from_caps(&video, caps));
    // The pad handed out a reference of our own; the parsed video info does not need the caps any
    // more.
    gst_caps_unref(caps);
    EXPECT_STREQ(gst_video_format_to_string(GST_VIDEO_INFO_FORMAT(&video)), c.format.c_str());
    EXPECT_EQ(GST_VIDEO_INFO_WIDTH(&video), c.width);
    EXPECT_EQ(GST_VIDEO_INFO_HEIGHT(&video), c.height);
    EXPECT_EQ(GST_VIDEO_INFO_FPS_N(&video), c.fpsNumerator);
    EXPECT_EQ(GST_VIDEO_INFO_FPS_D(&video), c.fpsDenominator);

    auto frames = PullAll(harness);
    // This has to stop the test on a mismatch, since the last frame is used below and must exist.
    ASSERT_EQ(frames.size(), ExpectedFrames(samples, c.audio.rate, c.fpsNumerator, c.fpsDenominator));
    for (std::size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(GST_BUFFER_PTS(frames[i].get()), FrameTime(i, c.fpsNumerator, c.fpsDenominator)) << "frame " << i;
        // A duration is the distance to the next frame's time and not a fixed period. At 30 fps
        // that gives 33333333, 33333333 and 33333334 ns, so the frames join without gaps or
        // overlaps.
        EXPECT_EQ(GST_BUFFER_DURATION(frames[i].get()),
                  FrameTime(i + 1, c.fpsNumerator, c.fpsDenominator) - FrameTime(i, c.fpsNumerator, c.fpsDenominator));
        // A buffer may be larger than the picture but must never be too small to hold it.
        EXPECT_GE(gst_buffer_get_size(frames[i].get()), GST_VIDEO_INFO_SIZE(&video));
    }
    EXPECT_GT(LitShare(frames.back(), c.width, c.height), 0.2) << "the effect draws the whole frame";
}

// Between them these formats cover both sample types, one and two channels, and rates from 8000 to
// 48000 Hz.
const AudioFormat StereoS16{"S16LE", 2, 44100};
const AudioFormat MonoF32{"F32LE", 1, 48000};
const AudioFormat StereoF32At22k{"F32LE", 2, 22050};
const AudioFormat MonoS16At8k{"S16LE", 1, 8000};

// The first case leaves everything to the element. In the last one the default of 1280x720 at 30
// fps lies outside every range, so each value lands on its upper bound: 800, 600 and 24. The odd
// size has a width and height that are not multiples of 2 or 4.
INSTANTIATE_TEST_SUITE_P(
    SizesAndRates, Negotiation,
    ::testing::Values(
        NegotiationCase{"OpenDownstreamGets1280x720At30", StereoS16, "video/x-raw", "BGRx", 1280, 720, 30, 1},
        NegotiationCase{"Small30", StereoS16, VideoCaps("BGRx", 320, 240, "30/1"), "BGRx", 320, 240, 30, 1},
        NegotiationCase{"RgbxAt60FromMonoF32", MonoF32, VideoCaps("RGBx", 640, 360, "60/1"), "RGBx", 640, 360, 60, 1},
        NegotiationCase{"OddSizeAtNtscRate", StereoF32At22k, VideoCaps("BGRx", 333, 101, "30000/1001"), "BGRx", 333,
                        101, 30000, 1001},
        NegotiationCase{"TwentyFiveFrom8k", MonoS16At8k, VideoCaps("RGBx", 176, 144, "25/1"), "RGBx", 176, 144, 25, 1},
        NegotiationCase{"RangesFixateNearTheDefault", StereoS16,
                        "video/x-raw,format=BGRx,width=[16,800],height=[16,600],framerate=[1/1,24/1]", "BGRx", 800, 600,
                        24, 1}),
    [](const ::testing::TestParamInfo<NegotiationCase>& param) { return param.param.name; });

// --- Frames follow the audio ------------------------------------------------------------------------

class FollowsTheAudio : public ::testing::TestWithParam<int> {};

// Compares two one-second stretches from the same element, so the only thing that changes between
// them is the sound.
TEST_P(FollowsTheAudio, ALoudStretchIsBrighterThanASilentOne) {
    const AudioFormat audio = StereoS16;
    const HarnessPtr owned = NewHarness(GetParam(), audio, SmallVideo);
    GstHarness* harness = owned.get();
    uint64_t next = PushAudio(harness, audio, 0, 1.0, Signal::Silence);
    // The silent frames are taken out before any bass goes in, which keeps the two groups apart.
    auto silent = PullAll(harness);
    next = PushAudio(harness, audio, next, 1.0, Signal::Bass);
    auto loud = PullAll(harness);
    // With at least 20 frames in each group, the halves averaged below hold at least 10.
    ASSERT_GE(silent.size(), 20u);
    ASSERT_GE(loud.size(), 20u);
    // The second half of each stretch, once the effect has followed the change.
    const double quiet = MeanBrightness(silent, silent.size() / 2, silent.size(), SmallWidth, SmallHeight);
    const double lively = MeanBrightness(loud, loud.size() / 2, loud.size(), SmallWidth, SmallHeight);
    // The fixed 0.01 matters when silence draws black: with a quiet value of 0 the ratio alone
    // would let any trace of light pass.
    EXPECT_GT(lively, 1.3 * quiet + 0.01) << "silent " << quiet << ", loud " << lively;
}

INSTANTIATE_TEST_SUITE_P(Effects, FollowsTheAudio, ::testing::Values(3, 6),
                         [](const ::testing::TestParamInfo<int>& param) {
                             return "Effect" + std::to_string(param.param);
                         });

// --- Changes while playing ----------------------------------------------------------------------------

TEST(WhilePlaying, AnEffectChangeTakesTheNextFrame) {
    const AudioFormat audio = StereoS16;
    const HarnessPtr owned = NewHarness(LineEffect, audio, SmallVideo);
    GstHarness* harness = owned.get();
    uint64_t next = PushAudio(harness, audio, 0, 0.5, Signal::Noise);
    // Emptying the harness here means that everything pulled later was drawn after the property
    // changed.
    auto line = PullAll(harness);
    g_object_set(harness->element, "effect", CurtainEffect, nullptr);
    next = PushAudio(harness, audio, next, 0.5, Signal::Noise);
    auto curtain = PullAll(harness);
    ASSERT_FALSE(line.empty());
    ASSERT_FALSE(curtain.empty());
    EXPECT_LT(MeanLit(line, 0, line.size(), SmallWidth, SmallHeight), LineMostLit);
    // The very first frame has to show the curtain already; a mean over the stretch would hide a
    // change that comes a few frames late.
    EXPECT_GT(LitShare(curtain.front(), SmallWidth, SmallHeight), 0.3);
}

// The spectrum is shaped for the effect being drawn, so an effect chosen after the audio format
// is known (the blocks already made for another one) draws exactly what it draws when chosen first.
class EffectChosenLate : public ::testing::TestWithParam<int> {};

// Sets the harness up with one effect and switches to another before the first sample arrives, so
// no picture is ever drawn with the first. The harness is gone on return, which leaves the module
// free for the next call.
Frames DrawBass(int effectAtCaps, int effectDrawn) {
    const AudioFormat audio = StereoS16;
    const HarnessPtr owned = NewHarness(effectAtCaps, audio, SmallVideo);
    g_object_set(owned->element, "effect", effectDrawn, nullptr);
    PushAudio(owned.get(), audio, 0, 1.0, Signal::Bass);
    return PullAll(owned.get());
}

TEST_P(EffectChosenLate, DrawsTheSameFramesAsWhenChosenFirst) {
    // The reference run also sets the property a second time, to the same value. Both runs
    // therefore make the same calls and differ only in the effect present when the audio format
    // became known.
    const Frames first = DrawBass(GetParam(), GetParam());
    const Frames late = DrawBass(LineEffect, GetParam());
    ASSERT_EQ(late.size(), first.size());
    ASSERT_FALSE(first.empty());
    for (std::size_t i = 0; i < first.size(); ++i) {
        // Comparing inside EXPECT_TRUE keeps a failure readable; EXPECT_EQ would print the
        // contents of both frames.
        EXPECT_TRUE(Bytes(late[i]) == Bytes(first[i])) << "frame " << i;
    }
}

// Effect 0 is left out because the late run starts with it, and the two runs would then be the
// same.
INSTANTIATE_TEST_SUITE_P(Effects, EffectChosenLate, ::testing::Values(1, 3, 6),
                         [](const ::testing::TestParamInfo<int>& param) {
                             return "Effect" + std::to_string(param.param);
                         });

TEST(WhilePlaying, CyclingChangesTheEffectEveryPeriodOfRunningTime) {
    const AudioFormat audio = StereoS16;
    // An effect of -1 stands for no fixed choice and lets the element cycle.
    const HarnessPtr owned = NewHarness(-1, audio, SmallVideo);
    GstHarness* harness = owned.get();
    g_object_set(harness->element, "cycle-seconds", 1u, nullptr);
    // Effect 0 in the first second, 1, 2, 3 and then the curtain of effect 4 in the fifth.
    PushAudio(harness, audio, 0, 4.5, Signal::Noise, 4410);
    auto frames = PullAll(harness);
    // 4.5 seconds at 30 fps.
    ASSERT_EQ(frames.size(), 135u);
    // Frames 5 to 29 belong to the first second, without its opening frames.
    EXPECT_LT(MeanLit(frames, 5, 30, SmallWidth, SmallHeight), LineMostLit);
    // The fifth second starts at frame 120. The range leaves that frame out and runs to the end of
    // the song.
    EXPECT_GT(MeanLit(frames, 121, 135, SmallWidth, SmallHeight), 0.3);
}

TEST(WhilePlaying, ASizeChangeRestartsTheEffectAtTheNewSize) {
    const AudioFormat audio = StereoS16;
    const HarnessPtr owned = NewHarness(CurtainEffect, audio, SmallVideo);
    GstHarness* harness = owned.get();
    uint64_t next = PushAudio(harness, audio, 0, 0.5, Signal::Noise);
    auto before = PullAll(harness);
    const int width = 400;
    const int height = 224;
    gst_harness_set_sink_caps_str(harness, VideoCaps("BGRx", width, height, "30/1").c_str());
    // The event travels from the sink side up to the element and asks it to negotiate again, so
    // the new caps apply to the audio pushed next.
    gst_harness_push_upstream_event(harness, gst_event_new_reconfigure());
    // The position runs on across the change, so it ends up as the length of the whole song and
    // gives the total for both sizes together.
    next = PushAudio(harness, audio, next, 0.5, Signal::Noise);
    auto after = PullAll(harness);

    GstCaps* caps = gst_pad_get_current_caps(harness->sinkpad);
    GstVideoInfo video;
    ASSERT_TRUE(gst_video_info_from_caps(&video, caps));
    gst_caps_unref(caps);
    EXPECT_EQ(GST_VIDEO_INFO_WIDTH(&video), width);
    EXPECT_EQ(GST_VIDEO_INFO_HEIGHT(&video), height);
    // No frame lost or repeated across the change, and the new frames are drawn whole.
    const std::size_t total = before.size() + after.size();
    EXPECT_EQ(total, ExpectedFrames(next, audio.rate, 30, 1));
    ASSERT_FALSE(after.empty());
    // The first half made frames 0 to 14, so the first frame at the new size must be number 15, at
    // 0.5 s.
    EXPECT_EQ(GST_BUFFER_PTS(after.front().get()), FrameTime(before.size(), 30, 1));
    for (const BufferPtr& frame : after) {
        EXPECT_GE(gst_buffer_get_size(frame.get()), GST_VIDEO_INFO_SIZE(&video));
    }
    // A curtain stretched from the old size would leave the new frame's right and bottom black.
    GstMapInfo map;
    // The mapped pointer is valid only until the unmap below.
    ASSERT_TRUE(gst_buffer_map(after.back().get(), &map, GST_MAP_READ));
    int litCorner = 0;
    for (int y = height - 40; y < height; ++y) {
        for (int x = width - 40; x < width; ++x) {
            // Rows are found by the stride, which can be larger than width x 4. Within a pixel
            // only the first three bytes are colour; the fourth is filler and must not count as
            // light.
            const uint8_t* pixel = map.data + static_cast<std::size_t>(y) * GST_VIDEO_INFO_PLANE_STRIDE(&video, 0) +
                                   static_cast<std::size_t>(x) * 4;
            // Values up to 8 still count as black.
            litCorner += std::max({pixel[0], pixel[1], pixel[2]}) > 8 ? 1 : 0;
        }
    }
    gst_buffer_unmap(after.back().get(), &map);
    // The corner holds 40 x 40 = 1600 pixels, so about one in sixteen has to be lit.
    EXPECT_GT(litCorner, 100);
    EXPECT_GT(LitShare(after.back(), width, height), 0.3);
}

TEST(WhilePlaying, AFrameRateChangeGoesOnFromTheNextFramesTime) {
    const AudioFormat audio = StereoS16;
    const HarnessPtr owned = NewHarness(CurtainEffect, audio, SmallVideo);
    GstHarness* harness = owned.get();
    uint64_t next = PushAudio(harness, audio, 0, 0.5, Signal::Noise);
    auto before = PullAll(harness);
    gst_harness_set_sink_caps_str(harness, VideoCaps("BGRx", SmallWidth, SmallHeight, "60/1").c_str());
    // Only the frame rate differs from the caps before, so this renegotiation keeps the picture
    // size.
    gst_harness_push_upstream_event(harness, gst_event_new_reconfigure());
    next = PushAudio(harness, audio, next, 0.5, Signal::Noise);
    auto after = PullAll(harness);
    // Half a second gives 15 frames at 30 fps, and the next half 30 frames at 60 fps.
    ASSERT_EQ(before.size(), 15u);
    ASSERT_EQ(after.size(), 30u);
    for (std::size_t i = 0; i < after.size(); ++i) {
        // The new grid begins at the time the next old frame would have had, 0.5 s, and counts
        // from 0 there. Carrying the frame number over instead would put frame 15 at 0.25 s, back
        // inside what was already drawn.
        EXPECT_EQ(GST_BUFFER_PTS(after[i].get()), GST_SECOND / 2 + FrameTime(i, 60, 1)) << "frame " << i;
        EXPECT_EQ(GST_BUFFER_DURATION(after[i].get()), FrameTime(i + 1, 60, 1) - FrameTime(i, 60, 1));
    }
}

TEST(WhilePlaying, FramesTooLateForTheSinkAreSkipped) {
    const AudioFormat audio = StereoS16;
    const HarnessPtr owned = NewHarness(CurtainEffect, audio, SmallVideo);
    GstHarness* harness = owned.get();
    uint64_t next = PushAudio(harness, audio, 0, 0.2, Signal::Noise);
    // These are frames 0 to 5, so the next one due is frame 6, at 0.2 s.
    ASSERT_EQ(PullAll(harness).size(), 6u);
    // The sink saw the frame at 0.2 s 0.3 s late: nothing ending before 0.5 s is worth drawing.
    ASSERT_TRUE(gst_harness_push_upstream_event(harness, gst_event_new_qos(GST_QOS_TYPE_UNDERFLOW, 2.0,
                                                                           3 * GST_SECOND / 10, GST_SECOND / 5)));
    next = PushAudio(harness, audio, next, 0.6, Signal::Noise);
    auto frames = PullAll(harness);
    // The audio now reaches 0.8 s, which is 24 frames in all. Frames 6 to 13 end before 0.5 s and
    // are skipped; frame 14 ends exactly at 0.5 s and is drawn, leaving 14 to 23.
    ASSERT_EQ(frames.size(), 10u);
    EXPECT_EQ(GST_BUFFER_PTS(frames.front().get()), FrameTime(14, 30, 1));
    // Skipping must not leave the effect blank once drawing goes on.
    EXPECT_GT(LitShare(frames.back(), SmallWidth, SmallHeight), 0.3);
}

TEST(WhilePlaying, AFlushForgetsTheAudioAndRestartsAtTheNewSegment) {
    const AudioFormat audio = StereoS16;
    const HarnessPtr owned = NewHarness(CurtainEffect, audio, SmallVideo);
    GstHarness* harness = owned.get();
    PushAudio(harness, audio, 0, 0.5, Signal::Noise);
    auto before = PullAll(harness);
    ASSERT_EQ(before.size(), 15u);

    // Flush start and flush stop belong together, and TRUE in the stop also resets the running
    // time. The flush discards the old segment, so a new one has to follow before any audio.
    ASSERT_TRUE(gst_harness_push_event(harness, gst_event_new_flush_start()));
    ASSERT_TRUE(gst_harness_push_event(harness, gst_event_new_flush_stop(TRUE)));
    GstSegment segment;
    gst_segment_init(&segment, GST_FORMAT_TIME);
    // Start and stream time are both set to 10 s, so buffers stamped from 10 s on lie inside the
    // segment and keep that position in the song.
    segment.start = 10 * GST_SECOND;
    segment.time = 10 * GST_SECOND;
    ASSERT_TRUE(gst_harness_push_event(harness, gst_event_new_segment(&segment)));
    // A part-frame of audio after the new start: frames fall on the grid of the new stretch.
    const uint64_t restart = 10 * static_cast<uint64_t>(audio.rate);
    const uint64_t end = PushAudio(harness, audio, restart, 0.4, Signal::Noise, 700);
    gst_harness_push_event(harness, gst_event_new_eos());
    auto after = PullAll(harness);
    // Only the audio since the restart counts: 0.4 s gives 12 frames. Samples kept from before the
    // flush would change the number.
    ASSERT_EQ(after.size(), ExpectedFrames(end - restart, audio.rate, 30, 1));
    // The flag tells elements downstream that this frame does not continue the one before it.
    EXPECT_TRUE(GST_BUFFER_FLAG_IS_SET(after.front().get(), GST_BUFFER_FLAG_DISCONT));
    for (std::size_t i = 0; i < after.size(); ++i) {
        // Frame numbers start at 0 again, measured from the segment's start and not from the
        // beginning of the song.
        EXPECT_EQ(GST_BUFFER_PTS(after[i].get()), 10 * GST_SECOND + FrameTime(i, 30, 1)) << "frame " << i;
    }
    EXPECT_GT(LitShare(after.back(), SmallWidth, SmallHeight), 0.3);
}

TEST(WhilePlaying, EosPassesOnAfterTheLastFrameAndNothingFollows) {
    const AudioFormat audio = MonoF32;
    const HarnessPtr owned = NewHarness(CurtainEffect, audio, SmallVideo);
    GstHarness* harness = owned.get();
    const uint64_t end = PushAudio(harness, audio, 0, 0.3, Signal::Noise, 480);
    ASSERT_TRUE(gst_harness_push_event(harness, gst_event_new_eos()));
    auto frames = PullAll(harness);
    EXPECT_EQ(frames.size(), ExpectedFrames(end, audio.rate, 30, 1));
    bool sawEos = false;
    // The harness queues every event that left the element, so caps and segment events come out
    // here as well. Each one pulled is ours to release.
    while (GstEvent* event = gst_harness_try_pull_event(harness)) {
        sawEos = sawEos || GST_EVENT_TYPE(event) == GST_EVENT_EOS;
        gst_event_unref(event);
    }
    EXPECT_TRUE(sawEos);
    // The frames were all taken above, so anything found here would have been made in addition to
    // them.
    EXPECT_EQ(gst_harness_try_pull(harness), nullptr);
}

TEST(WhilePlaying, ANewSegmentWithoutAFlushStartsItsOwnFrameGrid) {
    // The next song of a gapless player: its time starts at 0 again, its running time goes on.
    const AudioFormat audio = StereoS16;
    const HarnessPtr owned = NewHarness(CurtainEffect, audio, SmallVideo);
    // No flush is sent in this test, so the element itself has to notice that the audio positions
    // start over.
    GstHarness* harness = owned.get();
    PushAudio(harness, audio, 0, 0.5, Signal::Noise);
    auto first = PullAll(harness);
    GstSegment segment;
    gst_segment_init(&segment, GST_FORMAT_TIME);
    // The base is the running time already played. Time stamps begin at 0 again, while running
    // time goes on from 0.5 s.
    segment.base = GST_SECOND / 2;
    ASSERT_TRUE(gst_harness_push_event(harness, gst_event_new_segment(&segment)));
    PushAudio(harness, audio, 0, 0.5, Signal::Noise, 1000);
    auto second = PullAll(harness);
    ASSERT_EQ(first.size(), 15u);
    ASSERT_EQ(second.size(), 15u);
    for (std::size_t i = 0; i < second.size(); ++i) {
        // The second song must not continue with frame 15; its grid is counted from its own start.
        EXPECT_EQ(GST_BUFFER_PTS(second[i].get()), FrameTime(i, 30, 1)) << "frame " << i;
    }
    EXPECT_GT(LitShare(second.back(), SmallWidth, SmallHeight), 0.3);
}

TEST(WhilePlaying, AGapIsDrawnAsSilence) {
    // A second of gap, then a second of loud audio: frames all along, the gap's the dark ones.
    const AudioFormat audio = StereoS16;
    const HarnessPtr owned = NewHarness(3, audio, SmallVideo);
    GstHarness* harness = owned.get();
    // A gap event covers the time from 0 to 1 s without any buffer, so frames for that second have
    // to be made from the event alone.
    ASSERT_TRUE(gst_harness_push_event(harness, gst_event_new_gap(0, GST_SECOND)));
    // The audio starts at sample 44100, exactly where the gap ends.
    PushAudio(harness, audio, static_cast<uint64_t>(audio.rate), 1.0, Signal::Bass);
    auto frames = PullAll(harness);
    ASSERT_EQ(frames.size(), 60u);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(GST_BUFFER_PTS(frames[i].get()), FrameTime(i, 30, 1)) << "frame " << i;
    }
    // As with real silence, only the second half of each second is measured, frames 15 to 29 and
    // 45 to 59, to give the effect time to follow.
    const double gap = MeanBrightness(frames, 15, 30, SmallWidth, SmallHeight);
    const double loud = MeanBrightness(frames, 45, 60, SmallWidth, SmallHeight);
    EXPECT_GT(loud, 1.3 * gap + 0.01) << "gap " << gap << ", loud " << loud;
}

TEST(WhilePlaying, TheHostsCurrentFolderStaysWhileEffectsStart) {
    // The effects make the executable's folder current as they start; a player's relative
    // paths (a file sink opening a file per frame) must keep working.
    const std::filesystem::path launched = std::filesystem::current_path();
    const std::filesystem::path before = std::filesystem::temp_directory_path();
    std::filesystem::current_path(before);  // not the executable's folder
    const AudioFormat audio = StereoS16;
    const HarnessPtr owned = NewHarness(1, audio, SmallVideo);
    GstHarness* harness = owned.get();
    PushAudio(harness, audio, 0, 0.2, Signal::Noise);
    // Checked once after the first effect has started and again after the change to effect 5,
    // since each start is a chance to leave the folder changed.
    EXPECT_EQ(std::filesystem::current_path(), before);
    g_object_set(harness->element, "effect", 5, nullptr);
    // A fifth of the rate is the sample at 0.2 s, where the first stretch ended.
    PushAudio(harness, audio, static_cast<uint64_t>(audio.rate) / 5, 0.2, Signal::Noise);
    EXPECT_EQ(std::filesystem::current_path(), before);
    EXPECT_EQ(PullAll(harness).size(), 12u);
    // The current folder belongs to the whole process, so it is put back for the tests that
    // follow. The checks above do not end the test, so a failed one still gets here.
    std::filesystem::current_path(launched);
}

// --- A real pipeline: seek ----------------------------------------------------------------------------

class AppPipeline {
public:
    // Parsing can report an error and still return a pipeline, so the error and the pointer are
    // looked at separately. An error is recorded as a test failure, and callers ask Usable before
    // going on.
    explicit AppPipeline(const std::string& description) {
        GError* error = nullptr;
        pipeline_ = gst_parse_launch(description.c_str(), &error);
        if (error != nullptr) {
            ADD_FAILURE() << error->message;
            g_clear_error(&error);
        }
        // The description must name its appsink "out" for this lookup. The sink and the bus both
        // come back as references of our own.
        sink_ = pipeline_ != nullptr ? gst_bin_get_by_name(GST_BIN(pipeline_), "out") : nullptr;
        bus_ = pipeline_ != nullptr ? gst_element_get_bus(pipeline_) : nullptr;
    }
    ~AppPipeline() {
        if (pipeline_ != nullptr) {
            // The pipeline has to be stopped before its last reference goes: this ends the
            // streaming threads, and GStreamer does not allow an element to be disposed of while
            // it is still running.
            gst_element_set_state(pipeline_, GST_STATE_NULL);
        }
        if (bus_ != nullptr) {
            gst_object_unref(bus_);
        }
        if (sink_ != nullptr) {
            gst_object_unref(sink_);
        }
        if (pipeline_ != nullptr) {
            gst_object_unref(pipeline_);
        }
    }
    // A copy would release the same references a second time.
    AppPipeline(const AppPipeline&) = delete;
    AppPipeline& operator=(const AppPipeline&) = delete;

    // Has to hold before Play or Pull is called, because they use the pointers without a check.
    bool Usable() const { return pipeline_ != nullptr && sink_ != nullptr; }
    // The pointer is borrowed and stays valid as long as this object.
    GstElement* Pipeline() const { return pipeline_; }
    GstBus* Bus() const { return bus_; }

    bool Play() {
        // The change may go on in the background, so its outcome is read from the wait below,
        // which gives up after 30 seconds.
        gst_element_set_state(pipeline_, GST_STATE_PLAYING);
        return gst_element_get_state(pipeline_, nullptr, nullptr, 30 * GST_SECOND) == GST_STATE_CHANGE_SUCCESS;
    }
    // The next frame, with its PTS; null at EOS or after 30 seconds.
    GstSample* Pull() { return gst_app_sink_try_pull_sample(GST_APP_SINK(sink_), 30 * GST_SECOND); }

private:
    GstElement* pipeline_ = nullptr;
    GstElement* sink_ = nullptr;
    GstBus* bus_ = nullptr;
};

// With sync=false frames come as fast as they are drawn instead of waiting for the clock. The
// limit of 4 buffers makes the endless test source wait for the test, so it cannot run far ahead.
const std::string SmallAppSink =
    "video/x-raw,format=BGRx,width=160,height=120,framerate=30/1 ! appsink name=out "
    "sync=false max-buffers=4";

TEST(Seek, AFlushingSeekGoesOnFromTheNewPositionOnTheFrameGrid) {
    AppPipeline pipeline(
        "audiotestsrc wave=pink-noise samplesperbuffer=1024 ! audio/x-raw,rate=44100,channels=2 ! "
        "zqvisual effect=4 ! " +
        SmallAppSink);
    ASSERT_TRUE(pipeline.Usable());
    // This returns once the sink has its first frame, and that frame stays queued for the first
    // Pull.
    ASSERT_TRUE(pipeline.Play());
    for (int i = 0; i < 5; ++i) {
        GstSample* sample = pipeline.Pull();
        ASSERT_NE(sample, nullptr);
        // The buffer belongs to the sample, so it may only be used before the sample is released.
        EXPECT_EQ(GST_BUFFER_PTS(gst_sample_get_buffer(sample)), FrameTime(static_cast<uint64_t>(i), 30, 1));
        gst_sample_unref(sample);
    }
    // The flush throws away what is on its way through the pipeline. The accurate flag asks for
    // exactly 5 s, which the time stamps checked below rely on.
    ASSERT_TRUE(gst_element_seek_simple(pipeline.Pipeline(), GST_FORMAT_TIME,
                                        static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                                        5 * GST_SECOND));
    // Frames queued before the seek may still come out of the sink; after them the new ones.
    GstClockTime previous = GST_CLOCK_TIME_NONE;
    int afterSeek = 0;
    // The limit of 40 leaves room for old frames yet ends the loop if the new position never shows
    // up.
    for (int i = 0; i < 40 && afterSeek < 10; ++i) {
        GstSample* sample = pipeline.Pull();
        ASSERT_NE(sample, nullptr);
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        const GstClockTime pts = GST_BUFFER_PTS(buffer);
        // 5 s is frame 150 of the song. Only a few frames have been drawn before the seek, so the
        // time alone tells old from new.
        if (pts >= 5 * GST_SECOND) {
            // Counting the new frames from 0 checks for lost and repeated ones as well as for the
            // grid.
            EXPECT_EQ(pts, 5 * GST_SECOND + FrameTime(static_cast<uint64_t>(afterSeek), 30, 1));
            if (afterSeek > 0) {
                EXPECT_GT(pts, previous);
            }
            EXPECT_GT(LitShare(buffer, 160, 120), 0.3);
            previous = pts;
            ++afterSeek;
        } else {
            // Old frames are accepted only until the first new one has come.
            EXPECT_EQ(afterSeek, 0) << "an old frame after the new ones";
        }
        gst_sample_unref(sample);
    }
    // Fails as well when the pulls ran out before ten new frames were seen.
    EXPECT_EQ(afterSeek, 10);
}

// --- The module is the process's: one element after another, two at once --------------------------------

enum class Handover { DropThenMake, MakeThenDrop, SameElementAgain };

class OneAfterAnother : public ::testing::TestWithParam<Handover> {};

// Each round plays a song from sample 0 and then hands over in the way under test, so songs 1 and
// 2 show whether the handover before them worked.
TEST_P(OneAfterAnother, EveryElementDrawsItsOwnSong) {
    const AudioFormat audio = StereoS16;
    HarnessPtr current = NewHarness(CurtainEffect, audio, SmallVideo);
    for (int song = 0; song < 3; ++song) {
        PushAudio(current.get(), audio, 0, 0.4, Signal::Noise);
        auto frames = PullAll(current.get());
        // 0.4 s at 30 fps; a count carried over from an earlier song would change it.
        ASSERT_EQ(frames.size(), 12u) << "song " << song;
        EXPECT_GT(LitShare(frames.back(), SmallWidth, SmallHeight), 0.3) << "song " << song;
        switch (GetParam()) {
        case Handover::DropThenMake:
            // The explicit reset matters: plain assignment would make the new harness while the
            // old one still ran, which is the next case.
            current.reset();
            current = NewHarness(CurtainEffect, audio, SmallVideo);
            break;
        case Handover::MakeThenDrop: {
            // The next element exists and is started before the last one is stopped; its first
            // audio comes after.
            HarnessPtr next = NewHarness(CurtainEffect, audio, SmallVideo);
            // The move destroys the old harness at this point, after the new one has been started.
            current = std::move(next);
            break;
        }
        case Handover::SameElementAgain:
            // A player that keeps its element takes it round READY between songs.
            gst_element_set_state(current->element, GST_STATE_READY);
            gst_harness_play(current.get());
            gst_harness_set_src_caps_str(current.get(), audio.Caps().c_str());
            break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Handovers, OneAfterAnother,
                         ::testing::Values(Handover::DropThenMake, Handover::MakeThenDrop, Handover::SameElementAgain),
                         [](const ::testing::TestParamInfo<Handover>& param) {
                             switch (param.param) {
                             case Handover::DropThenMake: return std::string("DropThenMake");
                             case Handover::MakeThenDrop: return std::string("MakeThenDrop");
                             case Handover::SameElementAgain: return std::string("SameElementAgain");
                             }
                             return std::string("Unknown");
                         });

// The module serves one element at a time. The second must keep its stream going with black frames
// while it waits, and take over without being restarted.
TEST(TwoAtOnce, TheSecondShowsBlackAndSaysWhyUntilTheFirstStopsThenDraws) {
    const AudioFormat audio = StereoS16;
    HarnessPtr first = NewHarness(CurtainEffect, audio, SmallVideo);
    // The name is fixed so that it can be looked for in the warning below.
    gst_object_set_name(GST_OBJECT(first->element), "first-visual");
    // The first element's audio comes before the second has any, so the first is the one that
    // holds the module. Its 9 frames stay in the harness until later.
    uint64_t firstNext = PushAudio(first.get(), audio, 0, 0.3, Signal::Noise);

    const HarnessPtr second = NewHarness(CurtainEffect, audio, SmallVideo);
    GstBus* bus = gst_bus_new();
    // The messages are read from a bus made for this test, so they cannot be mixed up with those
    // of the first element.
    gst_element_set_bus(second->element, bus);
    uint64_t secondNext = PushAudio(second.get(), audio, 0, 0.3, Signal::Noise);
    auto waiting = PullAll(second.get());
    // Waiting does not change the timing: 0.3 s still gives 9 frames.
    ASSERT_EQ(waiting.size(), 9u);
    for (const BufferPtr& frame : waiting) {
        // Exactly zero, since even a few lit pixels would mean that something of the first
        // element's picture got through.
        EXPECT_EQ(LitShare(frame, SmallWidth, SmallHeight), 0.0);
    }
    GstMessage* warning = PopMessage(bus, GST_MESSAGE_WARNING);
    ASSERT_NE(warning, nullptr);
    EXPECT_NE(MessageText(warning).find("first-visual"), std::string::npos) << MessageText(warning);
    gst_message_unref(warning);

    // The first goes on drawing as before, undisturbed.
    firstNext = PushAudio(first.get(), audio, firstNext, 0.3, Signal::Noise);
    auto drawn = PullAll(first.get());
    // The 9 frames left from before plus 9 new ones, so the second element cost the first none of
    // its own.
    ASSERT_EQ(drawn.size(), 18u);
    EXPECT_GT(LitShare(drawn.back(), SmallWidth, SmallHeight), 0.3);
    // Destroying the harness stops its element and frees the module for the one that waits.
    first.reset();

    secondNext = PushAudio(second.get(), audio, secondNext, 0.3, Signal::Noise);
    auto takenOver = PullAll(second.get());
    ASSERT_EQ(takenOver.size(), 9u);
    // The second goes on with frame 9 of its own song; the black frames count as played.
    EXPECT_EQ(GST_BUFFER_PTS(takenOver.front().get()), FrameTime(9, 30, 1));
    EXPECT_GT(LitShare(takenOver.back(), SmallWidth, SmallHeight), 0.3);
    // Having to wait is reported as a warning only and must not have raised an error.
    EXPECT_EQ(PopMessage(bus, GST_MESSAGE_ERROR), nullptr);

    // The element lives until the end of the test, so its reference to the bus is taken back here,
    // before ours is released.
    gst_element_set_bus(second->element, nullptr);
    gst_object_unref(bus);
}

// --- Errors a user can act on -----------------------------------------------------------------------------

struct ModuleFailure {
    std::string name;
    // The value given to the element's module property, which the error text has to repeat.
    std::string module;
};

class MissingModule : public ::testing::TestWithParam<ModuleFailure> {};

// Works on a bare element without a harness, because the failure has to come on the way to READY,
// before there are caps or audio.
TEST_P(MissingModule, StartingFailsWithAnErrorNamingTheFileAndTheWayOut) {
    GstElement* element = gst_element_factory_make("zqvisual", nullptr);
    ASSERT_NE(element, nullptr);
    g_object_set(element, "module", GetParam().module.c_str(), nullptr);
    GstBus* bus = gst_bus_new();
    // The bus is set before the state change, or the error posted during it would be lost.
    gst_element_set_bus(element, bus);
    EXPECT_EQ(gst_element_set_state(element, GST_STATE_READY), GST_STATE_CHANGE_FAILURE);
    GstMessage* error = PopMessage(bus, GST_MESSAGE_ERROR);
    ASSERT_NE(error, nullptr);
    const std::string text = MessageText(error);
    // The text must hold the name that was tried and the property that changes it, so that a user
    // can act on it.
    EXPECT_NE(text.find(GetParam().module), std::string::npos) << text;
    EXPECT_NE(text.find("'module' property"), std::string::npos) << text;
    gst_message_unref(error);
    // Even after a failed start the element is taken to NULL before its last reference is dropped.
    gst_element_set_state(element, GST_STATE_NULL);
    gst_element_set_bus(element, nullptr);
    gst_object_unref(bus);
    gst_object_unref(element);
}

INSTANTIATE_TEST_SUITE_P(Modules, MissingModule,
                         ::testing::Values(ModuleFailure{"NoSuchFile", "/nonexistent/libzq_visual.so"},
                                           ModuleFailure{"NotALibrary", "/etc/hostname"},
                                           ModuleFailure{"ALibraryWithoutTheExports", "libz.so.1"}),
                         [](const ::testing::TestParamInfo<ModuleFailure>& param) { return param.param.name; });

struct StartFailure {
    std::string name;
    std::string module;
    std::string says;  // what the error message must say
};

class ModuleThatCannotStart : public ::testing::TestWithParam<StartFailure> {};

// Here the module can be loaded, so the element starts and the failure shows only when the first
// frame is needed. It then has to reach the upstream side as a flow error and the bus as a
// message.
TEST_P(ModuleThatCannotStart, TheFirstAudioEndsInAnErrorSayingWhat) {
    const AudioFormat audio = StereoS16;
    GstElement* element = gst_element_factory_make("zqvisual", nullptr);
    ASSERT_NE(element, nullptr);
    // The module has to be chosen before the harness is made, since making it starts the element.
    g_object_set(element, "module", GetParam().module.c_str(), "effect", 2, nullptr);
    GstHarness* harness = gst_harness_new_with_element(element, "sink", "src");
    // The harness holds a reference of its own, so the one from the factory can go.
    gst_object_unref(element);
    const HarnessPtr owned(harness);
    GstBus* bus = gst_bus_new();
    gst_element_set_bus(harness->element, bus);
    gst_harness_set_sink_caps_str(harness, SmallVideo.c_str());
    gst_harness_set_src_caps_str(harness, audio.Caps().c_str());
    // Frame 0 is due at sample 0, so 1024 samples are enough to make the element draw, although a
    // whole frame period at 30 fps is 1470. The push takes over the buffer even when it fails.
    EXPECT_EQ(gst_harness_push(harness, MakeAudio(audio, 0, 1024, Signal::Noise)), GST_FLOW_ERROR);
    // Nothing may come out, not even a black frame, which is kept for an element that is only
    // waiting its turn.
    EXPECT_EQ(gst_harness_try_pull(harness), nullptr);
    GstMessage* error = PopMessage(bus, GST_MESSAGE_ERROR);
    ASSERT_NE(error, nullptr);
    EXPECT_NE(MessageText(error).find(GetParam().says), std::string::npos) << MessageText(error);
    gst_message_unref(error);
    gst_element_set_bus(harness->element, nullptr);
    gst_object_unref(bus);
}

// The second text has to match the test: effect 2 is set there, and 160x120 is the size in
// SmallVideo.
INSTANTIATE_TEST_SUITE_P(
    Failures, ModuleThatCannotStart,
    ::testing::Values(StartFailure{"RenderThread", FAILING_INIT_MODULE, "could not start its render thread"},
                      StartFailure{"Effect", FAILING_EFFECT_MODULE, "effect 2 could not start at 160x120"}),
    [](const ::testing::TestParamInfo<StartFailure>& param) { return param.param.name; });

TEST(MissingModule, TheDefaultIsTheModuleBuiltBesideThePlugin) {
    GstElement* element = gst_element_factory_make("zqvisual", nullptr);
    ASSERT_NE(element, nullptr);
    GstPluginFeature* factory = GST_PLUGIN_FEATURE(gst_element_get_factory(element));
    // The factory is only borrowed from the element, whereas the plugin comes with a reference
    // that must be released.
    GstPlugin* plugin = gst_plugin_feature_get_plugin(factory);
    ASSERT_NE(plugin, nullptr);
    // Makes sure that the element comes from the plugin of this build. A copy installed elsewhere
    // would have another default and make the comparison below meaningless.
    EXPECT_STREQ(gst_plugin_get_filename(plugin), ZQVISUAL_PLUGIN);
    gst_object_unref(plugin);
    gchar* module = nullptr;
    // Reading a string property gives a copy, which is freed after the comparison.
    g_object_get(element, "module", &module, nullptr);
    ASSERT_NE(module, nullptr);
    EXPECT_STREQ(module, ZQVISUAL_MODULE);
    g_free(module);
    gst_object_unref(element);
}

}  // namespace
