// Frames per second of every effect as the render thread draws it: the effect's update and
// render, the software device's drawing, and the hand-over of the frame to the window. The
// clock steps 40 ms a frame, the module's own pace, and the data changes every frame, so the
// fountains carry their usual particles and the afterimage effect its trail of about 44 copies.
// Arguments: effect kind, width, height, renderer threads (0 = one per core).
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/host/music_frame.h"
#include "effects/effect_kind.h"
#include "effects/effect_manager.h"
#include "host/render_device.h"
#include "platform/d3d8/device_profile.h"
#include "platform/win32/host_window.h"
#include "resources/module_pictures.h"

namespace {

constexpr uint32_t MillisecondsPerFrame = 40;
// Frames drawn before timing starts, so the fountains and the trail have filled up.
constexpr uint32_t WarmUpFrames = 100;

void IgnoreFrame(void*, const void*, int, int, int, uint32_t) {}

void EffectFrames(benchmark::State& state) {
    const auto kind = static_cast<EffectKind>(state.range(0));
    zq::d3d8::DeviceProfile profile = zq::d3d8::DefaultDeviceProfile();
    profile.rendererThreads = static_cast<unsigned>(state.range(3));
    if (!zq::d3d8::SetDeviceProfile(profile)) {
        state.SkipWithError("cannot set the device profile");
        return;
    }
    UseVirtualClock(1);
    const HMODULE pictures = RegisterModulePictures(nullptr);
    HWND window = CreateHostWindow(static_cast<int>(state.range(1)), static_cast<int>(state.range(2)), &IgnoreFrame,
                                   nullptr);
    IDirect3D8* direct3d = nullptr;
    IDirect3DDevice8* device = nullptr;
    if (CreateRenderDevice(&direct3d, &device, window) == S_OK) {
        EffectManager manager;
        if (manager.StartEffect(direct3d, device, window, "bench", kind, 576, 576)) {
            std::vector<BYTE> data(576);
            uint32_t frame = 0;
            auto drawFrame = [&] {
                FillMusicFrame(data, frame);
                SetVirtualTime(frame * MillisecondsPerFrame);
                manager.UpdateEffect(data.data(), data.data());
                manager.RenderEffect(MillisecondsPerFrame);
                ++frame;
            };
            while (frame < WarmUpFrames) {
                drawFrame();
            }
            for (auto _ : state) {
                drawFrame();
            }
            state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                       benchmark::Counter::kIsRate);
        } else {
            state.SkipWithError("the effect did not start");
        }
    } else {
        state.SkipWithError("no device");
    }
    ReleaseRenderDevice(&direct3d, &device);
    DestroyHostWindow(window);
    UnregisterModuleResources(pictures);
    UseVirtualClock(0);
    zq::d3d8::RestoreDefaultDeviceProfile();
}

void KindsSizesThreads(benchmark::internal::Benchmark* b) {
    for (EffectKind kind = 0; kind < EffectKindCount; ++kind) {
        for (const auto& [w, h] : {std::pair{640, 480}, std::pair{1280, 720}, std::pair{1920, 1080}}) {
            for (int threads : {1, 2, 0}) {
                b->Args({kind, w, h, threads});
            }
        }
        // Full HD's four times: on four threads, and on one per core.
        for (int threads : {4, 0}) {
            b->Args({kind, 3840, 2160, threads});
        }
    }
    // CPU time is the whole process's, renderer threads included: on a busy machine it moves less
    // than the real time does.
    b->ArgNames({"kind", "width", "height", "threads"})
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->MeasureProcessCPUTime();
}

}  // namespace

BENCHMARK(EffectFrames)->Apply(KindsSizesThreads);

BENCHMARK_MAIN();
