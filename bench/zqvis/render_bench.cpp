// `zqvis render` of the demo song at 1280x720 and 30 frames a second, one effect at a time,
// through ffmpeg into a scratch file, without and with every frame kept as PNG (--frames-dir).
// Counters per frame: the module's drawing (from feeding the data to the frame's arrival), the
// spectrum and waveform, and the player's time handing frames to ffmpeg (pipe writes, and the
// wait for it at the end); ffmpeg's own CPU time besides. And one frame's PNG encoding alone, at
// the usual and at the fast compression.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>

#include "apps/common/png_image.h"
#include "apps/zqvis/demo_song.h"
#include "apps/zqvis/song_stream.h"
#include "apps/zqvis/video_renderer.h"
#include "effects/effect_kind.h"

namespace {

constexpr double SongSeconds = 4.0;

double ChildrenCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void RenderEffect(benchmark::State& state) {
    const auto folder = std::filesystem::temp_directory_path() / ("zqvis-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string songPath = (folder / "song.wav").string();
    const AudioClip clip = MakeDemoSong(SongSeconds, 44100);
    std::string error;
    if (!WriteWavFile(songPath, clip, &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    SongStream song;
    std::size_t songFrames = 0;
    if (!song.Open(songPath, &error) || !song.Measure(SIZE_MAX, &songFrames, &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    ModuleLibrary module;
    if (!module.Load(DefaultModulePath(), &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    RenderPlan plan;
    plan.audioPath = songPath;
    plan.output = (folder / "video.mp4").string();
    plan.effects = {static_cast<int>(state.range(0))};
    if (state.range(1) != 0) {
        plan.framesDir = (folder / "frames").string();
    }
    RenderTimings total;
    const double cpuBefore = ChildrenCpuSeconds();
    for (auto _ : state) {
        RenderTimings timings;
        VideoRenderer renderer(module);
        if (!renderer.Render(
                song, songFrames, plan, [](long, long) {}, &timings, &error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        total.frames += timings.frames;
        total.drawSeconds += timings.drawSeconds;
        total.spectrumSeconds += timings.spectrumSeconds;
        total.encoderSeconds += timings.encoderSeconds;
        total.totalSeconds += timings.totalSeconds;
    }
    const double ffmpegCpu = ChildrenCpuSeconds() - cpuBefore;
    std::filesystem::remove_all(folder);
    if (total.frames == 0) {
        return;
    }
    const auto frames = static_cast<double>(total.frames);
    state.counters["fps"] = frames / total.totalSeconds;
    state.counters["draw_ms"] = 1000.0 * total.drawSeconds / frames;
    state.counters["spectrum_ms"] = 1000.0 * total.spectrumSeconds / frames;
    state.counters["encoder_ms"] = 1000.0 * total.encoderSeconds / frames;
    state.counters["other_ms"] =
        1000.0 * (total.totalSeconds - total.drawSeconds - total.spectrumSeconds - total.encoderSeconds) / frames;
    state.counters["ffmpeg_cpu_ms"] = 1000.0 * ffmpegCpu / frames;
}

BENCHMARK(RenderEffect)
    ->ArgsProduct({benchmark::CreateDenseRange(0, EffectKindCount - 1, 1), {0, 1}})
    ->ArgNames({"effect", "frames_dir"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A frame of 1280x720 tiled from a picture of the fountain in the golden pictures.
void EncodeFramePng(benchmark::State& state) {
    RgbaImage tile;
    std::string error;
    if (!ReadPng(ZQ_SOURCE_DIR "/tests/golden/reference/effect1_frame59.png", &tile, &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    RgbaImage frame;
    frame.width = 1280;
    frame.height = 720;
    frame.pixels.resize(static_cast<std::size_t>(frame.width) * frame.height * 4);
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            const std::size_t from = (static_cast<std::size_t>(y % tile.height) * tile.width + x % tile.width) * 4;
            std::copy_n(tile.pixels.begin() + static_cast<std::ptrdiff_t>(from), 4,
                        frame.pixels.begin() +
                            static_cast<std::ptrdiff_t>((static_cast<std::size_t>(y) * frame.width + x) * 4));
        }
    }
    const auto compression = state.range(0) != 0 ? PngCompression::Fast : PngCompression::Small;
    const std::string path =
        (std::filesystem::temp_directory_path() / ("zqvis-bench-" + std::to_string(getpid()) + ".png")).string();
    for (auto _ : state) {
        if (!WritePng(path, frame, &error, compression)) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
    state.counters["kbytes"] = static_cast<double>(std::filesystem::file_size(path)) / 1024.0;
    state.counters["mpixel_per_s"] = benchmark::Counter(static_cast<double>(frame.width) * frame.height / 1e6,
                                                        benchmark::Counter::kIsIterationInvariantRate);
    std::filesystem::remove(path);
}

BENCHMARK(EncodeFramePng)->Arg(0)->Arg(1)->ArgName("fast")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
