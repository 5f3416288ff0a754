/*
 * Renders a song to video by turning each frame number into a song position and a time in
 * milliseconds, so the result follows the frame count and not the machine's speed. For each frame
 * it reads samples up to the position, makes the data blocks, has the effect draw, then passes the
 * picture to the encoder and to the sheets and frame files. Frames must run in rising order,
 * because the song is streamed forward and only its latest samples are kept. The video gets its
 * final name last, after all other work has succeeded.
 */
#include "apps/zqvis/video_renderer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "apps/common/png_image.h"
#include "apps/zqvis/audio_blocks.h"
#include "apps/zqvis/contact_sheet.h"
#include "apps/zqvis/interrupt_flag.h"
#include "apps/zqvis/streamed_mono.h"
#include "apps/zqvis/offline_visual.h"
#include "apps/zqvis/png_writer_pool.h"
#include "apps/zqvis/text_font.h"
#include "apps/zqvis/video_encoder.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int SheetCells = 24;
constexpr int SheetColumns = 6;
constexpr int ThumbnailWidth = 160;
constexpr int SheetTextPixels = 13;
constexpr std::size_t FramesQueued = 16;

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// An empty path stays empty, because that is how a folder nobody asked for is recognised later.
std::string Absolute(const std::string& path) { return path.empty() ? path : std::filesystem::absolute(path).string(); }

bool MakeFolder(const std::string& folder, std::string* error) {
    if (folder.empty()) {
        return true;
    }
    std::error_code made;
    std::filesystem::create_directories(folder, made);
    // A folder that already exists sets no error, so it passes.
    if (made) {
        *error = "cannot create the folder '" + folder + "': " + made.message();
        return false;
    }
    return true;
}

// What one effect's stretch of the video leaves besides the video: thumbnails for its sheet,
// each with its time in the song, and, when asked, every frame.
class EffectPictures {
public:
    // The stride is rounded up so that at most SheetCells thumbnails are taken: 1000 frames give
    // 1023 / 24 = 42, hence frames 0, 42 and so on to 966, which is 24. The minimum of 1 keeps the
    // remainder in Add from dividing by zero when the stretch is empty.
    EffectPictures(const RenderPlan& plan, int effect, long frames, PngWriterPool* frameWriter, TextFont* font)
        : plan_(plan), effect_(effect), stride_(std::max(1L, (frames + SheetCells - 1) / SheetCells)),
          frameWriter_(frameWriter), font_(font) {}

    // `index` counts through the whole video and gives file names and times; `withinEffect` starts
    // at 0 for each effect and picks the thumbnails.
    bool Add(const FrameView& frame, long index, long withinEffect, std::string* error) {
        if (frameWriter_ != nullptr) {
            char name[64];
            std::snprintf(name, sizeof name, "/effect%d_frame%05ld.png", effect_, index);
            if (!frameWriter_->Add(plan_.framesDir + name, frame, error)) {
                return false;
            }
        }
        if (!SheetFolder().empty() && withinEffect % stride_ == 0) {
            // A frame 1280 wide gives a factor of 8; one narrower than ThumbnailWidth gets 1
            // instead of 0.
            thumbnails_.push_back(MakeThumbnail(frame, std::max(1, frame.width / ThumbnailWidth)));
            times_.push_back(SongTimeLabel(static_cast<double>(index) / plan_.fps));
        }
        return true;
    }

    bool WriteSheet(std::string* error) {
        // Having no sheet to write counts as success, so an effect without frames does not fail
        // the render.
        if (SheetFolder().empty() || thumbnails_.empty()) {
            return true;
        }
        RgbaImage sheet = MakeContactSheet(thumbnails_, SheetColumns);
        if (font_ != nullptr) {
            LabelContactSheet(&sheet, thumbnails_, SheetColumns, times_, *font_);
        }
        return WritePng(SheetFolder() + "/effect" + std::to_string(effect_) + "_sheet.png", sheet, error);
    }

private:
    // Sheets go beside the frames unless they have a folder of their own; when both are empty the
    // result is empty, which turns sheets off.
    const std::string& SheetFolder() const { return plan_.sheetsDir.empty() ? plan_.framesDir : plan_.sheetsDir; }

    // Held by reference, so the plan has to outlive this object.
    const RenderPlan& plan_;
    int effect_;
    long stride_;
    PngWriterPool* frameWriter_;
    TextFont* font_;
    std::vector<RgbaImage> thumbnails_;
    std::vector<std::string> times_;
};

// The face for the sheets' times; without one the sheets go without them, and the user is told.
std::unique_ptr<TextFont> SheetFont(const RenderPlan& plan) {
    if (plan.framesDir.empty() && plan.sheetsDir.empty()) {
        return nullptr;
    }
    auto font = std::make_unique<TextFont>();
    std::string error;
    if (!font->Load(DefaultFontPath(), SheetTextPixels, &error)) {
        std::fprintf(stderr, "zqvis: the contact sheets go without times: %s\n", error.c_str());
        return nullptr;
    }
    return font;
}

}  // namespace

