// zqvis_reactivity [options] SONG...: how far each effect follows the music's loudness.
//
// Of every song it takes an excerpt and plays it three times, at -40, -26 and -12 dBFS RMS, with
// silence between and after, through the player's blocks and the built module (virtual clock,
// as `zqvis render` does). For each effect it prints, per passage:
// - the figure the effect follows: the loudness level (kinds 1, 2, 3, 6; for kind 2 the range
//   position q, for kind 6 the follower), with the share of frames past each threshold, or the
//   curve's height (kinds 0, 4, 5) with its spread across the curve and the share of its points
//   outside the camera's view;
// - simple statistics of the pictures: mean red, green and blue, the lit share, the change from
//   the previous frame and the vertical spread of what is lit; then for each the standardised
//   difference (Cohen's d) between the quiet and the loud passage, and how many frames of the
//   music repeat an earlier frame bit for bit. The colour cycles of the effects run with time,
//   not loudness, so a single channel's mean can also move with the time a passage is played;
//   "light" (the mean of the three) is the steadier measure, and the largest difference is taken
//   over light, lit share, change and spread only.
// Options: --seconds S (each passage, default 10), --start F (where the excerpt starts, as a
// fraction of the song, default 0.35), --size WxH (default 320x240), --fps N (default 30),
// --kinds LIST (default 0123456), --frames-dir DIR (the middle frame of every passage as PNG),
// --blocks-only (the figures without drawing), --module PATH.
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

#include "apps/common/png_image.h"
#include "apps/zqvis/audio_blocks.h"
#include "apps/zqvis/audio_clip.h"
#include "apps/zqvis/frame_gate.h"
#include "apps/zqvis/module_library.h"
#include "apps/zqvis/streamed_mono.h"
#include "apps/zqvis/song_stream.h"
#include "apps/zqvis/visual_session.h"
#include "effects/clock_angle.h"
#include "effects/effect_kind.h"
#include "effects/geometry.h"
#include "effects/loudness.h"
#include "platform/win32/host_window.h"

