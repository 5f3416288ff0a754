// The module at its own pace, as a player drives it: each effect started through the exports and
// fed 25 data blocks a second by the real clock, the render thread drawing as blocks arrive.
// Reports the whole process's CPU time per second of playing ("cores": the player's thread, the
// render thread and the renderer's workers together) and the frames the window receives per
// second ("fps"). Each iteration is one 40 ms block; the time columns are per block.
// Arguments: effect kind, width, height, renderer threads (0 = one per core).
#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <thread>
#include <vector>

#include "bench/host/music_frame.h"
#include "host/visual_exports.h"
#include "platform/d3d8/device_profile.h"
#include "platform/win32/host_window.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto BlockPeriod = std::chrono::milliseconds(40);
constexpr UINT BlockBytes = 576;
// Blocks sent before measuring, so the fountains carry their particles and the trail is full.
constexpr std::uint32_t WarmUpBlocks = 75;
constexpr std::uint32_t MeasuredBlocks = 125;  // five seconds of playing
constexpr int StateRunning = 2;                // what MakeVisual answers while an effect draws
constexpr DWORD StartLimitMilliseconds = 10000;

void CountFrame(void* context, const void*, int, int, int, uint32_t) {
    static_cast<std::atomic<std::uint64_t>*>(context)->fetch_add(1, std::memory_order_relaxed);
}

double ProcessCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The player's record: only the window handle at byte offset 32 is read.
std::array<unsigned char, 64> PlayerRecord(HWND window) {
    std::array<unsigned char, 64> record{};
    const auto handle = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window));
    std::memcpy(record.data() + 32, &handle, sizeof handle);
    return record;
}

// Sends blocks until the effect runs; false when it does not within the limit.
bool AwaitRunning(const std::vector<BYTE>& data) {
    const DWORD start = GetTickCount();
    while (MakeVisual(data.data(), data.data()) != StateRunning) {
        if (GetTickCount() - start > StartLimitMilliseconds) {
            return false;
        }
        Sleep(1);
    }
    return true;
}

void PlayAtModulePace(benchmark::State& state) {
    const auto kind = static_cast<int>(state.range(0));
    if (kind >= GetVisualCount()) {
        state.SkipWithError("no such effect");
        return;
    }
    zq::d3d8::DeviceProfile profile = zq::d3d8::DefaultDeviceProfile();
    profile.rendererThreads = static_cast<unsigned>(state.range(3));
    if (!zq::d3d8::SetDeviceProfile(profile)) {
        state.SkipWithError("cannot set the device profile");
        return;
    }
    std::atomic<std::uint64_t> frames{0};
    HWND window = CreateHostWindow(static_cast<int>(state.range(1)), static_cast<int>(state.range(2)), &CountFrame,
                                   &frames);
    const std::array<unsigned char, 64> host = PlayerRecord(window);
    std::vector<BYTE> data(BlockBytes);
    int started = 0;
    if (InitVisual(host.data()) != 0 && SetEffect(host.data(), "bench", kind, BlockBytes, BlockBytes, &started) != 0 &&
        AwaitRunning(data)) {
        std::uint32_t block = 0;
        Clock::time_point due = Clock::now();
        auto playBlock = [&] {
            FillMusicFrame(data, block++);
            MakeVisual(data.data(), data.data());
            due += BlockPeriod;
            std::this_thread::sleep_until(due);
        };
        while (block < WarmUpBlocks) {
            playBlock();
        }
        const std::uint64_t framesBefore = frames.load();
        const double cpuBefore = ProcessCpuSeconds();
        const Clock::time_point before = Clock::now();
        for (auto _ : state) {
            playBlock();
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - before).count();
        state.counters["cores"] = (ProcessCpuSeconds() - cpuBefore) / seconds;
        state.counters["fps"] = static_cast<double>(frames.load() - framesBefore) / seconds;
    } else {
        state.SkipWithError("the effect did not start");
    }
    ReleaseEffect();
    ReleaseVisual();
    DestroyHostWindow(window);
    zq::d3d8::RestoreDefaultDeviceProfile();
}

void KindsSizesThreads(benchmark::internal::Benchmark* b) {
    for (int kind = 0; kind < GetVisualCount(); ++kind) {
        for (const auto& [w, h] : {std::pair{1280, 720}, std::pair{1920, 1080}}) {
            for (int threads : {1, 2, 0}) {
                b->Args({kind, w, h, threads});
            }
        }
        for (int threads : {4, 0}) {
            b->Args({kind, 3840, 2160, threads});
        }
    }
    b->ArgNames({"kind", "width", "height", "threads"})
        ->Iterations(MeasuredBlocks)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->MeasureProcessCPUTime();
}

}  // namespace

BENCHMARK(PlayAtModulePace)->Apply(KindsSizesThreads);

BENCHMARK_MAIN();
