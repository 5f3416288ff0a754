// The picture must not depend on how many threads draw it.
#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <thread>
#include <vector>

#include "platform/d3d8/raster/worker_pool.h"
#include "tests/platform_raster/canvas.h"

namespace zq::raster::testing {
namespace {

// A scene that puts every primitive kind across many tiles: textured, fogged, blended
// triangles, line strips and point sprites, all overlapping so the drawing order shows.
std::vector<std::uint32_t> DrawScene(unsigned threads) {
    Canvas canvas(300, 200);
    canvas.renderer.SetThreadCount(threads);
    canvas.Clear(0x00102030u);
    std::vector<std::uint32_t> texels(64 * 64);
    for (std::size_t i = 0; i < texels.size(); ++i) {
        texels[i] = 0x80000000u | static_cast<std::uint32_t>(i * 2654435761u >> 8);
    }
    PipelineState& s = canvas.state;
    s.texture = MakeTexture(64, 64, texels);
    s.stage0.magFilter = D3DTEXF_LINEAR;
    s.stage0.minFilter = D3DTEXF_LINEAR;
    s.stage0.colorArg2 = D3DTA_DIFFUSE;
    s.stage0.alphaOp = D3DTOP_MODULATE;
    s.stage0.alphaArg2 = D3DTA_DIFFUSE;
    s.states.alphaBlendEnable = TRUE;
    s.states.srcBlend = D3DBLEND_SRCALPHA;
    s.states.destBlend = D3DBLEND_INVSRCALPHA;
    s.states.cullMode = D3DCULL_NONE;
    s.projection = D3DMATRIX{};
    s.projection._11 = 1.0f;
    s.projection._22 = 1.0f;
    s.projection._33 = 0.9f;
    s.projection._34 = 1.0f;
    s.projection._43 = -0.9f;
    s.states.fogEnable = TRUE;
    s.states.fogTableMode = D3DFOG_EXP;
    s.states.fogDensity = 0.15f;
    s.states.fogColor = 0x00406080u;

    std::vector<ColoredTexturedVertex> triangles;
    for (int i = 0; i < 60; ++i) {
        const float a = static_cast<float>(i) * 0.7f;
        const float z = 1.5f + static_cast<float>(i % 7);
        for (int k = 0; k < 3; ++k) {
            const float b = a + static_cast<float>(k) * 2.1f;
            triangles.push_back({std::cos(b) * z * 0.9f, std::sin(b) * z * 0.7f, z + static_cast<float>(k),
                                 0x90000000u | (0x00FF7F3Fu * static_cast<std::uint32_t>(i + k + 1)),
                                 std::cos(b) * 3.0f, std::sin(b) * 2.0f});
        }
    }
    canvas.Draw(D3DPT_TRIANGLELIST, triangles, ColoredTexturedFvf, 60);

    std::vector<ColoredTexturedVertex> strip;
    for (int i = 0; i < 50; ++i) {
        const float t = static_cast<float>(i) / 49.0f;
        strip.push_back({-3.0f + 6.0f * t, std::sin(t * 9.0f) * 2.0f, 2.0f + 4.0f * t, 0xC0FFFFFFu, t, t});
    }
    canvas.Draw(D3DPT_LINESTRIP, strip, ColoredTexturedFvf, 49);

    s.states.pointSpriteEnable = TRUE;
    s.states.pointScaleEnable = TRUE;
    s.states.pointSize = 0.2f;
    s.states.pointScaleA = 0.0f;
    s.states.pointScaleC = 1.0f;
    s.states.srcBlend = D3DBLEND_ONE;
    s.states.destBlend = D3DBLEND_ONE;
    std::vector<ColoredVertex> points;
    for (int i = 0; i < 300; ++i) {
        const float a = static_cast<float>(i) * 0.37f;
        points.push_back(
            {std::cos(a) * 2.5f, std::sin(a * 1.3f) * 1.8f, 2.0f + static_cast<float>(i % 11) * 0.5f, 0xFF204080u});
    }
    canvas.Draw(D3DPT_POINTLIST, points, ColoredFvf, 300);
    return canvas.Pixels();
}

TEST(Threads, SameImageWhateverTheThreadCount) {
    const std::vector<std::uint32_t> single = DrawScene(1);
    std::size_t drawn = 0;
    for (std::uint32_t p : single) {
        drawn += (p & 0xFFFFFFu) != 0x102030u ? 1 : 0;
    }
    ASSERT_GT(drawn, single.size() / 4);  // the scene really covers the target
    for (unsigned threads : {2u, 3u, 8u}) {
        EXPECT_EQ(DrawScene(threads), single) << threads << " threads";
    }
}

// Busy tiles are drawn in a private copy and put back, the others in place: either way pixels
// no draw touches keep what the target held before, blends read it, and the padding at the end
// of each row stays as it was. The rows start off any cache-line boundary and have a pitch that
// is not a whole number of tiles. One layer leaves the tiles nearly idle, six make them busy.
TEST(Threads, DrawsOverOldPixelsAndLeavesRowPaddingAlone) {
    constexpr int Width = 150, Height = 90, Pitch = Width + 5, Offset = 3;
    constexpr std::uint32_t Padding = 0x5A5A5A5Au;
    auto oldPixel = [](int x, int y) {
        return 0xFF000000u | static_cast<std::uint32_t>((x * 7919 + y * 104729) & 0xFFFFFF);
    };
    for (const int layers : {1, 6}) {
        SCOPED_TRACE(layers);
        std::vector<std::uint32_t> reference;
        for (unsigned threads : {1u, 3u}) {
            std::vector<std::uint32_t> memory(static_cast<std::size_t>(Pitch * Height + Offset), Padding);
            std::uint32_t* pixels = memory.data() + Offset;
            for (int y = 0; y < Height; ++y) {
                for (int x = 0; x < Width; ++x) {
                    pixels[y * Pitch + x] = oldPixel(x, y);
                }
            }
            Canvas canvas(Width, Height);
            canvas.renderer.SetThreadCount(threads);
            canvas.renderer.SetTarget({pixels, Width, Height, Pitch * 4});
            const D3DRECT band = {70, 10, 140, 20};
            canvas.renderer.Clear(canvas.state.viewport, 1, &band, 0x00FF0000u);
            canvas.state.states.alphaBlendEnable = TRUE;
            canvas.state.states.srcBlend = D3DBLEND_SRCALPHA;
            canvas.state.states.destBlend = D3DBLEND_INVSRCALPHA;
            canvas.state.states.cullMode = D3DCULL_NONE;
            canvas.state.stage0.alphaOp = D3DTOP_SELECTARG2;  // the diffuse alpha
            const std::vector<ColoredVertex> triangle = {{canvas.X(-50), canvas.Y(-50), 0.5f, 0x80FFFFFFu},
                                                         {canvas.X(130), canvas.Y(30), 0.5f, 0x80FFFFFFu},
                                                         {canvas.X(20), canvas.Y(200), 0.5f, 0x80FFFFFFu}};
            for (int i = 0; i < layers; ++i) {
                ASSERT_EQ(canvas.Draw(D3DPT_TRIANGLELIST, triangle, ColoredFvf, 1), D3D_OK);
            }
            canvas.renderer.Finish();

            EXPECT_EQ(pixels[5 * Pitch + 140], oldPixel(140, 5));  // beyond every draw
            EXPECT_EQ(pixels[15 * Pitch + 140 - 1], 0xFFFF0000u);  // cleared, outside the triangle
            // White at half over the old, once per layer; each product is rounded on its own:
            // 255 x 128 / 255 plus old x 127 / 255.
            std::uint32_t expected = oldPixel(10, 10) & 0xFF;
            for (int i = 0; i < layers; ++i) {
                expected = 128 + (expected * 127 + 127) / 255;
            }
            EXPECT_EQ(pixels[10 * Pitch + 10] & 0xFF, expected);
            for (int y = 0; y < Height; ++y) {
                for (int x = Width; x < Pitch && y * Pitch + x < Pitch * Height; ++x) {
                    ASSERT_EQ(pixels[y * Pitch + x], Padding) << x << ", " << y;
                }
            }
            EXPECT_EQ(memory[0], Padding);
            std::vector<std::uint32_t> picture(memory.begin(), memory.end());
            if (threads == 1) {
                reference = picture;
            } else {
                EXPECT_EQ(picture, reference);
            }
        }
    }
}

// Stages that follow each other at once find the workers still polling; stages after a pause
// find them asleep. Either way every job runs exactly once per stage, and its writes are there
// when the stage returns.
TEST(Threads, PoolRunsEveryJobOnceWhetherItsWorkersPollOrSleep) {
    WorkerPool pool(4);
    std::vector<int> runs(257);
    for (int stage = 0; stage < 60; ++stage) {
        const auto jobs = static_cast<unsigned>(1 + stage * 37 % runs.size());
        std::fill(runs.begin(), runs.end(), 0);
        pool.Run(jobs, [&](unsigned i) { ++runs[i]; });
        for (unsigned i = 0; i < runs.size(); ++i) {
            ASSERT_EQ(runs[i], i < jobs ? 1 : 0) << "stage " << stage << ", job " << i;
        }
        if (stage % 10 == 9) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
}

// Stages of one or two jobs end before a woken worker gets to them, so it reaches the next stage
// late, and workers not called to a stage may still be polling and join it; a stage must still
// hand each of its jobs out once, to its own job function, and the caller must not wait for
// workers that took nothing.
TEST(Threads, PoolHandsEveryStageItsOwnJobsWhenWorkersArriveLate) {
    struct Case {
        unsigned participants;
        std::vector<unsigned> jobCounts;  // repeated in turn, stage after stage
        std::vector<unsigned> sharers;    // likewise
    };
    const Case cases[] = {
        {2, {2, 2, 3}, {2}},
        {3, {2, 1, 5}, {3, 1, 2}},
        {8, {2, 3, 40, 2}, {8}},
        {8, {200, 7}, {8, 3, 1, 5}},
    };
    for (const Case& c : cases) {
        WorkerPool pool(c.participants);
        std::vector<int> runs(256);
        std::vector<int> stageSeen(256);
        for (int stage = 0; stage < 400; ++stage) {
            const auto turn = static_cast<std::size_t>(stage);
            const unsigned jobs = c.jobCounts[turn % c.jobCounts.size()];
            const unsigned sharers = c.sharers[turn % c.sharers.size()];
            std::fill(runs.begin(), runs.end(), 0);
            std::fill(stageSeen.begin(), stageSeen.end(), -1);
            // A new function object for every stage: a job run with an earlier stage's would
            // record that stage, or call a destroyed function.
            const std::function<void(unsigned)> job = [&, stage](unsigned i) {
                ++runs[i];
                stageSeen[i] = stage;
            };
            pool.Run(jobs, job, sharers);
            for (unsigned i = 0; i < runs.size(); ++i) {
                ASSERT_EQ(runs[i], i < jobs ? 1 : 0)
                    << c.participants << " participants, " << sharers << " sharing, stage " << stage << ", job " << i;
                ASSERT_EQ(stageSeen[i], i < jobs ? stage : -1)
                    << c.participants << " participants, " << sharers << " sharing, stage " << stage << ", job " << i;
            }
        }
    }
}

// The renderer lays its tiles out by these shares; together they must cover every job once,
// each sharer's a stretch no more than one job longer than another's, the others' empty.
TEST(Threads, SharesSplitTheJobsIntoNeighbouringStretchesOfEvenLength) {
    for (const unsigned participants : {1u, 2u, 3u, 7u}) {
        WorkerPool pool(participants);
        for (unsigned sharers = 1; sharers <= participants; ++sharers) {
            for (const unsigned jobs : {0u, 1u, 2u, 6u, 7u, 135u, 4096u}) {
                const auto where = ::testing::Message()
                                   << participants << " participants, " << sharers << " sharing " << jobs << " jobs";
                EXPECT_EQ(pool.ShareStart(0, jobs, sharers), 0u) << where;
                for (unsigned p = 0; p < participants; ++p) {
                    const unsigned length = pool.ShareStart(p + 1, jobs, sharers) - pool.ShareStart(p, jobs, sharers);
                    const bool even = length == jobs / sharers || length == jobs / sharers + 1;
                    EXPECT_TRUE(p < sharers ? even : length == 0) << where << ", share " << p << ": " << length;
                }
                EXPECT_EQ(pool.ShareStart(participants, jobs, sharers), jobs) << where;
            }
        }
    }
}

// Too little work for a thread keeps the stage on the caller; much work wakes them all.
TEST(Threads, SharersGrowWithTheWorkUpToEveryParticipant) {
    WorkerPool pool(4);
    EXPECT_EQ(pool.SharersFor(0, 1000), 1u);
    EXPECT_EQ(pool.SharersFor(999, 1000), 1u);
    EXPECT_EQ(pool.SharersFor(1000, 1000), 2u);
    EXPECT_EQ(pool.SharersFor(2500, 1000), 3u);
    EXPECT_EQ(pool.SharersFor(std::uint64_t{1} << 40, 1000), 4u);
    EXPECT_EQ(pool.SharersFor(5, 0), 4u);
}

// Zero means one thread per processor the caller may run on (taskset, a container's CPU set),
// not per processor of the machine.
TEST(Threads, CountIsSettableAndZeroMeansOnePerAllowedProcessor) {
    Renderer renderer;
    renderer.SetThreadCount(3);
    EXPECT_EQ(renderer.ThreadCount(), 3u);

    cpu_set_t before;
    ASSERT_EQ(sched_getaffinity(0, sizeof(before), &before), 0);
    renderer.SetThreadCount(0);
    EXPECT_EQ(renderer.ThreadCount(), static_cast<unsigned>(CPU_COUNT(&before)));

    // The calling thread's own set, narrowed to its first processor.
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &before)) {
            CPU_SET(cpu, &one);
            break;
        }
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof(one), &one), 0);
    renderer.SetThreadCount(0);
    const unsigned narrowed = renderer.ThreadCount();
    ASSERT_EQ(sched_setaffinity(0, sizeof(before), &before), 0);
    EXPECT_EQ(narrowed, 1u);
}

}  // namespace
}  // namespace zq::raster::testing