namespace {

// PrintKind takes record 0 as the quiet passage and record 2 as the loud one, and MakeExcerpt
// counts clipping on the last entry, so the levels have to run from quiet to loud.
constexpr std::array<double, 3> PassageDecibels = {-40.0, -26.0, -12.0};
// The two gaps between passages last this long and belong to no passage. After the loud passage
// twice as much is appended, so the fourth passage holds 4 s.
constexpr double SilenceSeconds = 2.0;
constexpr int PassageCount = 4;  // the three levels, then the silence after the loud one
const char* const PassageNames[PassageCount] = {"-40 dBFS", "-26 dBFS", "-12 dBFS", "silence after"};

struct Options {
    double seconds = 10.0;
    double start = 0.35;
    int width = 320;
    int height = 240;
    int fps = 30;
    std::string kinds = "0123456";
    std::string framesDir;
    std::string modulePath;
    bool blocksOnly = false;
    std::vector<std::string> songs;
};

// ---- the excerpt ------------------------------------------------------------------------------

struct Excerpt {
    AudioClip clip;  // mono
    // Frames [begin, end) of each passage, silence after included.
    std::array<std::size_t, PassageCount> begin{};
    std::array<std::size_t, PassageCount> end{};
    double clippedShare = 0.0;  // samples of the loud passage held at full scale
};

// The excerpt is taken from the song as it streams past; only the excerpt is kept.
bool MakeExcerpt(SongStream& song, const Options& options, Excerpt* excerpt, std::string* error) {
    const std::size_t rate = static_cast<std::size_t>(song.SampleRate());
    const auto length = static_cast<std::size_t>(options.seconds * static_cast<double>(rate));
    std::size_t frames = 0;
    // The start is given as a fraction of the song, so the whole length has to be known before the
    // excerpt can be placed.
    if (!song.Measure(SIZE_MAX, &frames, error)) {
        return false;
    }
    // A length of 0 arises when the seconds asked for come to less than one sample. Past this
    // check `taken` is at least 1, which the divisions by it below rely on.
    if (frames == 0 || length == 0) {
        *error = song.Path() + " has no sound to take an excerpt from";
        return false;
    }
    std::size_t from = static_cast<std::size_t>(options.start * static_cast<double>(frames));
    // The start is pulled back so that a full excerpt fits. With 500000 frames and a length of
    // 441000, a start of 0.35 gives 175000, which becomes 59000. A song no longer than the excerpt
    // is used whole, from frame 0.
    from = frames > length ? std::min(from, frames - length) : 0;
    const std::size_t taken = std::min(length, frames - from);
    StreamedMono mono(song, taken);
    // Everything up to the end of the excerpt is read before the first sample is fetched, so the
    // loop below looks back as far as `taken` samples; that is why the reader is made with this
    // number.
    if (!mono.ReadUpTo(static_cast<std::ptrdiff_t>(from + taken))) {
        *error = song.Fault();
        return false;
    }
    std::vector<float> music(taken);
    double power = 0.0;
    for (std::size_t i = 0; i < taken; ++i) {
        music[i] = mono.At(static_cast<std::ptrdiff_t>(from + i));
        power += static_cast<double>(music[i]) * static_cast<double>(music[i]);
    }
    const double rms = std::sqrt(power / static_cast<double>(taken));
    // Silence would make the gain below a division by zero. Written as a negation, the test also
    // catches an RMS that is not a number.
    if (!(rms > 0.0)) {
        *error = song.Path() + " has no sound to take an excerpt from";
        return false;
    }
    const auto silence = static_cast<std::size_t>(SilenceSeconds * static_cast<double>(rate));
    AudioClip& clip = excerpt->clip;
    clip = {};
    clip.sampleRate = song.SampleRate();
    clip.channels = 1;
    std::size_t clipped = 0;
    for (std::size_t p = 0; p < PassageDecibels.size(); ++p) {
        // The decibels become an amplitude, and dividing by the excerpt's own RMS brings every
        // song to the same level. An RMS of 0.1 gives a gain of 0.1 at -40 dB and about 2.51 at
        // -12 dB.
        const double gain = std::pow(10.0, PassageDecibels[p] / 20.0) / rms;
        excerpt->begin[p] = clip.samples.size();
        for (const float sample : music) {
            const double scaled = static_cast<double>(sample) * gain;
            // The test looks at the value before the clamp, and in the last passage only. Where
            // samples are clamped, the passage's real RMS ends up somewhat below the nominal
            // level.
            clipped += p + 1 == PassageDecibels.size() && std::abs(scaled) > 1.0 ? 1 : 0;
            clip.samples.push_back(static_cast<float>(std::clamp(scaled, -1.0, 1.0)));
        }
        excerpt->end[p] = clip.samples.size();
        clip.samples.insert(clip.samples.end(), p + 1 == PassageDecibels.size() ? 2 * silence : silence, 0.0f);
    }
    // The silence passage starts right where the loud one ends, so it also holds the effect's
    // dying away.
    excerpt->begin[3] = excerpt->end[2];
    excerpt->end[3] = clip.samples.size();
    excerpt->clippedShare = static_cast<double>(clipped) / static_cast<double>(taken);
    return true;
}

// Gives -1 for a frame in the gaps between passages or past the end of the clip. The ranges are
// half open, so the frame where the loud passage ends already counts as silence.
int PassageOf(const Excerpt& excerpt, std::size_t frame) {
    for (int p = 0; p < PassageCount; ++p) {
        if (frame >= excerpt.begin[static_cast<std::size_t>(p)] && frame < excerpt.end[static_cast<std::size_t>(p)]) {
            return p;
        }
    }
    return -1;
}

// ---- what each effect makes of the block ------------------------------------------------------

// The range position of kind 2: where the level lies between its recent lowest and highest.
class RangePosition {
public:
    // A new extreme is taken over at once, while on every fifth call the low mark otherwise rises
    // by one and the high mark falls by one, so old extremes fade. With marks 20 and 80 a level of
    // 50 gives 30 / 60 * 6 = 3. Equal marks give 0 instead of a division by zero. The result
    // depends on all earlier calls, so it must be called once per frame, in order.
    double Next(int level) {
        const bool fifth = counter_ == 4;
        counter_ = (counter_ + 1) % 5;
        low_ = low_ > level ? level : low_ + (fifth ? 1 : 0);
        high_ = high_ < level ? level : high_ - (fifth ? 1 : 0);
        return high_ == low_ ? 0.0 : static_cast<double>(level - low_) / static_cast<double>(high_ - low_) * 6.0;
    }

private:
    // The marks start the wrong way round, so the first level between them sets both and the first
    // result is 0.
    int low_ = 255;
    int high_ = 0;
    int counter_ = 0;
};

// The swell of kind 6: jumps up with a loud frame, sinks by a twentieth of the target a frame.
class SwellFollower {
public:
    // The sinking step is a share of the target, not of the follower. After a level of 120 the
    // follower is 1.0; at a level of 60 the target is 0.5 and the step 0.025, so it needs about 20
    // frames to come down. At a level of 0 the step is 0 too, and the follower keeps its value.
    double Next(int level) {
        const double target = level / 120.0;
        follower_ = follower_ > target ? follower_ - 0.05 * target : target;
        return follower_;
    }

private:
    double follower_ = 0.0;
};

// What MeasureCurve needs to place a curve kind's points: the view, and the scale from a spectrum
// byte to world units. For kind 0 a byte of 255 stands 10 units high, for kind 4 just under 8 and
// for kind 5 just under 4.
struct CurveCamera {
    D3DVECTOR eye;
    D3DVECTOR target;
    float heightPerByte;
    float lift;  // the layer counted stands this much above the curve
};

// The curve kinds' points and cameras; the layer counted is the one drawn most opaque.
D3DMATRIX CurveWorld(int kind, DWORD now) {
    // The curve turns with the clock, so which points leave the view depends on the time as well
    // as on the music. Kind 0 turns about the vertical axis alone, kind 4 uses one angle for both
    // yaw and pitch, and kind 5 keeps a fixed pitch.
    D3DMATRIX world;
    if (kind == 0) {
        RotationYMatrix(&world, ClockAngle(now, 0.0005f));
    } else if (kind == 4) {
        YawPitchRollMatrix(&world, ClockAngle(now, 0.0005f), ClockAngle(now, 0.0005f), 0.0f);
    } else {
        YawPitchRollMatrix(&world, ClockAngle(now, 0.00066666666f), -0.6f, 0.0f);
    }
    return world;
}

// Kinds 0 and 4 are picked out and whatever else comes in gets kind 5's camera, so call it for
// curve kinds only.
CurveCamera CameraOf(int kind) {
    if (kind == 0) {
        return {{0.0f, 4.0f, -4.0f}, {0.0f, -1.0f, 0.0f}, 1.0f / 25.5f, 0.0f};
    }
    if (kind == 4) {
        return {{0.0f, 4.0f, -4.0f}, {0.0f, 0.5f, 0.0f}, 0.03125f, 0.015f};
    }
    return {{0.1f, 3.5f, -4.0f}, {0.1f, -0.5f, 0.0f}, 0.015625f, 1.0f};
}

struct CurveFigures {
    double meanHeight = 0.0;  // above the floor of the curve (byte 0)
    double spread = 0.0;      // standard deviation of the heights along the curve
    double outside = 0.0;     // share of the points outside the view
};

// Rebuilds the points of the curve from the block, projects them with the kind's matrices and
// counts those outside the view. It reads as far as byte 263, so the block must hold at least 264
// bytes. `now` has to be the time the frame is drawn at, or the curve measured is turned
// differently from the one in the picture.
CurveFigures MeasureCurve(int kind, const uint8_t* block, DWORD now) {
    const CurveCamera camera = CameraOf(kind);
    const D3DMATRIX world = CurveWorld(kind, now);
    D3DMATRIX view;
    D3DMATRIX projection;
    const D3DVECTOR up = {0.0f, 1.0f, 0.0f};
    LookAtMatrixLH(&view, &camera.eye, &camera.target, &up);
    // A field of view of 45 degrees with a square aspect, near plane 1 and far plane 200. The
    // aspect does not follow --size, so the share outside the view is the same for every picture
    // size.
    PerspectiveFovMatrixLH(&projection, 0.7853982f, 1.0f, 1.0f, 200.0f);
    D3DMATRIX all;
    MultiplyMatrices(&all, &world, &view);
    // Points are row vectors, so the order is world, view, projection. The result is also an
    // operand here, which MultiplyMatrices has to allow.
    MultiplyMatrices(&all, &all, &projection);
    const int points = kind == 0 ? 264 : 50;
    double sum = 0.0;
    double squares = 0.0;
    int outside = 0;
    for (int i = 0; i < points; ++i) {
        // Kind 0 uses one byte per point; the others spread 50 points over the block and cut the
        // index down, so point 49 reads byte 258 (49 * 5.28 = 258.72).
        const int byte = kind == 0 ? block[i] : block[static_cast<int>(static_cast<float>(i) * 5.28f)];
        // Both curves are centred roughly on x = 0: kind 0 runs from -2 to about 1.98, the others
        // from -1.6 to 1.83.
        const float x = kind == 0 ? static_cast<float>(i) / 66.0f - 2.0f : static_cast<float>(i) * 0.07f - 1.6f;
        const float height = static_cast<float>(byte) * camera.heightPerByte;
        // The floor offset and the lift matter for the projection only; the sums below take the
        // bare height, so the mean is 0 for an empty block.
        const float y = height - 2.0f + camera.lift;
        sum += static_cast<double>(height);
        squares += static_cast<double>(height) * static_cast<double>(height);
        // All points lie in the plane z = 0, so the third row of the matrix drops out.
        const float cx = x * all._11 + y * all._21 + all._41;
        const float cy = x * all._12 + y * all._22 + all._42;
        const float cz = x * all._13 + y * all._23 + all._43;
        const float cw = x * all._14 + y * all._24 + all._44;
        // This is the Direct3D clip volume: x and y within -w to w, z within 0 to w. A point
        // behind the eye has a negative w and so fails the first test as well.
        outside += (std::abs(cx) > cw || std::abs(cy) > cw || cz < 0.0f || cz > cw) ? 1 : 0;
    }
    CurveFigures figures;
    figures.meanHeight = sum / points;
    // For a flat curve, rounding can leave the variance slightly below zero, and the square root
    // would then not be a number.
    figures.spread = std::sqrt(std::max(0.0, squares / points - figures.meanHeight * figures.meanHeight));
    figures.outside = static_cast<double>(outside) / points;
    return figures;
}

// ---- what is seen -----------------------------------------------------------------------------

constexpr int StatisticCount = 7;
// The order is shared with the list Measure fills in and with PrintKind, which treats entries 1 to
// 3 as the single colours.
const char* const StatisticNames[StatisticCount] = {"light", "red", "green", "blue", "lit", "change", "v-spread"};

struct PictureStatistics {
    // Without drawing these stay at zero and are still added to the records; PrintKind then stops
    // before the picture table.
    std::array<double, StatisticCount> values{};
};

// `previous` carries the last picture from call to call as three bytes per pixel, red first, and
// is overwritten with the current one on the way. Start each run with an empty vector and pass
// every frame through here, or the change is measured against the wrong picture.
PictureStatistics Measure(const FrameView& frame, std::vector<uint8_t>* previous) {
    PictureStatistics stats;
    const auto count = static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height);
    // This has to be asked before the resize. For a first picture, or one of another size, there
    // is nothing to compare with and the change stays 0.
    const bool havePrevious = previous->size() == count * 3;
    previous->resize(count * 3);
    double red = 0.0;
    double green = 0.0;
    double blue = 0.0;
    double change = 0.0;
    double litRows = 0.0;
    double litRowSquares = 0.0;
    std::size_t lit = 0;
    for (int y = 0; y < frame.height; ++y) {
        // Rows are found by the pitch in bytes, which may be larger than four times the width.
        const auto* row = static_cast<const uint8_t*>(frame.pixels) + static_cast<std::ptrdiff_t>(y) * frame.pitch;
        for (int x = 0; x < frame.width; ++x) {
            // The pixel bytes lie in memory as blue, green, red; the fourth is not used here.
            const uint8_t b = row[x * 4];
            const uint8_t g = row[x * 4 + 1];
            const uint8_t r = row[x * 4 + 2];
            red += r;
            green += g;
            blue += b;
            uint8_t* before = previous->data() + (static_cast<std::size_t>(y) * frame.width + x) * 3;
            if (havePrevious) {
                change += std::abs(r - before[0]) + std::abs(g - before[1]) + std::abs(b - before[2]);
            }
            before[0] = r;
            before[1] = g;
            before[2] = b;
            // A pixel is lit by its brightest channel, so a pure dark blue counts as much as a
            // grey of the same value.
            if (std::max({r, g, b}) >= 48) {
                ++lit;
                // Height as a share of the picture, 1 at the top row and near 0 at the bottom,
                // which makes the spread independent of the picture size.
                const double row01 = 1.0 - static_cast<double>(y) / frame.height;
                litRows += row01;
                litRowSquares += row01 * row01;
            }
        }
    }
    const double n = static_cast<double>(count);
    // Colours and change are on the 0 to 255 scale, the lit share runs from 0 to 1. The change is
    // averaged over the three channels: if only red moves, by 30 in every pixel, it is 10.
    stats.values = {(red + green + blue) / (3.0 * n),
                    red / n,
                    green / n,
                    blue / n,
                    static_cast<double>(lit) / n,
                    change / (3.0 * n),
                    0.0};
    // With nothing lit there is no mean row, and the spread stays 0. A fully lit picture gives
    // about 0.29, the deviation of an even spread over 0 to 1.
    if (lit > 0) {
        const double mean = litRows / static_cast<double>(lit);
        stats.values[6] = std::sqrt(std::max(0.0, litRowSquares / static_cast<double>(lit) - mean * mean));
    }
    return stats;
}

