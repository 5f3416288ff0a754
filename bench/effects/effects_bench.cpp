/*
 * Times the effects' matrix, colour and line-update arithmetic on the CPU. Each BENCHMARK line
 * registers the function above it with Google Benchmark, and the main at the end runs them. Inputs
 * are built ahead of the timed loops, and DoNotOptimize and ClobberMemory keep the compiler from
 * dropping results that nothing reads.
 */
#include <benchmark/benchmark.h>

#include <vector>

#include "effects/color_hls.h"
#include "effects/geometry.h"
#include "effects/spinning_line_effect.h"

namespace {

void BM_MultiplyMatrices(benchmark::State& state) {
    D3DMATRIX a, b, out;
    YawPitchRollMatrix(&a, 0.3f, 0.2f, 0.1f);
    TranslationMatrix(&b, 1, 2, 3);
    for (auto _ : state) {
        benchmark::DoNotOptimize(MultiplyMatrices(&out, &a, &b));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MultiplyMatrices);

void BM_YawPitchRollMatrix(benchmark::State& state) {
    D3DMATRIX out;
    float angle = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(YawPitchRollMatrix(&out, angle, 0.5f * angle, 0.25f * angle));
        angle += 0.001f;
    }
}
BENCHMARK(BM_YawPitchRollMatrix);

void BM_LookAtMatrixLH(benchmark::State& state) {
    const D3DVECTOR eye = {0, 4, -4}, at = {0, -1, 0}, up = {0, 1, 0};
    D3DMATRIX out;
    for (auto _ : state) {
        benchmark::DoNotOptimize(LookAtMatrixLH(&out, &eye, &at, &up));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_LookAtMatrixLH);

void BM_AdjustColorHLS(benchmark::State& state) {
    FloatColor colour = {0.9f, 0.4f, 0.1f, 1};
    for (auto _ : state) {
        // The colour is passed by address and not reset, so whatever one pass leaves in it is the
        // next pass's input.
        AdjustColorHLS(&colour, 1.25f, 0, 0);
        benchmark::DoNotOptimize(colour);
    }
}
BENCHMARK(BM_AdjustColorHLS);

// One frame's data into the line (the effect's whole per-frame CPU work besides the copy).
void BM_SpinningLineUpdate(benchmark::State& state) {
    std::vector<BYTE> frame(SpinningLineEffect::PointCount);
    for (size_t i = 0; i < frame.size(); ++i) {
        // The cast keeps the low eight bits, so the ramp wraps: i = 36 gives 252, i = 37 gives 259
        // - 256 = 3.
        frame[i] = static_cast<BYTE>(i * 7);
    }
    SpinningLineEffect effect;
    for (auto _ : state) {
        effect.Update(frame.data(), nullptr);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(frame.size()));
}
BENCHMARK(BM_SpinningLineUpdate);

}  // namespace

BENCHMARK_MAIN();
