// zqcompare: measures the software device against another Direct3D 8 on the same calls.
//
//   zqcompare record-effect KIND FRAMES OUT.trace   an effect on a fresh module
//   zqcompare record-golden KIND OUT.trace [--last F]
//                                                    an effect with the golden frame tests' inputs,
//                                                    up to their last frame (or frame F)
//   zqcompare golden-frames KIND [--last F]          the frames the golden tests hold, "0,1,10"
//   zqcompare record-scene NAME OUT.trace           one of the small device scenes
//   zqcompare scenes                                 lists the scenes: name, frames, what it shows
//   zqcompare effects                                lists the effect kinds the module draws
//   zqcompare compare TRACE FRAMES_DIR OUT_DIR [--scale S] [--max-memory MB] [--frames F,F,...]
//
// compare replays TRACE on the software device and sets each frame (or each frame of --frames)
// against FRAMES_DIR/frameNNN.ppm (as the Windows trace player writes them). It prints one line
// per frame,
//   frame F  red R  green G  blue B  over P%
// (mean absolute difference per channel in levels; the share of pixels differing by more than
// 8 levels), writes the same figures to OUT_DIR/figures.txt ("F R G B P" per line), each
// frame's difference picture to OUT_DIR/differenceNNN.png (ours | theirs | difference) and the
// worst frame's again to OUT_DIR/worst.png. Frames are compared and written as the replay
// presents them. A trace is refused before anything is drawn when a record is damaged or names
// sizes, objects or values that do not fit ("refused TRACE: record N (Operation): why"), or
// when its objects would take more than --max-memory megabytes at once (1024 by default).
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "apps/zqcompare/frame_difference.h"
#include "apps/zqcompare/ppm_frame.h"
#include "apps/zqcompare/software_replay.h"
#include "apps/zqcompare/trace_recording.h"
#include "platform/d3d8/trace_check.h"
#include "host/visual_exports.h"

namespace {

constexpr int ExitUsage = 2;
constexpr int MaxFrames = 1000;
constexpr int DefaultMemoryMegabytes = static_cast<int>(zq::d3d8::DefaultTraceMemoryLimit >> 20);
constexpr int MaxMemoryMegabytes = 1 << 20;

bool ParseCount(const char* text, int low, int high, int* value) {
    char* end = nullptr;
    errno = 0;
    const long parsed = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || parsed < low || parsed > high) {
        return false;
    }
    *value = static_cast<int>(parsed);
    return true;
}

int Fail(const std::string& message) {
    std::fprintf(stderr, "zqcompare: %s\n", message.c_str());
    return 1;
}

// DIRECTORY/STEMnnn.EXTENSION
std::string NumberedPath(const std::string& directory, const char* stem, size_t frame, const char* extension) {
    char name[64];
    std::snprintf(name, sizeof name, "/%s%03u.%s", stem, static_cast<unsigned>(frame), extension);
    return directory + name;
}

// Sets each frame of the replay against theirs as it comes, so that only the worst frame's
// picture is kept however long the trace is.
class FrameComparison {
public:
    // `only`: the frames to compare, ascending; empty for all.
    FrameComparison(std::string framesDir, std::string outDir, int scale, std::vector<int> only, std::FILE* figures)
        : framesDir_(std::move(framesDir)), outDir_(std::move(outDir)), scale_(scale), only_(std::move(only)),
          figures_(figures) {}