// Xors in each byte and then multiplies, in the manner of FNV-1a, so the order of the bytes
// counts. All four bytes of a pixel go in but not the padding at the end of a row, whose contents
// would otherwise make equal pictures look different.
uint64_t FrameHash(const FrameView& frame) {
    uint64_t hash = 1469598103934665603ull;
    for (int y = 0; y < frame.height; ++y) {
        const auto* row = static_cast<const uint8_t*>(frame.pixels) + static_cast<std::ptrdiff_t>(y) * frame.pitch;
        for (int i = 0; i < frame.width * 4; ++i) {
            hash = (hash ^ row[i]) * 1099511628211ull;
        }
    }
    return hash;
}

// ---- one effect over the excerpt --------------------------------------------------------------

struct Series {
    // Kept in full and in frame order, since the percentiles need each value and not just running
    // sums.
    std::vector<double> values;
    void Add(double v) { values.push_back(v); }
    double Mean() const {
        double s = 0.0;
        for (const double v : values) {
            s += v;
        }
        return values.empty() ? 0.0 : s / static_cast<double>(values.size());
    }
    // The sample deviation, dividing by n - 1; fewer than two values give 0.
    double Deviation() const {
        const double m = Mean();
        double s = 0.0;
        for (const double v : values) {
            s += (v - m) * (v - m);
        }
        return values.size() < 2 ? 0.0 : std::sqrt(s / static_cast<double>(values.size() - 1));
    }
    // Sorts a copy and cuts the rank down without interpolating: of 300 values, 0.9 picks index
    // 269 (0.9 * 299 = 269.1). `p` must lie between 0 and 1.
    double Percentile(double p) const {
        if (values.empty()) {
            return 0.0;
        }
        std::vector<double> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        return sorted[static_cast<std::size_t>(p * static_cast<double>(sorted.size() - 1))];
    }
    double ShareAbove(double threshold) const {
        // A value equal to the threshold counts as past it, as it does for the crossings in
        // RunKind.
        return values.empty() ? 0.0
                              : static_cast<double>(std::count_if(values.begin(), values.end(),
                                                                  [&](double v) { return v >= threshold; })) /
                                    static_cast<double>(values.size());
    }
};

