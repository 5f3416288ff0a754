// `zqvis render` of the demo song at 1280x720 and 30 frames a second, one effect at a time,
// through ffmpeg into a scratch file. Counters per frame: the module's drawing (from feeding the
// data to the frame's arrival), the spectrum and waveform, and the player's time handing frames
// to ffmpeg (pipe writes, and the wait for it at the end); ffmpeg's own CPU time besides.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>

#include "apps/zqvis/demo_song.h"
#include "apps/zqvis/song_stream.h"
#include "apps/zqvis/video_renderer.h"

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

BENCHMARK(RenderEffect)->DenseRange(0, 6)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