    bool Take(const RgbaImage& ours, std::string* error) {
        const size_t frame = presented_++;
        if (!only_.empty() && !std::binary_search(only_.begin(), only_.end(), static_cast<int>(frame))) {
            return true;
        }
        ++frames_;
        RgbaImage theirs;
        if (!ReadPpmFrame(NumberedPath(framesDir_, "frame", frame, "ppm"), &theirs, error)) {
            return false;
        }
        if (theirs.width != ours.width || theirs.height != ours.height) {
            *error = "frame " + std::to_string(frame) + " has another size on each side";
            return false;
        }
        const FrameFigures figures = CompareFrames(ours, theirs);
        std::printf("frame %2u  red %6.2f  green %6.2f  blue %6.2f  over %6.2f%%\n", static_cast<unsigned>(frame),
                    figures.meanAbsolute[0], figures.meanAbsolute[1], figures.meanAbsolute[2],
                    100.0 * figures.shareOverThreshold);
        std::fprintf(figures_, "%u %.3f %.3f %.3f %.3f\n", static_cast<unsigned>(frame), figures.meanAbsolute[0],
                     figures.meanAbsolute[1], figures.meanAbsolute[2], 100.0 * figures.shareOverThreshold);
        RgbaImage picture = DifferencePicture(ours, theirs, scale_);
        if (!WritePng(NumberedPath(outDir_, "difference", frame, "png"), picture, error)) {
            return false;
        }
        if (figures.shareOverThreshold > worstShare_) {
            worstShare_ = figures.shareOverThreshold;
            worst_ = frame;
            worstPicture_ = std::move(picture);
        }
        return true;
    }

    // The frames compared, and whether every frame asked for was presented.
    size_t Frames() const { return frames_; }
    bool TookAllAskedFor() const { return only_.empty() || frames_ == only_.size(); }
    size_t Worst() const { return worst_; }
    const RgbaImage& WorstPicture() const { return worstPicture_; }

private:
    std::string framesDir_;
    std::string outDir_;
    int scale_;
    std::vector<int> only_;
    std::FILE* figures_;
    size_t presented_ = 0;
    size_t frames_ = 0;
    size_t worst_ = 0;
    double worstShare_ = -1.0;
    RgbaImage worstPicture_;
};

int Compare(const std::string& tracePath, const std::string& framesDir, const std::string& outDir, int scale,
            std::uint64_t memoryLimit, std::vector<int> only) {
    std::FILE* figuresFile = std::fopen((outDir + "/figures.txt").c_str(), "w");
    if (figuresFile == nullptr) {
        return Fail("cannot write " + outDir + "/figures.txt");
    }
    FrameComparison comparison(framesDir, outDir, scale, std::move(only), figuresFile);
    std::string error;
    bool ok = ReplayOnSoftwareDevice(
        tracePath, memoryLimit,
        [&comparison](const RgbaImage& frame, std::string* why) { return comparison.Take(frame, why); }, &error);
    if (!ok) {
        Fail(error);
    }
    if (std::fclose(figuresFile) != 0) {
        ok = false;
    }
    if (ok && !comparison.TookAllAskedFor()) {
        return Fail("the trace presents fewer frames than --frames names");
    }
    if (ok && comparison.Frames() != 0) {
        if (!WritePng(outDir + "/worst.png", comparison.WorstPicture(), &error)) {
            return Fail(error);
        }
        std::printf("worst frame %u\n", static_cast<unsigned>(comparison.Worst()));
    }
    return ok && comparison.Frames() != 0 ? 0 : 1;
}

// "0,1,10": ascending frame numbers, each below MaxFrames.
bool ParseFrameList(const std::string& text, std::vector<int>* frames) {
    frames->clear();
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        const std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        int frame = 0;
        if (!ParseCount(item.c_str(), 0, MaxFrames - 1, &frame) || (!frames->empty() && frame <= frames->back())) {
            return false;
        }
        frames->push_back(frame);
        if (comma == std::string::npos) {
            return true;
        }
        start = comma + 1;
    }
}

// KIND at args[kindAt], then nothing or "--last F" from args[optionsAt]; false when they are not that.
bool ParseGoldenArguments(const std::vector<std::string>& args, size_t kindAt, size_t optionsAt, EffectKind* kind,
                          int* last) {
    *last = MaxFrames - 1;
    if (!ParseCount(args[kindAt].c_str(), 0, EffectKindCount - 1, kind)) {
        return false;
    }
    if (args.size() == optionsAt) {
        return true;
    }
    return args.size() == optionsAt + 2 && args[optionsAt] == "--last" &&
           ParseCount(args[optionsAt + 1].c_str(), 0, MaxFrames - 1, last);
}