// RunKind only ever adds to a record, so each kind of each song needs a fresh set.
struct PassageRecord {
    Series figure;   // level, q, follower or mean height
    Series spread;   // curve kinds: height spread
    Series outside;  // curve kinds: share outside the view
    Series gain;
    std::array<Series, StatisticCount> stats;
    // Crossings of the lower threshold, upwards and downwards.
    int up = 0;
    int down = 0;
};

struct KindRules {
    const char* figure;
    double lower;
    double upper;
};

KindRules RulesOf(int kind) {
    switch (kind) {
    case 1: return {"level", 30, 60};
    case 2: return {"q", 2.5, 5};
    case 3: return {"level", 50, 100};
    case 6: return {"follower", 0.5, 1.0};
    // The curve kinds have no thresholds; the zeros are not used, because RunKind and PrintKind
    // ask IsCurveKind first.
    default: return {"height", 0, 0};
    }
}

bool IsCurveKind(int kind) { return kind == 0 || kind == 4 || kind == 5; }

// Plays the whole clip through one effect, frame by frame from the start, and sorts each frame's
// figures into its passage. The block, the follower states and the virtual clock all carry over
// from one frame to the next, so frames cannot be skipped or reordered, not even those in the
// gaps. On failure it returns false with the reason in `error`.
bool RunKind(ModuleLibrary& module, const Excerpt& excerpt, int kind, const Options& options,
             const std::string& songName, std::array<PassageRecord, PassageCount>* records, long* repeats,
             std::string* error) {
    const AudioClip& clip = excerpt.clip;
    // With 10 s passages the clip lasts 30 s of music and 8 s of silence, which is 1140 frames at
    // 30 a second.
    const long frames = static_cast<long>(clip.Frames() * static_cast<std::size_t>(options.fps) /
                                          static_cast<std::size_t>(clip.sampleRate));
    AudioBlocks blocks(clip.sampleRate, kind);
    RangePosition range;
    SwellFollower swell;
    const KindRules rules = RulesOf(kind);
    std::array<double, PassageCount> lastFigure{};
    // Each passage remembers its own last figure, so the step from one passage into the next is
    // not counted as a crossing.
    std::array<bool, PassageCount> haveLast{};
    std::array<long, PassageCount> middle{};
    for (int p = 0; p < PassageCount; ++p) {
        const std::size_t centre =
            (excerpt.begin[static_cast<std::size_t>(p)] + excerpt.end[static_cast<std::size_t>(p)]) / 2;
        // For the first 10 s passage at 44100 Hz the centre is sample 220500, which is frame 150
        // at 30 a second.
        middle[static_cast<std::size_t>(p)] = static_cast<long>(centre * static_cast<std::size_t>(options.fps) /
                                                                static_cast<std::size_t>(clip.sampleRate));
    }

    // The window is handed a pointer to this gate, so the gate must outlive the window and the
    // session.
    FrameGate gate;
    HWND window = nullptr;
    VisualSession* session = nullptr;
    std::unique_ptr<VisualSession> owned;
    if (!options.blocksOnly) {
        window = CreateHostWindow(options.width, options.height, &FrameGate::Sink, &gate);
        if (window == nullptr) {
            *error = "cannot create a window";
            return false;
        }
        // The clock is switched over and set to 0 before the session exists, so the effect starts
        // at the same time as frame 0 of the loop.
        UseVirtualClock(1);
        SetVirtualTime(0);
        owned = std::make_unique<VisualSession>(module, window);
        session = owned.get();
        gate.Open();
        FrameView first;
        if (!session->Begin(error) || !session->StartEffect(kind, BlockBytes, error)) {
            return false;
        }
        gate.Hold();
        // The starting frame is waited for and dropped, so the first wait inside the loop is for
        // the picture of the first block fed.
        if (!gate.WaitForFrame(std::chrono::seconds(10), &first)) {
            *error = "no first frame";
            return false;
        }
    }
    std::vector<uint8_t> previous;
    std::unordered_map<uint64_t, long> seen;
    bool ok = true;
    for (long index = 0; ok && index < frames; ++index) {
        // Position and time are each worked out from the index, so rounding does not add up: at 30
        // frames a second the times are 33, 67 and 100 ms.
        const auto position =
            static_cast<std::ptrdiff_t>(std::llround(static_cast<double>(index) * clip.sampleRate / options.fps));
        const auto now = static_cast<DWORD>(std::llround(static_cast<double>(index) * 1000.0 / options.fps));
        blocks.MakeEndingAt(position, [&](std::ptrdiff_t at) {
            // The first blocks reach back before the clip; samples outside it read as silence.
            return at >= 0 && at < static_cast<std::ptrdiff_t>(clip.samples.size())
                       ? clip.samples[static_cast<std::size_t>(at)]
                       : 0.0f;
        });
        const uint8_t* block = blocks.Spectrum();
        const int level = LoudnessLevel(block, static_cast<INT>(BlockBytes));
        double figure = level;
        // The followers move on in every frame, before the gaps are sorted out below, because
        // their value in a passage depends on the silence before it.
        if (kind == 2) {
            figure = range.Next(level);
        } else if (kind == 6) {
            figure = swell.Next(level);
        }
        CurveFigures curve;
        if (IsCurveKind(kind)) {
            curve = MeasureCurve(kind, block, now);
            figure = curve.meanHeight;
        }
        // The block ends just before `position`, so the last sample heard decides the passage. A
        // frame that falls exactly on the start of a passage has heard none of it yet and does not
        // count.
        const int passage = PassageOf(excerpt, static_cast<std::size_t>(position > 0 ? position - 1 : 0));
        PictureStatistics stats;
        if (session != nullptr) {
            // Time first, then the data, then the release: the frame let through must see both.
            // Each release is matched by one wait, which keeps picture and block in step.
            SetVirtualTime(now);
            session->Feed(block, blocks.Waveform());
            gate.Release();
            FrameView frame;
            if (!gate.WaitForFrame(std::chrono::seconds(10), &frame)) {
                *error = "a frame did not come";
                ok = false;
                break;
            }
            stats = Measure(frame, &previous);
            const uint64_t hash = FrameHash(frame);
            // Only frames of the three music passages count as repeats, but they are compared with
            // all earlier frames, those in the gaps included.
            if (passage >= 0 && passage < 3 && seen.count(hash) != 0) {
                if (*repeats == 0) {
                    std::printf("    frame %ld is frame %ld again\n", index, seen[hash]);
                }
                ++*repeats;
            }
            // An entry already there is left alone, so the index reported is that of the earliest
            // frame with this picture.
            seen.emplace(hash, index);
            if (passage >= 0 && !options.framesDir.empty() && index == middle[static_cast<std::size_t>(passage)]) {
                const std::string name = options.framesDir + "/" + songName + "_effect" + std::to_string(kind) +
                                         "_passage" + std::to_string(passage) + ".png";
                ok = WritePng(name, RgbaFromArgbFrame(frame.pixels, frame.pitch, frame.width, frame.height, false),
                              error);
            }
        }
        if (passage < 0) {
            continue;
        }
        PassageRecord& record = (*records)[static_cast<std::size_t>(passage)];
        record.figure.Add(figure);
        record.gain.Add(blocks.GainDecibels());
        if (IsCurveKind(kind)) {
            record.spread.Add(curve.spread);
            record.outside.Add(curve.outside);
        } else if (haveLast[static_cast<std::size_t>(passage)]) {
            const double before = lastFigure[static_cast<std::size_t>(passage)];
            // Up means from below the threshold to it or beyond. For kind 1, going from 28 to 30
            // is a crossing up and from 30 to 29 one down.
            record.up += before < rules.lower && figure >= rules.lower ? 1 : 0;
            record.down += before >= rules.lower && figure < rules.lower ? 1 : 0;
        }
        lastFigure[static_cast<std::size_t>(passage)] = figure;
        haveLast[static_cast<std::size_t>(passage)] = true;
        for (int s = 0; s < StatisticCount; ++s) {
            record.stats[static_cast<std::size_t>(s)].Add(stats.values[static_cast<std::size_t>(s)]);
        }
    }
    // A failure inside the loop comes through here too. The gate is opened before the session is
    // ended, the session goes before the window it was made on, and the virtual clock is switched
    // off last.
    if (session != nullptr) {
        gate.Open();
        session->End();
        owned.reset();
        DestroyHostWindow(window);
        UseVirtualClock(0);
    }
    return ok;
}

