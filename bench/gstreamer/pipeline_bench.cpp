// Frames per second of a song turned into 1280x720 video at 30 fps, as fast as the machine can:
// - Element/K: `wavparse ! audioconvert ! zqvisual effect=K ! fakesink sync=false`;
// - ZqvisRender/K: `zqvis render` of the same song and effect (drawing and ffmpeg's encoding;
//   `draw_fps` counts the module's drawing alone);
// - Goom: GStreamer's own goom visualisation in the element's place (monoscope draws only at
//   its own fixed size, so it has no row here).
// `fps` is frames over wall time, `x_realtime` seconds of song per second of wall time (goom
// makes a frame per audio buffer, not 30 a second), `cpu_cores` the process's CPU time per second.
#include <benchmark/benchmark.h>
#include <gst/gst.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

#include "apps/zqvis/demo_song.h"
#include "apps/zqvis/song_stream.h"
#include "apps/zqvis/video_renderer.h"

namespace {

// Makes video from a generated ten-second song along two routes: a GStreamer pipeline built from
// text, and the application's renderer called in-process. Both routes add up frames and wall time
// per iteration, take CPU time around the whole loop and end in the same reporting function. The
// song is written at the first request, shared by the benchmarks and deleted at exit. main has to
// load the plugin before the benchmarks run, because the pipeline text refers to its element by
// name.
constexpr double SongSeconds = 10.0;
constexpr int SampleRate = 44100;
constexpr int Width = 1280;
constexpr int Height = 720;
constexpr int Fps = 30;

// User plus system time of all this process's threads; RUSAGE_SELF leaves out child processes.
// Callers use the difference between two calls.
double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The song, written once per run into a scratch folder.
class Song {
public:
    Song() {
        folder_ = std::filesystem::temp_directory_path() / ("zqvisual-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder_);
        std::string error;
        ok_ = WriteWavFile(Wav(), MakeDemoSong(SongSeconds, SampleRate), &error);
    }
    ~Song() { std::filesystem::remove_all(folder_); }
    // A copy's destructor would delete the folder the other object still uses.
    Song(const Song&) = delete;
    Song& operator=(const Song&) = delete;

    bool Ok() const { return ok_; }
    std::string Wav() const { return (folder_ / "song.wav").string(); }
    std::string Scratch(const std::string& name) const { return (folder_ / name).string(); }

private:
    std::filesystem::path folder_;
    bool ok_ = false;
};

// Built at the first call, so a run that only lists the benchmarks writes no file.
Song& TheSong() {
    static Song song;
    return song;
}

void CountFrame(GstElement*, GstBuffer*, GstPad*, gpointer frames) { ++*static_cast<long*>(frames); }

// Runs `visualiser` between the decoded song and fakesink; returns the frames it made, or -1.
long RunPipeline(const std::string& visualiser, std::string* error) {
    // The caps after the visualiser fix size and rate; sync=false lets fakesink take frames
    // without waiting for their timestamps, and signal-handoffs=true is needed for the handoff
    // signal that counts them.
    const std::string description = "filesrc location=" + TheSong().Wav() + " ! wavparse ! audioconvert ! " +
                                    visualiser + " ! video/x-raw,width=" + std::to_string(Width) +
                                    ",height=" + std::to_string(Height) + ",framerate=" + std::to_string(Fps) +
                                    "/1 ! fakesink name=out sync=false signal-handoffs=true";
    GError* parseError = nullptr;
    GstElement* pipeline = gst_parse_launch(description.c_str(), &parseError);
    if (parseError != nullptr) {
        *error = parseError->message;
        g_clear_error(&parseError);
        // The parser can return a partial pipeline along with an error, so both need freeing.
        if (pipeline != nullptr) {
            gst_object_unref(pipeline);
        }
        return -1;
    }
    long frames = 0;
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "out");
    g_signal_connect(sink, "handoff", G_CALLBACK(CountFrame), &frames);
    // gst_bin_get_by_name returned a reference of its own; the pipeline keeps the sink alive.
    gst_object_unref(sink);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    // Blocks until the stream ends, an error arrives or 300 seconds pass, in which last case the
    // message is null.
    GstMessage* message = gst_bus_timed_pop_filtered(bus, 300 * GST_SECOND,
                                                     static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    if (message == nullptr || GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
        *error = message == nullptr ? "no end within 300 seconds" : "the pipeline failed";
        frames = -1;
    }
    if (message != nullptr) {
        gst_message_unref(message);
    }
    gst_object_unref(bus);
    // Stops the streaming threads before frames goes out of scope, as CountFrame writes to it
    // through a pointer. GStreamer also requires the NULL state before the last reference is
    // dropped.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return frames;
}

void ReportFps(benchmark::State& state, long frames, double seconds, double cpuSeconds) {
    if (frames <= 0 || seconds <= 0.0) {
        return;
    }
    // Finished numbers, not benchmark rates, since callers bring their own clock: 300 frames from
    // one pass in 2 seconds give 150 fps and an x_realtime of 10 / 2 = 5.
    state.counters["fps"] = static_cast<double>(frames) / seconds;
    state.counters["cpu_cores"] = cpuSeconds / seconds;
    state.counters["frames"] = static_cast<double>(frames) / static_cast<double>(state.iterations());
    state.counters["x_realtime"] = SongSeconds * static_cast<double>(state.iterations()) / seconds;
}

void MeasurePipeline(benchmark::State& state, const std::string& visualiser) {
    if (!TheSong().Ok()) {
        state.SkipWithError("cannot write the song");
        return;
    }
    long frames = 0;
    double seconds = 0.0;
    const double cpuBefore = ProcessCpuSeconds();
    for (auto _ : state) {
        std::string error;
        // The clock covers building and tearing down the pipeline as well as running it.
        const auto start = std::chrono::steady_clock::now();
        const long made = RunPipeline(visualiser, &error);
        seconds += SecondsSince(start);
        if (made < 0) {
            state.SkipWithError(error.c_str());
            return;
        }
        frames += made;
    }
    ReportFps(state, frames, seconds, ProcessCpuSeconds() - cpuBefore);
}

void Element(benchmark::State& state) { MeasurePipeline(state, "zqvisual effect=" + std::to_string(state.range(0))); }
void Goom(benchmark::State& state) { MeasurePipeline(state, "goom"); }

void ZqvisRender(benchmark::State& state) {
    if (!TheSong().Ok()) {
        state.SkipWithError("cannot write the song");
        return;
    }
    ModuleLibrary module;
    std::string error;
    if (!module.Load(DefaultModulePath(), &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    SongStream song;
    std::size_t songFrames = 0;
    // Measured once, ahead of the loop and of the CPU reading, so its cost is in none of the
    // figures.
    if (!song.Open(TheSong().Wav(), &error) || !song.Measure(SIZE_MAX, &songFrames, &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    RenderPlan plan;
    plan.audioPath = TheSong().Wav();
    plan.output = TheSong().Scratch("video.mp4");
    plan.effects = {static_cast<int>(state.range(0))};
    plan.width = Width;
    plan.height = Height;
    plan.fps = Fps;
    long frames = 0;
    double seconds = 0.0;
    double drawSeconds = 0.0;
    const double cpuBefore = ProcessCpuSeconds();
    for (auto _ : state) {
        RenderTimings timings;
        VideoRenderer renderer(module);
        if (!renderer.Render(
                song, songFrames, plan, [](long, long) {}, &timings, &error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        frames += timings.frames;
        // Wall time comes from the renderer's own timings, not from a clock around the call.
        seconds += timings.totalSeconds;
        // The spectrum's time counts as drawing, so draw_fps includes it.
        drawSeconds += timings.drawSeconds + timings.spectrumSeconds;
    }
    ReportFps(state, frames, seconds, ProcessCpuSeconds() - cpuBefore);
    if (drawSeconds > 0.0) {
        state.counters["draw_fps"] = static_cast<double>(frames) / drawSeconds;
    }
}

// DenseRange includes both ends, so this makes seven rows. One iteration is a whole song.
BENCHMARK(Element)->DenseRange(0, 6)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ZqvisRender)->DenseRange(0, 6)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Goom)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // Takes GStreamer's own options out of argv before the benchmark library reads the rest, and
    // has to come before other GStreamer calls.
    gst_init(&argc, &argv);
    GError* error = nullptr;
    GstPlugin* plugin = gst_plugin_load_file(ZQVISUAL_PLUGIN, &error);
    if (plugin == nullptr) {
        std::fprintf(stderr, "cannot load %s: %s\n", ZQVISUAL_PLUGIN, error != nullptr ? error->message : "?");
        return 1;
    }
    // Drops only this reference; the plugin's element stays registered for the pipelines.
    gst_object_unref(plugin);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
