#include "apps/zqvis/video_renderer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "apps/common/png_image.h"
#include "apps/zqvis/audio_blocks.h"
#include "apps/zqvis/contact_sheet.h"
#include "apps/zqvis/interrupt_flag.h"
#include "apps/zqvis/offline_visual.h"
#include "apps/zqvis/video_encoder.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int SheetCells = 24;
constexpr int SheetColumns = 6;
constexpr int ThumbnailWidth = 160;

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

std::string Absolute(const std::string& path) { return path.empty() ? path : std::filesystem::absolute(path).string(); }

bool MakeFolder(const std::string& folder, std::string* error) {
    if (folder.empty()) {
        return true;
    }
    std::error_code made;
    std::filesystem::create_directories(folder, made);
    if (made) {
        *error = "cannot create the folder '" + folder + "': " + made.message();
        return false;
    }
    return true;
}

// What one effect's stretch of the video leaves besides the video: thumbnails for its sheet
// and, when asked, every frame.
class EffectPictures {
public:
    EffectPictures(const RenderPlan& plan, int effect, long frames)
        : plan_(plan), effect_(effect), stride_(std::max(1L, (frames + SheetCells - 1) / SheetCells)) {}

    bool Add(const FrameView& frame, long index, long withinEffect, std::string* error) {
        if (!plan_.framesDir.empty()) {
            char name[64];
            std::snprintf(name, sizeof name, "/effect%d_frame%05ld.png", effect_, index);
            if (!WritePng(plan_.framesDir + name,
                          RgbaFromArgbFrame(frame.pixels, frame.pitch, frame.width, frame.height, false), error)) {
                return false;
            }
        }
        if (!SheetFolder().empty() && withinEffect % stride_ == 0) {
            thumbnails_.push_back(MakeThumbnail(frame, std::max(1, frame.width / ThumbnailWidth)));
        }
        return true;
    }

    bool WriteSheet(std::string* error) {
        if (SheetFolder().empty() || thumbnails_.empty()) {
            return true;
        }
        return WritePng(SheetFolder() + "/effect" + std::to_string(effect_) + "_sheet.png",
                        MakeContactSheet(thumbnails_, SheetColumns), error);
    }

private:
    const std::string& SheetFolder() const { return plan_.sheetsDir.empty() ? plan_.framesDir : plan_.sheetsDir; }

    const RenderPlan& plan_;
    int effect_;
    long stride_;
    std::vector<RgbaImage> thumbnails_;
};

}  // namespace

long FramesForLength(std::size_t sampleFrames, int sampleRate, int fps) {
    if (sampleRate <= 0 || fps <= 0) {
        return 0;
    }
    const auto rate = static_cast<unsigned long long>(sampleRate);
    return static_cast<long>(
        (static_cast<unsigned long long>(sampleFrames) * static_cast<unsigned long long>(fps) + rate - 1) / rate);
}

bool VideoRenderer::Render(const AudioClip& clip, const RenderPlan& request,
                           const std::function<void(long, long)>& progress, RenderTimings* timings,
                           std::string* error) {
    const auto started = Clock::now();
    *timings = {};
    // The effects make the player's folder current while they start: nothing relative survives.
    RenderPlan plan = request;
    plan.audioPath = Absolute(plan.audioPath);
    plan.output = Absolute(plan.output);
    plan.framesDir = Absolute(plan.framesDir);
    plan.sheetsDir = Absolute(plan.sheetsDir);
    if (plan.effects.empty() || !MakeFolder(plan.framesDir, error) || !MakeFolder(plan.sheetsDir, error)) {
        if (plan.effects.empty()) {
            *error = "no effect to render";
        }
        return false;
    }
    const long total = FramesForLength(clip.Frames(), clip.sampleRate, plan.fps);
    if (total <= 0) {
        *error = "the song is too short for a single frame";
        return false;
    }

    VideoEncoder encoder;
    if (!encoder.Start(plan.output, plan.audioPath, {plan.width, plan.height, plan.fps}, error)) {
        return false;
    }
    OfflineVisual visual(module_);
    if (!visual.Begin(plan.width, plan.height, error)) {
        encoder.Abort();
        return false;
    }
    AudioBlocks blocks(clip.sampleRate);
    bool ok = true;
    const auto segments = static_cast<long>(plan.effects.size());
    for (long segment = 0; ok && segment < segments; ++segment) {
        const long first = total * segment / segments;
        const long end = total * (segment + 1) / segments;
        const int effect = plan.effects[static_cast<std::size_t>(segment)];
        EffectPictures pictures(plan, effect, end - first);
        ok = visual.StartEffect(effect, BlockBytes, error);
        for (long index = first; ok && index < end; ++index) {
            if (Interrupted()) {
                *error = "interrupted; nothing was written";
                ok = false;
                break;
            }
            auto step = Clock::now();
            const auto position =
                static_cast<std::ptrdiff_t>(std::llround(static_cast<double>(index) * clip.sampleRate / plan.fps));
            blocks.MakeEndingAt(position, [&](std::ptrdiff_t at) { return clip.MonoAt(at); });
            timings->spectrumSeconds += SecondsSince(step);

            step = Clock::now();
            FrameView frame;
            const auto ms = static_cast<uint32_t>(std::llround(static_cast<double>(index) * 1000.0 / plan.fps));
            if (!visual.Draw(blocks.Spectrum(), blocks.Waveform(), ms, &frame, error)) {
                ok = false;
                break;
            }
            timings->drawSeconds += SecondsSince(step);

            ok = encoder.Write(frame, error) && pictures.Add(frame, index, index - first, error);
            ++timings->frames;
            progress(index + 1, total);
        }
        ok = ok && pictures.WriteSheet(error);
    }
    visual.End();
    ok = ok && encoder.Finish(error);
    if (!ok) {
        encoder.Abort();
    }
    timings->encoderSeconds = encoder.EncoderSeconds();
    timings->totalSeconds = SecondsSince(started);
    return ok;
}