void PrintKind(int kind, const std::array<PassageRecord, PassageCount>& records, long repeats, bool drawn) {
    const KindRules rules = RulesOf(kind);
    std::printf("  effect %d\n", kind);
    for (int p = 0; p < PassageCount; ++p) {
        const PassageRecord& r = records[static_cast<std::size_t>(p)];
        std::printf("    %-13s %s p10/p50/p90 %7.2f %7.2f %7.2f", PassageNames[p], rules.figure,
                    r.figure.Percentile(0.1), r.figure.Percentile(0.5), r.figure.Percentile(0.9));
        if (IsCurveKind(kind)) {
            std::printf("  spread %5.2f  outside view %5.1f%%", r.spread.Mean(), 100.0 * r.outside.Mean());
        } else {
            std::printf("  past %g: %5.1f%%  past %g: %5.1f%%  crossings of %g up/down %d/%d", rules.lower,
                        100.0 * r.figure.ShareAbove(rules.lower), rules.upper, 100.0 * r.figure.ShareAbove(rules.upper),
                        rules.lower, r.up, r.down);
        }
        std::printf("  gain %4.1f dB\n", r.gain.Mean());
    }
    // Without drawing the picture statistics are all zero, so the table would say nothing.
    if (!drawn) {
        return;
    }
    std::printf("    picture (mean per passage)     ");
    for (int s = 0; s < StatisticCount; ++s) {
        std::printf(" %9s", StatisticNames[s]);
    }
    std::printf("\n");
    for (int p = 0; p < PassageCount; ++p) {
        std::printf("    %-30s ", PassageNames[p]);
        for (int s = 0; s < StatisticCount; ++s) {
            std::printf(" %9.3f", records[static_cast<std::size_t>(p)].stats[static_cast<std::size_t>(s)].Mean());
        }
        std::printf("\n");
    }
    std::printf("    d, loud less quiet             ");
    double largest = 0.0;
    int largestAt = 0;
    for (int s = 0; s < StatisticCount; ++s) {
        const Series& quiet = records[0].stats[static_cast<std::size_t>(s)];
        const Series& loud = records[2].stats[static_cast<std::size_t>(s)];
        // The two variances are averaged with equal weight, which suits passages of equal length.
        // Deviations of 3 and 4 give 3.54, so means of 20 and 30 give d = 2.83. If neither passage
        // varies, d is printed as 0 even when the means differ.
        const double pooled =
            std::sqrt((quiet.Deviation() * quiet.Deviation() + loud.Deviation() * loud.Deviation()) / 2.0);
        const double d = pooled > 0.0 ? (loud.Mean() - quiet.Mean()) / pooled : 0.0;
        std::printf(" %9.2f", d);
        // The single colours move with the effects' colour cycles too; light stands for them.
        const bool singleColour = s >= 1 && s <= 3;
        // The size decides but the sign is kept, so a negative result means the loud passage has
        // less of it. On a tie the earlier column stays.
        if (!singleColour && std::abs(d) > std::abs(largest)) {
            largest = d;
            largestAt = s;
        }
    }
    std::printf("\n    largest d %.2f (%s); frames of the music repeating an earlier frame: %ld\n", largest,
                StatisticNames[largestAt], repeats);
}

