// Frames per second of effect 0 as the render thread draws it: the effect's update and render,
// the software device's drawing, and the hand-over of the frame to the window.
// Arguments: width, height, renderer threads (0 = one per core).
#include <benchmark/benchmark.h>

#include <vector>

#include "effects/effect_manager.h"
#include "host/render_device.h"
#include "platform/d3d8/device_profile.h"
#include "platform/win32/host_window.h"

namespace {

void IgnoreFrame(void*, const void*, int, int, int, uint32_t) {}

void SpinningLineFrames(benchmark::State& state)
{
    zq::d3d8::DeviceProfile profile = zq::d3d8::DefaultDeviceProfile();
    profile.rendererThreads = static_cast<unsigned>(state.range(2));
    if (!zq::d3d8::SetDeviceProfile(profile)) {
        state.SkipWithError("cannot set the device profile");
        return;
    }
    UseVirtualClock(1);
    HWND window = CreateHostWindow(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), &IgnoreFrame,
                                   nullptr);
    IDirect3D8* direct3d = nullptr;
    IDirect3DDevice8* device = nullptr;
    if (CreateRenderDevice(&direct3d, &device, window) == S_OK) {
        EffectManager manager;
        if (manager.StartEffect(direct3d, device, window, "bench", 0, 576, 576)) {
            // A travelling hill over a slope, new every frame, as music data would be.
            std::vector<BYTE> data(576);
            uint32_t frame = 0;
            for (auto _ : state) {
                for (std::size_t i = 0; i < data.size(); ++i) {
                    const auto hill = static_cast<int>((i * 7 + frame * 11) % 256);
                    data[i] = static_cast<BYTE>(hill > 127 ? 255 - hill : hill);
                }
                SetVirtualTime(frame * 17u);
                manager.UpdateEffect(data.data(), data.data());
                manager.RenderEffect(40);
                ++frame;
            }
            state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
        } else {
            state.SkipWithError("effect 0 did not start");
        }
    } else {
        state.SkipWithError("no device");
    }
    ReleaseRenderDevice(&direct3d, &device);
    DestroyHostWindow(window);
    UseVirtualClock(0);
    zq::d3d8::RestoreDefaultDeviceProfile();
}

void Sizes(benchmark::internal::Benchmark* b)
{
    for (const auto& [w, h] : {std::pair{640, 480}, std::pair{1280, 720}}) {
        for (int threads : {1, 2, 0}) b->Args({w, h, threads});
    }
    b->ArgNames({"width", "height", "threads"})->Unit(benchmark::kMillisecond)->UseRealTime();
}

} // namespace

BENCHMARK(SpinningLineFrames)->Apply(Sizes);

BENCHMARK_MAIN();
