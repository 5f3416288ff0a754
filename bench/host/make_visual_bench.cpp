// How long the player waits in MakeVisual while the render thread draws effect 0: the copy into
// the module's buffers and the signal, never a frame.
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <vector>

#include "host/module_lifetime.h"
#include "host/visual_exports.h"
#include "platform/win32/host_window.h"

namespace {

void IgnoreFrame(void*, const void*, int, int, int, uint32_t) {}

void MakeVisualWhileDrawing(benchmark::State& state) {
    const auto bytes = static_cast<UINT>(state.range(0));
    CreateModuleEvents();
    HWND window = CreateHostWindow(640, 480, IgnoreFrame, nullptr);
    std::array<unsigned char, 64> host{};
    const auto handle = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window));
    std::memcpy(host.data() + 32, &handle, sizeof handle);
    InitVisual(host.data());
    int result = 0;
    SetEffect(host.data(), "bench", 0, bytes, bytes, &result);
    std::vector<unsigned char> data(bytes, 90);
    while (MakeVisual(data.data(), data.data()) != 2) {
        Sleep(1);
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(MakeVisual(data.data(), data.data()));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 2 * bytes);
    ReleaseEffect();
    ReleaseVisual();
    DestroyHostWindow(window);
    DestroyModuleEvents();
}

}  // namespace

BENCHMARK(MakeVisualWhileDrawing)->Arg(576)->Arg(65536)->UseRealTime();

BENCHMARK_MAIN();
