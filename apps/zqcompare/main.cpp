// zqcompare: measures the software device against another Direct3D 8 on the same calls.
//
//   zqcompare record-effect KIND FRAMES OUT.trace   an effect on a fresh module
//   zqcompare record-scene NAME OUT.trace           one of the small device scenes
//   zqcompare scenes                                 lists the scenes: name, frames, what it shows
//   zqcompare effects                                lists the effect kinds the module draws
//   zqcompare compare TRACE FRAMES_DIR OUT_DIR [--scale S]
//
// compare replays TRACE on the software device and sets each frame against FRAMES_DIR/frameNNN.ppm
// (as the Windows trace player writes them). It prints one line per frame,
//   frame F  red R  green G  blue B  over P%
// (mean absolute difference per channel in levels; the share of pixels differing by more than
// 8 levels), writes the same figures to OUT_DIR/figures.txt ("F R G B P" per line), each
// frame's difference picture to OUT_DIR/differenceNNN.png (ours | theirs | difference) and the
// worst frame's again to OUT_DIR/worst.png.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "apps/zqcompare/frame_difference.h"
#include "apps/zqcompare/ppm_frame.h"
#include "apps/zqcompare/software_replay.h"
#include "apps/zqcompare/trace_recording.h"
#include "host/visual_exports.h"

namespace {

constexpr int ExitUsage = 2;
constexpr int MaxFrames = 1000;

bool ParseCount(const char* text, int low, int high, int* value) {
    char* end = nullptr;
    errno = 0;
    const long parsed = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || parsed < low || parsed > high)
        return false;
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

int Compare(const std::string& tracePath, const std::string& framesDir, const std::string& outDir, int scale) {
    std::vector<RgbaImage> ours;
    std::string error;
    if (!ReplayOnSoftwareDevice(tracePath, &ours, &error))
        return Fail(error);
    std::FILE* figuresFile = std::fopen((outDir + "/figures.txt").c_str(), "w");
    if (figuresFile == nullptr)
        return Fail("cannot write " + outDir + "/figures.txt");
    size_t worst = 0;
    double worstShare = -1.0;
    RgbaImage worstPicture;
    bool ok = true;
    for (size_t frame = 0; frame < ours.size(); ++frame) {
        RgbaImage theirs;
        if (!ReadPpmFrame(NumberedPath(framesDir, "frame", frame, "ppm"), &theirs, &error)) {
            ok = false;
            Fail(error);
            break;
        }
        if (theirs.width != ours[frame].width || theirs.height != ours[frame].height) {
            ok = false;
            Fail("frame " + std::to_string(frame) + " has another size on each side");
            break;
        }
        const FrameFigures figures = CompareFrames(ours[frame], theirs);
        std::printf("frame %2u  red %6.2f  green %6.2f  blue %6.2f  over %6.2f%%\n", static_cast<unsigned>(frame),
                    figures.meanAbsolute[0], figures.meanAbsolute[1], figures.meanAbsolute[2],
                    100.0 * figures.shareOverThreshold);
        std::fprintf(figuresFile, "%u %.3f %.3f %.3f %.3f\n", static_cast<unsigned>(frame), figures.meanAbsolute[0],
                     figures.meanAbsolute[1], figures.meanAbsolute[2], 100.0 * figures.shareOverThreshold);
        RgbaImage picture = DifferencePicture(ours[frame], theirs, scale);
        if (!WritePng(NumberedPath(outDir, "difference", frame, "png"), picture, &error)) {
            ok = false;
            Fail(error);
            break;
        }
        if (figures.shareOverThreshold > worstShare) {
            worstShare = figures.shareOverThreshold;
            worst = frame;
            worstPicture = std::move(picture);
        }
    }
    if (std::fclose(figuresFile) != 0)
        ok = false;
    if (ok && !ours.empty()) {
        if (!WritePng(outDir + "/worst.png", worstPicture, &error))
            return Fail(error);
        std::printf("worst frame %u\n", static_cast<unsigned>(worst));
    }
    return ok && !ours.empty() ? 0 : 1;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: zqcompare record-effect KIND FRAMES OUT.trace\n"
                 "       zqcompare record-scene NAME OUT.trace\n"
                 "       zqcompare scenes\n"
                 "       zqcompare effects\n"
                 "       zqcompare compare TRACE FRAMES_DIR OUT_DIR [--scale S]\n");
    return ExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty())
        return Usage();
    std::string error;
    if (args[0] == "record-effect" && args.size() == 4) {
        int kind = 0;
        int frames = 0;
        if (!ParseCount(argv[2], 0, EffectKindCount - 1, &kind) || !ParseCount(argv[3], 1, MaxFrames, &frames))
            return Usage();
        return RecordEffectTrace(static_cast<EffectKind>(kind), frames, args[3], &error) ? 0 : Fail(error);
    }
    if (args[0] == "record-scene" && args.size() == 3) {
        const DeviceScene* scene = FindDeviceScene(args[1]);
        if (scene == nullptr)
            return Fail("no scene " + args[1] + " (zqcompare scenes lists them)");
        return RecordSceneTrace(*scene, args[2], &error) ? 0 : Fail(error);
    }
    if (args[0] == "scenes" && args.size() == 1) {
        for (const DeviceScene& scene : DeviceScenes())
            std::printf("%s %d %s\n", scene.name.c_str(), scene.frames, scene.shows.c_str());
        return 0;
    }
    if (args[0] == "effects" && args.size() == 1) {
        for (int kind = 0; kind < GetVisualCount(); ++kind) std::printf("%d\n", kind);
        return 0;
    }
    if (args[0] == "compare" && (args.size() == 4 || (args.size() == 6 && args[4] == "--scale"))) {
        int scale = 1;
        if (args.size() == 6 && !ParseCount(argv[6], 1, 8, &scale))
            return Usage();
        return Compare(args[1], args[2], args[3], scale);
    }
    return Usage();
}