int Usage() {
    std::fprintf(stderr,
                 "usage: zqcompare record-effect KIND FRAMES OUT.trace\n"
                 "       zqcompare record-golden KIND OUT.trace [--last F]\n"
                 "       zqcompare golden-frames KIND [--last F]\n"
                 "       zqcompare record-scene NAME OUT.trace\n"
                 "       zqcompare scenes\n"
                 "       zqcompare effects\n"
                 "       zqcompare compare TRACE FRAMES_DIR OUT_DIR [--scale S] [--max-memory MB] "
                 "[--frames F,F,...]\n");
    return ExitUsage;
}

int Run(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        return Usage();
    }
    std::string error;
    if (args[0] == "record-effect" && args.size() == 4) {
        int kind = 0;
        int frames = 0;
        if (!ParseCount(argv[2], 0, EffectKindCount - 1, &kind) || !ParseCount(argv[3], 1, MaxFrames, &frames)) {
            return Usage();
        }
        const auto effect = static_cast<EffectKind>(kind);
        return RecordEffectTrace(effect, ComparisonInputs(effect, frames), args[3], &error) ? 0 : Fail(error);
    }
    if (args[0] == "record-golden" && args.size() >= 3) {
        EffectKind kind = 0;
        int last = 0;
        if (!ParseGoldenArguments(args, 1, 3, &kind, &last)) {
            return Usage();
        }
        return RecordEffectTrace(kind, CutAfterFrame(GoldenInputs(kind), last), args[2], &error) ? 0 : Fail(error);
    }
    if (args[0] == "golden-frames" && args.size() >= 2) {
        EffectKind kind = 0;
        int last = 0;
        if (!ParseGoldenArguments(args, 1, 2, &kind, &last)) {
            return Usage();
        }
        std::string list;
        for (const int frame : CutAfterFrame(GoldenInputs(kind), last).checked) {
            list += (list.empty() ? "" : ",") + std::to_string(frame);
        }
        std::printf("%s\n", list.c_str());
        return 0;
    }
    if (args[0] == "record-scene" && args.size() == 3) {
        const DeviceScene* scene = FindDeviceScene(args[1]);
        if (scene == nullptr) {
            return Fail("no scene " + args[1] + " (zqcompare scenes lists them)");
        }
        return RecordSceneTrace(*scene, args[2], &error) ? 0 : Fail(error);
    }
    if (args[0] == "scenes" && args.size() == 1) {
        for (const DeviceScene& scene : DeviceScenes()) {
            std::printf("%s %d %s\n", scene.name.c_str(), scene.frames, scene.shows.c_str());
        }
        return 0;
    }
    if (args[0] == "effects" && args.size() == 1) {
        for (int kind = 0; kind < GetVisualCount(); ++kind) {
            std::printf("%d\n", kind);
        }
        return 0;
    }
    if (args[0] == "compare" && args.size() >= 4) {
        int scale = 1;
        int memoryMegabytes = DefaultMemoryMegabytes;
        std::vector<int> only;
        for (size_t i = 4; i < args.size(); i += 2) {
            if (i + 1 >= args.size()) {
                return Usage();
            }
            const std::string& value = args[i + 1];
            const bool parsed = args[i] == "--scale" ? ParseCount(value.c_str(), 1, 8, &scale)
                                : args[i] == "--max-memory"
                                    ? ParseCount(value.c_str(), 1, MaxMemoryMegabytes, &memoryMegabytes)
                                : args[i] == "--frames" ? ParseFrameList(value, &only)
                                                        : false;
            if (!parsed) {
                return Usage();
            }
        }
        return Compare(args[1], args[2], args[3], scale, std::uint64_t{static_cast<unsigned>(memoryMegabytes)} << 20,
                       std::move(only));
    }
    return Usage();
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const std::bad_alloc&) {
        // The trace's objects are held to --max-memory, but frames and pictures come on top.
        std::fprintf(stderr,
                     "zqcompare: out of memory; a lower --max-memory MB (%d by default) refuses traces whose "
                     "objects need that much before they are replayed\n",
                     DefaultMemoryMegabytes);
        return 1;
    }
}