long FramesForLength(std::size_t sampleFrames, int sampleRate, int fps) {
    if (sampleRate <= 0 || fps <= 0) {
        return 0;
    }
    // The division rounds up so that a last partial frame is covered: 44101 samples at 44100 Hz
    // and 30 fps give 31 frames, not 30.
    const auto rate = static_cast<unsigned long long>(sampleRate);
    return static_cast<long>(
        (static_cast<unsigned long long>(sampleFrames) * static_cast<unsigned long long>(fps) + rate - 1) / rate);
}

bool VideoRenderer::Render(SongStream& song, std::size_t songFrames, const RenderPlan& request,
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
    const int sampleRate = song.SampleRate();
    const long total = FramesForLength(songFrames, sampleRate, plan.fps);
    if (total <= 0) {
        *error = "the song is too short for a single frame";
        return false;
    }
    // Positions count from the song's start, so a song already read from has to go back there
    // first.
    if (song.FramesRead() > 0 && !song.Rewind(error)) {
        return false;
    }

    VideoEncoder encoder;
    // The encoder starts before the visual, so a bad output name or a missing ffmpeg is reported
    // before any effect is brought up.
    if (!encoder.Start(plan.output, plan.audioPath, {plan.width, plan.height, plan.fps, plan.quality}, error)) {
        return false;
    }
    OfflineVisual visual(module_);
    if (!visual.Begin(plan.width, plan.height, error)) {
        encoder.Abort();
        return false;
    }
    AudioBlocks blocks(sampleRate, plan.effects.front());
    StreamedMono samples(song, blocks.WindowSize());
    std::unique_ptr<TextFont> font = SheetFont(plan);
    std::unique_ptr<PngWriterPool> frameWriter;
    if (!plan.framesDir.empty()) {
        frameWriter = std::make_unique<PngWriterPool>(PngWriterPool::DefaultThreads(), FramesQueued);
    }
    bool ok = true;
    const auto segments = static_cast<long>(plan.effects.size());
    for (long segment = 0; ok && segment < segments; ++segment) {
        // One stretch ends where the next begins, so no frame is lost or repeated: 100 frames over
        // 3 effects split into 0 to 33, 33 to 66 and 66 to 100, each end excluded. With more
        // effects than frames some stretches are empty.
        const long first = total * segment / segments;
        const long end = total * (segment + 1) / segments;
        const int effect = plan.effects[static_cast<std::size_t>(segment)];
        blocks.SetEffectKind(effect);
        EffectPictures pictures(plan, effect, end - first, frameWriter.get(), font.get());
        ok = visual.StartEffect(effect, BlockBytes, error);
        for (long index = first; ok && index < end; ++index) {
            if (Interrupted()) {
                *error = "interrupted; nothing was written";
                ok = false;
                break;
            }
            auto step = Clock::now();
            // Computed afresh from the index, so rounding never adds up. At 44100 Hz and 24 fps,
            // frame 1 falls at 1837.5 and becomes 1838, while frame 2 is exactly 3675.
            const auto position =
                static_cast<std::ptrdiff_t>(std::llround(static_cast<double>(index) * sampleRate / plan.fps));
            // A song that simply ends early still returns true here; only a decoding fault stops
            // the render.
            if (!samples.ReadUpTo(position)) {
                *error = song.Fault();
                ok = false;
                break;
            }
            blocks.MakeEndingAt(position, [&](std::ptrdiff_t at) { return samples.At(at); });
            timings->spectrumSeconds += SecondsSince(step);

            step = Clock::now();
            FrameView frame;
            // Rounded from the index as well: at 30 fps the first frames fall at 0, 33, 67 and 100
            // ms.
            const auto ms = static_cast<uint32_t>(std::llround(static_cast<double>(index) * 1000.0 / plan.fps));
            if (!visual.Draw(blocks.Spectrum(), blocks.Waveform(), ms, &frame, error)) {
                ok = false;
                break;
            }
            timings->drawSeconds += SecondsSince(step);

            // A failure in either call leaves `ok` false, which ends both loops and skips the
            // sheet.
            ok = encoder.Write(frame, error) && pictures.Add(frame, index, index - first, error);
            ++timings->frames;
            progress(index + 1, total);
        }
        ok = ok && pictures.WriteSheet(error);
    }
    // Reached after success and failure alike, since the loops leave through `ok` and not by
    // returning.
    visual.End();
    // The queued PNG files are finished before the encoder, so a frame that could not be saved
    // still keeps the video from being moved into place.
    ok = ok && (frameWriter == nullptr || frameWriter->Finish(error));
    ok = ok && encoder.Finish(error);
    if (!ok) {
        // Stops ffmpeg and removes the partial file after a failure anywhere above; if Finish has
        // already cleaned up, nothing is left for it to do.
        encoder.Abort();
    }
    timings->encoderSeconds = encoder.EncoderSeconds();
    timings->totalSeconds = SecondsSince(started);
    return ok;
}