// An option that lacks its value at the end of the line matches none of the value branches and is
// refused as an unknown option. Text that is not a number reads as 0, which the last check refuses
// for seconds and fps.
bool ParseOptions(int argc, char** argv, Options* options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--seconds" && hasValue) {
            options->seconds = std::atof(argv[++i]);
        } else if (arg == "--start" && hasValue) {
            options->start = std::atof(argv[++i]);
        } else if (arg == "--size" && hasValue) {
            if (std::sscanf(argv[++i], "%dx%d", &options->width, &options->height) != 2) {
                return false;
            }
        } else if (arg == "--fps" && hasValue) {
            options->fps = std::atoi(argv[++i]);
        } else if (arg == "--kinds" && hasValue) {
            options->kinds = argv[++i];
        } else if (arg == "--frames-dir" && hasValue) {
            options->framesDir = std::filesystem::absolute(argv[++i]).string();
        } else if (arg == "--module" && hasValue) {
            // May stay relative, since main loads the module before any effect starts.
            options->modulePath = argv[++i];
        } else if (arg == "--blocks-only") {
            options->blocksOnly = true;
        } else if (!arg.empty() && arg[0] == '-') {
            return false;
        } else {
            // The effects make the player's folder current while they start: nothing relative survives.
            options->songs.push_back(std::filesystem::absolute(arg).string());
        }
    }
    return !options->songs.empty() && options->seconds > 0.0 && options->fps > 0 && options->width >= 16 &&
           options->height >= 16;
}

// Strips the folder and the last extension only: "/a/b.c.wav" becomes "b.c". The result labels the
// report and begins the PNG names.
std::string BaseName(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.find_last_of('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

}  // namespace

// Returns 2 for a bad command line and 1 at the first song or effect that fails, leaving out the
// rest; what was printed before stands.
int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, &options)) {
        std::fprintf(stderr,
                     "usage: zqvis_reactivity [--seconds S] [--start F] [--size WxH] [--fps N] [--kinds 0123456]\n"
                     "                        [--frames-dir DIR] [--blocks-only] [--module PATH] SONG...\n");
        return 2;
    }
    std::string error;
    ModuleLibrary module;
    // The module is loaded once and shared by all songs and effects. With --blocks-only it stays
    // unloaded, and RunKind does not touch it.
    if (!options.blocksOnly &&
        !module.Load(options.modulePath.empty() ? DefaultModulePath() : options.modulePath, &error)) {
        std::fprintf(stderr, "zqvis_reactivity: %s\n", error.c_str());
        return 1;
    }
    for (const std::string& path : options.songs) {
        SongStream song;
        Excerpt excerpt;
        if (!song.Open(path, &error) || !MakeExcerpt(song, options, &excerpt, &error)) {
            std::fprintf(stderr, "zqvis_reactivity: %s\n", error.c_str());
            return 1;
        }
        std::printf("%s: %.0f s from %.0f%%, passages at -40, -26, -12 dBFS RMS (%.2f%% of the loud one clipped)\n",
                    BaseName(path).c_str(), options.seconds, 100.0 * options.start, 100.0 * excerpt.clippedShare);
        for (const char k : options.kinds) {
            const int kind = k - '0';
            // Characters that name no effect are passed over without a message; a digit given
            // twice is run twice.
            if (kind < 0 || kind >= EffectKindCount) {
                continue;
            }
            std::array<PassageRecord, PassageCount> records;
            long repeats = 0;
            if (!RunKind(module, excerpt, kind, options, BaseName(path), &records, &repeats, &error)) {
                std::fprintf(stderr, "zqvis_reactivity: effect %d: %s\n", kind, error.c_str());
                return 1;
            }
            PrintKind(kind, records, repeats, !options.blocksOnly);
        }
        std::fflush(stdout);
    }
    return 0;
}
