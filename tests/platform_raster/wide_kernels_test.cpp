// The AVX2 kernels must give exactly what the 128-bit ones give, or the picture would depend on
// the processor it was drawn on.
#include <gtest/gtest.h>

#include "tests/platform_raster/test_random.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>
#include <utility>

#include "platform/d3d8/raster/kernel_tier.h"
#include "platform/d3d8/raster/lane_kernels.h"
#include "platform/d3d8/raster/line_walk.h"
#include "platform/d3d8/raster/pixel_pipeline.h"
#include "platform/d3d8/raster/row_coordinates.h"
#include "platform/d3d8/raster/wide_kernels.h"
#include "platform/d3d8/raster/wider_kernels.h"

namespace zq::raster {
namespace {

using Random = TestRandom;

// A level of random texels with sides below 2^maxLog: a power of two in even trials, any size
// (the pictures are 300x300, 500x500, 48x48) in odd ones.
SampledLevel RandomLevel(Random& random, int trial, unsigned maxLog) {
    SampledLevel level;
    auto side = [&] {
        return trial % 2 == 0 ? 1u << (random.Next() % maxLog) : 1u + random.Next() % ((1u << maxLog) - 1);
    };
    level.width = side();
    level.height = side();
    for (UINT i = 0; i < level.width * level.height; ++i) {
        level.texels.push_back(random.Next());
    }
    return level;
}

void CheckSamplers(UINT width, UINT height, float low, float high, float rowStep);

struct SamplerCase {
    const char* name;
    UINT width, height;
    float low, high;  // the range of u and v
    float rowStep;    // when not 0: u runs from `low` by this per pixel, v stays at `high`
};

TEST(WideKernels, FastSamplersMatchThePortableOnesTexelForTexel) {
    // Coordinates across the edges (pairs of texels that wrap or clamp), and coordinates well
    // inside a larger level (pairs side by side in memory): the wide kernel treats them apart.
    // Magnified rows read eight pixels from a few neighbouring texels of one pair of rows, which
    // the wide kernel loads at once: in the middle, up to the last texel of a row, over the
    // right edge, and from a level only eight texels wide.
    const SamplerCase cases[] = {{"across the edges", 8, 4, -3.0f, 3.0f, 0.0f},
                                 {"far outside, where the coordinates are pinned", 8, 4, -3.0e6f, 3.0e6f, 0.0f},
                                 {"inside", 64, 16, 0.1f, 0.9f, 0.0f},
                                 {"magnified row", 64, 16, 0.3f, 0.52f, 0.0011f},
                                 {"magnified up to the right edge", 64, 16, 0.93f, 0.99f, 0.0011f},
                                 {"magnified over the right edge", 64, 16, 0.97f, 0.7f, 0.0013f},
                                 {"magnified eight texels wide", 8, 8, 0.01f, 0.4f, 0.013f},
                                 {"nearly a texel per pixel", 64, 16, 0.7f, 0.3f, 0.0137f},
                                 {"a texel per pixel, clamped at the end", 16, 16, 0.2f, 0.6f, 0.0625f},
                                 {"across the edges, not a power of two", 5, 3, -3.0f, 3.0f, 0.0f},
                                 {"pinned, not a power of two", 300, 7, -3.0e6f, 3.0e6f, 0.0f},
                                 {"inside, not a power of two", 300, 300, 0.1f, 0.9f, 0.0f},
                                 {"magnified over the right edge, not a power of two", 500, 48, 0.97f, 0.7f, 0.0013f},
                                 {"a texel per pixel, not a power of two", 48, 48, 0.2f, 0.6f, 1.0f / 48.0f}};
    for (const SamplerCase& c : cases) {
        SCOPED_TRACE(c.name);
        CheckSamplers(c.width, c.height, c.low, c.high, c.rowStep);
    }
}

void CheckSamplers(UINT width, UINT height, float low, float high, float rowStep) {
    Random random;
    SampledLevel level;
    level.width = width;
    level.height = height;
    for (UINT i = 0; i < width * height; ++i) {
        level.texels.push_back(random.Next());
    }
    alignas(32) float u[BatchPixels], v[BatchPixels];
    for (int i = 0; i < BatchPixels; ++i) {
        // Whole and half texel positions are where rounding differences would show.
        const float sixteenth = static_cast<float>(i % 17) / 16.0f;
        u[i] = i % 5 == 0 ? low + (high - low) * sixteenth : random.Between(low, high);
        v[i] = i % 7 == 0 ? low + (high - low) * sixteenth : random.Between(low, high);
        if (rowStep != 0.0f) {
            u[i] = low + rowStep * static_cast<float>(i);
            v[i] = high;
        }
    }
    const D3DTEXTUREADDRESS modes[] = {D3DTADDRESS_WRAP, D3DTADDRESS_CLAMP};
    for (D3DTEXTUREFILTERTYPE filter : {D3DTEXF_POINT, D3DTEXF_LINEAR}) {
        for (D3DTEXTUREADDRESS modeU : modes) {
            for (D3DTEXTUREADDRESS modeV : modes) {
                alignas(32) std::uint32_t expected[BatchPixels];
                PortableSampler(filter, modeU, modeV)(level, u, v, BatchPixels, 0, expected);
                // 61 pixels: the lane kernels' last group is a partial one.
                const bool wide = WideKernelsAvailable();
                const SampleFunction fast[] = {wide ? WideSampler(filter, modeU, modeV, false) : nullptr,
                                               wide ? WideSampler(filter, modeU, modeV, true) : nullptr,
                                               LaneSampler(filter, modeU, modeV),
                                               WiderKernelsAvailable() ? WiderSampler(filter, modeU, modeV) : nullptr};
                for (SampleFunction kernel : fast) {
                    if (kernel == nullptr) {
                        continue;
                    }
                    alignas(32) std::uint32_t actual[BatchPixels] = {};
                    kernel(level, u, v, 61, 0, actual);
                    for (int i = 0; i < 61; ++i) {
                        ASSERT_EQ(actual[i], expected[i]) << "filter " << filter << ", modes " << modeU << "/" << modeV
                                                          << ", u " << u[i] << ", v " << v[i];
                    }
                }
            }
        }
    }
}

// Points sample at positions worked out once from their coordinates: at those positions every
// sampler must give what it gives from the coordinates themselves, for every address mode, on
// and between texel centres, and where the coordinates are pinned.
TEST(WideKernels, SamplersAtCoordinatePositionsMatchTheSamplersFromCoordinates) {
    Random random;
    const D3DTEXTUREADDRESS modes[] = {D3DTADDRESS_WRAP, D3DTADDRESS_MIRROR, D3DTADDRESS_CLAMP, D3DTADDRESS_BORDER,
                                       D3DTADDRESS_MIRRORONCE};
    for (int trial = 0; trial < 40; ++trial) {
        const SampledLevel level = RandomLevel(random, trial, 7);
        const float range = trial % 8 == 7 ? 3.0e6f : 3.0f;
        alignas(32) float u[BatchPixels], v[BatchPixels];
        for (int i = 0; i < BatchPixels; ++i) {
            // Whole and half texels are where a conversion that rounds differently would show.
            const bool centre = i % 3 == 0;
            u[i] = centre ? static_cast<float>(i % 11) * 0.5f / static_cast<float>(level.width)
                          : random.Between(-range, range);
            v[i] = centre ? static_cast<float>(i % 7) * 0.5f / static_cast<float>(level.height)
                          : random.Between(-range, range);
        }
        for (const D3DTEXTUREFILTERTYPE filter : {D3DTEXF_POINT, D3DTEXF_LINEAR}) {
            const bool linear = IsLinearFilter(filter);
            alignas(32) int fx[BatchPixels], fy[BatchPixels];
            CoordinatePositions(u, BatchPixels, static_cast<float>(level.width), linear, fx);
            CoordinatePositions(v, BatchPixels, static_cast<float>(level.height), linear, fy);
            for (const D3DTEXTUREADDRESS modeU : modes) {
                for (const D3DTEXTUREADDRESS modeV : modes) {
                    alignas(32) std::uint32_t expected[BatchPixels], actual[BatchPixels];
                    PortableSampler(filter, modeU, modeV)(level, u, v, BatchPixels, 0x12345678u, expected);
                    std::vector<PositionSampleFunction> kernels = {PortablePositionSampler(filter, modeU, modeV)};
                    if (WideKernelsAvailable() && level.width < WideLevelSideLimit) {
                        for (const bool magnifying : {false, true}) {
                            if (PositionSampleFunction wide = WidePositionSampler(filter, modeU, modeV, magnifying)) {
                                kernels.push_back(wide);
                            }
                        }
                    }
                    for (const PositionSampleFunction kernel : kernels) {
                        kernel(level, fx, fy, BatchPixels, 0x12345678u, actual);
                        for (int i = 0; i < BatchPixels; ++i) {
                            ASSERT_EQ(actual[i], expected[i])
                                << "trial " << trial << ", filter " << filter << ", modes " << modeU << "/" << modeV
                                << ", level " << level.width << "x" << level.height << ", u " << u[i] << ", v " << v[i];
                        }
                    }
                }
            }
        }
    }
}

// Random magnified spans as triangles give them: u and v start anywhere (also outside 0..1)
// and step a little per pixel, over levels of many shapes.
TEST(WideKernels, MagnifyingSamplerMatchesThePortableOneOnRandomSpans) {
    if (!WideKernelsAvailable()) {
        GTEST_SKIP() << "no AVX2 here";
    }
    Random random;
    const D3DTEXTUREADDRESS modes[] = {D3DTADDRESS_WRAP, D3DTADDRESS_CLAMP};
    for (int trial = 0; trial < 800; ++trial) {
        const SampledLevel level = RandomLevel(random, trial, 9);
        const float u0 = random.Between(-2.0f, 2.0f), v0 = random.Between(-2.0f, 2.0f);
        // Up to about a texel and a half per pixel on the wider levels.
        const float du = random.Between(-1.5f, 1.5f) / static_cast<float>(level.width);
        const float dv = random.Between(-0.2f, 0.2f) / static_cast<float>(level.height);
        const int count = 1 + static_cast<int>(random.Next() % BatchPixels);
        alignas(32) float u[BatchPixels], v[BatchPixels];
        for (int i = 0; i < BatchPixels; ++i) {
            u[i] = u0 + du * static_cast<float>(i);
            v[i] = v0 + dv * static_cast<float>(i);
        }
        for (D3DTEXTUREADDRESS modeU : modes) {
            for (D3DTEXTUREADDRESS modeV : modes) {
                alignas(32) std::uint32_t expected[BatchPixels], actual[BatchPixels];
                PortableSampler(D3DTEXF_LINEAR, modeU, modeV)(level, u, v, count, 0, expected);
                WideSampler(D3DTEXF_LINEAR, modeU, modeV, true)(level, u, v, count, 0, actual);
                for (int i = 0; i < count; ++i) {
                    ASSERT_EQ(actual[i], expected[i])
                        << "trial " << trial << ", level " << level.width << "x" << level.height << ", modes " << modeU
                        << "/" << modeV << ", pixel " << i;
                }
            }
        }
    }
}

// Compares wide kernels with the portable sampler at the same positions, for both filters,
// every pair of wrap and clamp and both magnifying choices. `positionsFor(linear, fx, fy)`
// fills the positions; `wide(filter, u, v, magnifying, out)` draws, or returns false where the
// kernel declines. Returns how many cases the wide kernels took.
template <class Positions, class Wide>
int CompareWithPortable(const SampledLevel& level, int count, Positions positionsFor, Wide wide, int trial) {
    const D3DTEXTUREADDRESS modes[] = {D3DTADDRESS_WRAP, D3DTADDRESS_CLAMP};
    int taken = 0;
    for (D3DTEXTUREFILTERTYPE filter : {D3DTEXF_POINT, D3DTEXF_LINEAR}) {
        alignas(32) int fx[BatchPixels], fy[BatchPixels];
        positionsFor(filter == D3DTEXF_LINEAR, fx, fy);
        for (D3DTEXTUREADDRESS modeU : modes) {
            for (D3DTEXTUREADDRESS modeV : modes) {
                alignas(32) std::uint32_t expected[BatchPixels];
                PortablePositionSampler(filter, modeU, modeV)(level, fx, fy, count, 0, expected);
                for (const bool magnifying : {false, true}) {
                    alignas(32) std::uint32_t actual[BatchPixels] = {};
                    if (!wide(filter, modeU, modeV, magnifying, actual)) {
                        continue;
                    }
                    ++taken;
                    for (int i = 0; i < count; ++i) {
                        EXPECT_EQ(actual[i], expected[i]) << "trial " << trial << ", filter " << filter << ", modes "
                                                          << modeU << "/" << modeV << ", level " << level.width << "x"
                                                          << level.height << ", position " << fx[i] << "," << fy[i];
                        if (actual[i] != expected[i]) {
                            return taken;
                        }
                    }
                }
            }
        }
    }
    return taken;
}

// The kernels at given positions (1/64 texel): scattered over and across the edges, and in
// runs that step a little per pixel as magnified rows do.
TEST(WideKernels, PositionSamplersMatchThePortableOnes) {
    if (!WideKernelsAvailable()) {
        GTEST_SKIP() << "no AVX2 here";
    }
    Random random;
    for (int trial = 0; trial < 1200; ++trial) {
        const SampledLevel level = RandomLevel(random, trial, 9);
        const int spanX = static_cast<int>(level.width) * 64 * 3, spanY = static_cast<int>(level.height) * 64 * 3;
        alignas(32) int fx[BatchPixels], fy[BatchPixels];
        const bool run = trial % 4 < 2;
        const int startX = static_cast<int>(random.Next() % static_cast<unsigned>(spanX)) - spanX / 3;
        const int startY = static_cast<int>(random.Next() % static_cast<unsigned>(spanY)) - spanY / 3;
        const int stepX = static_cast<int>(random.Next() % 97) - 48, stepY = static_cast<int>(random.Next() % 9) - 4;
        // Some scattered groups lie anywhere within the pin, or next to whole periods, where a
        // wrap that divides is nearest to being off by one.
        const bool far = trial % 8 >= 6;
        auto farPosition = [&](UINT side) {
            const auto pin = static_cast<int>(SamplerPin);
            if (random.Next() % 2 == 0) {
                return static_cast<int>(random.Next() % (2u * static_cast<unsigned>(pin) + 1u)) - pin;
            }
            const int period = static_cast<int>(side) * 64;
            const int periods = pin / period;
            const int k = static_cast<int>(random.Next() % (2u * static_cast<unsigned>(periods) + 1u)) - periods;
            return std::clamp(k * period + static_cast<int>(random.Next() % 129) - 64, -pin, pin);
        };
        for (int i = 0; i < BatchPixels; ++i) {
            fx[i] = run   ? startX + stepX * i
                    : far ? farPosition(level.width)
                          : static_cast<int>(random.Next() % static_cast<unsigned>(spanX)) - spanX / 3;
            fy[i] = run   ? startY + stepY * i
                    : far ? farPosition(level.height)
                          : static_cast<int>(random.Next() % static_cast<unsigned>(spanY)) - spanY / 3;
        }
        const int count = 1 + static_cast<int>(random.Next() % BatchPixels);
        CompareWithPortable(
            level, count,
            [&](bool, int* x, int* y) {
                std::copy(fx, fx + BatchPixels, x);
                std::copy(fy, fy + BatchPixels, y);
            },
            [&](D3DTEXTUREFILTERTYPE filter, D3DTEXTUREADDRESS u, D3DTEXTUREADDRESS v, bool magnifying,
                std::uint32_t* out) {
                WidePositionSampler(filter, u, v, magnifying)(level, fx, fy, count, 0, out);
                return true;
            },
            trial);
        if (HasFailure()) {
            return;
        }
    }
}

// The wide row positions drop whole periods of a wrapped axis to stay in 32 bits; that must
// never change a position's texel or weight, and rows out of 32-bit reach go the 64-bit way.
TEST(WideKernels, RowPositionsMatchThePortableOnes) {
    if (!WideKernelsAvailable()) {
        GTEST_SKIP() << "no AVX2 here";
    }
    Random random;
    auto wide = [&](std::int64_t range) {
        return static_cast<std::int64_t>(random.Next()) % range - static_cast<std::int64_t>(random.Next() % range);
    };
    for (int trial = 0; trial < 2000; ++trial) {
        const UINT size[2] = {trial % 3 == 0 ? 3u + random.Next() % 300 : 1u << (random.Next() % 12),
                              1u << (random.Next() % 12)};
        const bool wrap[2] = {random.Next() % 2 == 0, random.Next() % 2 == 0};
        // Small coordinates, far ones (thousands of periods), and ones beyond the pin.
        const std::int64_t reach = trial % 4 == 0   ? (std::int64_t{1} << 46)
                                   : trial % 4 == 1 ? (std::int64_t{1} << 34)
                                                    : (std::int64_t{1} << 24);
        RowTexels row;
        for (int axis = 0; axis < 2; ++axis) {
            row.start[axis] = wide(reach) * static_cast<std::int64_t>(1 + random.Next() % 4096);
            row.step[axis] = wide(trial % 5 == 0 ? (std::int64_t{1} << 28) : (std::int64_t{1} << 17));
        }
        const int x = static_cast<int>(random.Next() % 4096);
        const int count = 1 + static_cast<int>(random.Next() % BatchPixels);
        const bool linear = random.Next() % 2 == 0;
        alignas(32) int expectedX[BatchPixels], expectedY[BatchPixels], actualX[BatchPixels], actualY[BatchPixels];
        RowPositions(row, x, count, linear, expectedX, expectedY);
        WideRowPositions(row, x, count, linear, size, wrap, actualX, actualY);
        for (int i = 0; i < count; ++i) {
            for (int axis = 0; axis < 2; ++axis) {
                const int e = axis == 0 ? expectedX[i] : expectedY[i];
                const int a = axis == 0 ? actualX[i] : actualY[i];
                if (wrap[axis]) {
                    // Same texel within the period and the same weight.
                    const std::int64_t period = static_cast<std::int64_t>(size[axis]) * 64;
                    const std::int64_t difference = static_cast<std::int64_t>(e) - a;
                    ASSERT_EQ(difference % period, 0) << "trial " << trial << ", axis " << axis << ", pixel " << i;
                } else {
                    ASSERT_EQ(a, e) << "trial " << trial << ", axis " << axis << ", pixel " << i;
                }
            }
        }
    }
}

// The kernels along a row's fixed-point form sample what the portable samplers sample at the
// row's positions, or decline the row.
TEST(WideKernels, RowSamplersMatchThePortableSamplersAtTheRowsPositions) {
    if (!WideKernelsAvailable()) {
        GTEST_SKIP() << "no AVX2 here";
    }
    Random random;
    int taken = 0;
    for (int trial = 0; trial < 800; ++trial) {
        const SampledLevel level = RandomLevel(random, trial, 10);
        RowTexels row;
        for (int axis = 0; axis < 2; ++axis) {
            const std::int64_t size = (axis == 0 ? level.width : level.height) * RowOne;
            row.start[axis] =
                static_cast<std::int64_t>(random.Next() %
                                          static_cast<std::uint32_t>(std::min<std::int64_t>(4 * size, INT32_MAX))) -
                size;
            // Magnified mostly, sometimes a texel or more per pixel.
            const std::int64_t step = trial % 4 == 0 ? 3 * RowOne / 2 : RowOne / 3;
            row.step[axis] = static_cast<std::int64_t>(random.Next() % static_cast<std::uint32_t>(2 * step)) - step;
        }
        const int x = static_cast<int>(random.Next() % 2048);
        const int count = 1 + static_cast<int>(random.Next() % BatchPixels);
        taken += CompareWithPortable(
            level, count, [&](bool linear, int* fx, int* fy) { RowPositions(row, x, count, linear, fx, fy); },
            [&](D3DTEXTUREFILTERTYPE filter, D3DTEXTUREADDRESS u, D3DTEXTUREADDRESS v, bool magnifying,
                std::uint32_t* out) { return WideRowSampler(filter, u, v, magnifying)(level, row, x, count, 0, out); },
            trial);
        if (HasFailure()) {
            return;
        }
    }
    EXPECT_GT(taken, 0) << "the row kernels declined every row";
}

// Blending, modulation and fog all scale 8-bit channels by a x b / 255 rounded to nearest.
TEST(WideKernels, ChannelProductIsRoundedToNearestForEveryPairOfBytes) {
    for (int a = 0; a < 256; ++a) {
        alignas(16) std::uint16_t lanes[8];
        for (int b = 0; b < 256; b += 8) {
            const __m128i left = _mm_set1_epi16(static_cast<short>(a));
            const __m128i right = _mm_setr_epi16(static_cast<short>(b), static_cast<short>(b + 1),
                                                 static_cast<short>(b + 2), static_cast<short>(b + 3),
                                                 static_cast<short>(b + 4), static_cast<short>(b + 5),
                                                 static_cast<short>(b + 6), static_cast<short>(b + 7));
            _mm_store_si128(reinterpret_cast<__m128i*>(lanes), MulDiv255<Lanes128>(left, right));
            for (int k = 0; k < 8; ++k) {
                const int product = a * (b + k);
                ASSERT_EQ(lanes[k], (2 * product + 255) / 510) << a << " x " << b + k;
            }
        }
    }
}

TEST(WideKernels, BlendMatchesThePortableBlendForEveryFactorPair) {
    if (!WideKernelsAvailable()) {
        GTEST_SKIP() << "no AVX2 here";
    }
    Random random;
    // 21 pixels: two groups of eight, one of four and a single one.
    constexpr int Count = 21;
    std::uint32_t source[Count], dest[Count];
    for (int i = 0; i < Count; ++i) {
        source[i] = random.Next();
        dest[i] = random.Next();
    }
    for (D3DBLEND s : BlendFactors) {
        for (D3DBLEND d : BlendFactors) {
            std::uint32_t expected[Count], actual[Count];
            std::copy(dest, dest + Count, expected);
            std::copy(dest, dest + Count, actual);
            BlendFor<Lanes128>(s, d)(source, expected, Count);
            WideBlender(s, d)(source, actual, Count);
            for (int i = 0; i < Count; ++i) {
                ASSERT_EQ(actual[i], expected[i]) << "factors " << s << ", " << d << ", pixel " << i;
            }
        }
    }
}

TEST(WideKernels, ModulateBlendMatchesTheModulateThenTheBlend) {
    if (!WideKernelsAvailable()) {
        GTEST_SKIP() << "no AVX2 here";
    }
    Random random;
    alignas(32) std::uint32_t a[BatchPixels], b[BatchPixels], dest[BatchPixels];
    for (int i = 0; i < BatchPixels; ++i) {
        a[i] = random.Next();
        b[i] = random.Next();
        dest[i] = random.Next();
    }
    const std::pair<D3DBLEND, D3DBLEND> pairs[] = {{D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA},
                                                   {D3DBLEND_ONE, D3DBLEND_ONE},
                                                   {D3DBLEND_SRCALPHA, D3DBLEND_ONE}};
    for (const auto& [s, d] : pairs) {
        const ModulateBlendFunction fused = WideModulateBlender(s, d);
        ASSERT_NE(fused, nullptr) << "factors " << s << ", " << d;
        // Every length of a tile row: whole groups of eight and every kind of remainder.
        for (int count = 1; count <= BatchPixels; ++count) {
            alignas(32) std::uint32_t product[BatchPixels], expected[BatchPixels], actual[BatchPixels];
            std::copy(dest, dest + BatchPixels, expected);
            std::copy(dest, dest + BatchPixels, actual);
            WideModulate(a, b, product, count);
            BlendFor<Lanes128>(s, d)(product, expected, count);
            fused(a, b, product, actual, count);
            for (int i = 0; i < BatchPixels; ++i) {
                ASSERT_EQ(actual[i], expected[i])
                    << "factors " << s << ", " << d << ", count " << count << ", pixel " << i;
            }
        }
    }
    EXPECT_EQ(WideModulateBlender(D3DBLEND_DESTCOLOR, D3DBLEND_ZERO), nullptr);
}

// u, v and w of a row as one pixel at a time computes them, with and without perspective across
// the row.
TEST(WideKernels, RowCoordinatesMatchTheScalarFormula) {
    if (!WideKernelsAvailable()) {
        GTEST_SKIP() << "no AVX2 here";
    }
    Random random;
    for (const bool perspective : {false, true}) {
        for (int trial = 0; trial < 200; ++trial) {
            TriangleSetup t{};
            t.originX = random.Between(-40.0f, 700.0f);
            t.originY = random.Between(-40.0f, 700.0f);
            t.q = {random.Between(0.05f, 3.0f), perspective ? random.Between(-1e-3f, 1e-3f) : 0.0f,
                   random.Between(-1e-3f, 1e-3f)};
            t.uq = {random.Between(-5.0f, 5.0f), random.Between(-0.01f, 0.01f), random.Between(-0.01f, 0.01f)};
            t.vq = {random.Between(-5.0f, 5.0f), random.Between(-0.01f, 0.01f), random.Between(-0.01f, 0.01f)};
            const int y = static_cast<int>(random.Next() % 720);
            const int x = static_cast<int>(random.Next() % 1200);
            const int count = 1 + static_cast<int>(random.Next() % BatchPixels);
            alignas(32) float u[BatchPixels], v[BatchPixels], w[BatchPixels];
            float expectedU[BatchPixels], expectedV[BatchPixels], expectedW[BatchPixels];
            WideInterpolateRow(t, y, x, count, u, v, w);
            InterpolateRow(t, y, x, count, expectedU, expectedV, expectedW);
            for (int i = 0; i < count; ++i) {
                ASSERT_EQ(w[i], expectedW[i]) << "trial " << trial << ", pixel " << i;
                ASSERT_EQ(u[i], expectedU[i]) << "trial " << trial << ", pixel " << i;
                ASSERT_EQ(v[i], expectedV[i]) << "trial " << trial << ", pixel " << i;
            }
        }
    }
}

TEST(WideKernels, FogMatchesThePortableFogForEveryCurve) {
    if (!WideKernelsAvailable()) {
        GTEST_SKIP() << "no AVX2 here";
    }
    Random random;
    PixelBatch original;
    original.count = BatchPixels;
    for (int i = 0; i < BatchPixels; ++i) {
        original.depth[i] = random.Between(0.0f, 30.0f);
        original.color[i] = random.Next();
    }
    ShadeState shade;
    shade.fogColor = 0x00C08040u;
    shade.fogDensity = 0.13f;
    shade.fogStart = 2.0f;
    shade.fogEnd = 21.0f;
    for (D3DFOGMODE mode : {D3DFOG_EXP, D3DFOG_EXP2, D3DFOG_LINEAR}) {
        shade.fogMode = mode;
        PixelBatch expected = original;
        PixelBatch actual = original;
        FogFor<Lanes128>(shade, expected);
        WideFog(shade, actual);
        for (int i = 0; i < BatchPixels; ++i) {
            ASSERT_EQ(actual.color[i], expected.color[i]) << "mode " << mode << ", depth " << original.depth[i];
        }
    }
}

// A canvas with a margin of known pixels all round, so a write outside the target's pixels shows.
struct RunCanvas {
    static constexpr int Pitch = BatchPixels + 13;
    static constexpr int Rows = BatchPixels + 6;
    RunCanvas() {
        Random random;
        for (std::uint32_t& p : pixels) {
            p = random.Next();
        }
    }
    std::uint32_t* Origin() { return pixels.data() + 3 * Pitch + 5; }
    std::vector<std::uint32_t> pixels = std::vector<std::uint32_t>(static_cast<std::size_t>(Pitch) * Rows);
};

// Texture x one colour, fogged, blended in one pass gives what the separate stages give, for a
// row and for a line's scattered run, every fog curve, every length of batch.
TEST(WideKernels, OneColorShaderMatchesTheSeparateStages) {
    if (!WideKernelsAvailable()) {
        GTEST_SKIP() << "no AVX2 here";
    }
    Random random;
    PixelBatch original;
    for (int i = 0; i < BatchPixels; ++i) {
        original.depth[i] = random.Between(0.0f, 25.0f);
        original.texel[i] = random.Next();
    }
    original.sampled = true;
    alignas(32) int minor[BatchPixels];
    for (int& m : minor) {
        m = 40 + static_cast<int>(random.Next() % BatchPixels);
    }
    const std::pair<D3DBLEND, D3DBLEND> pairs[] = {{D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA},
                                                   {D3DBLEND_ONE, D3DBLEND_ONE},
                                                   {D3DBLEND_SRCALPHA, D3DBLEND_ONE}};
    for (const D3DFOGMODE fog : {D3DFOG_NONE, D3DFOG_EXP, D3DFOG_EXP2, D3DFOG_LINEAR}) {
        for (const auto& [s, d] : pairs) {
            PipelineState state;
            state.states.alphaBlendEnable = TRUE;
            state.states.srcBlend = s;
            state.states.destBlend = d;
            state.states.fogEnable = fog != D3DFOG_NONE;
            state.states.fogTableMode = fog;
            state.states.fogDensity = 0.13f;
            state.states.fogStart = 2.0f;
            state.states.fogEnd = 21.0f;
            state.states.fogColor = 0x00C08040u;
            state.stage0.alphaOp = D3DTOP_MODULATE;
            state.stage0.colorArg2 = state.stage0.alphaArg2 = fog == D3DFOG_EXP ? D3DTA_DIFFUSE : D3DTA_CURRENT;
            // Stage 0's current colour is the diffuse one, also where the two arguments name
            // them apart, as the curtain effects do.
            if (fog == D3DFOG_LINEAR) {
                state.stage0.colorArg2 = D3DTA_DIFFUSE;
            }
            // The processor's best tier, whatever ZQ_RASTER_TIER asks of this process.
            const ShadeState chosen = MakeShadeState(state, &KernelsOf(BestKernelTier()));
            ASSERT_NE(chosen.shadeOneColor, nullptr) << "fog " << fog << ", factors " << s << ", " << d;
            ShadeState separate = chosen;
            separate.shadeOneColor = nullptr;
            separate.modulateBlend = nullptr;
            // The one the draw chose, and each width this processor runs.
            std::vector<OneColorShadeFunction> kernels = {chosen.shadeOneColor, WideOneColorShader(fog, s, d)};
            if (WiderKernelsAvailable()) {
                kernels.push_back(WiderOneColorShader(fog, s, d));
            }
            for (const OneColorShadeFunction kernel : kernels) {
                ASSERT_NE(kernel, nullptr) << "fog " << fog << ", factors " << s << ", " << d;
                ShadeState fused = chosen;
                fused.shadeOneColor = kernel;
                for (int count = 1; count <= BatchPixels; ++count) {
                    const std::uint32_t color = random.Next();
                    PixelBatch viaStages = original, viaKernel = original;
                    viaStages.count = viaKernel.count = count;
                    std::fill(viaStages.diffuse, viaStages.diffuse + count, color);
                    viaKernel.oneDiffuse = true;
                    viaKernel.diffuseColor = color;
                    // A row, a run along x (minor is the row) and a run along y (minor is the column).
                    for (int kind = 0; kind < 3; ++kind) {
                        RunCanvas expected, actual;
                        auto target = [&](RunCanvas& canvas) {
                            if (kind == 0) {
                                return BatchTarget{canvas.Origin() + 2 * RunCanvas::Pitch};
                            }
                            if (kind == 1) {
                                return BatchTarget{canvas.Origin(), minor, 40, RunCanvas::Pitch, 1};
                            }
                            return BatchTarget{canvas.Origin(), minor, 40, 1, RunCanvas::Pitch};
                        };
                        ShadePixels(separate, nullptr, viaStages, target(expected));
                        ShadePixels(fused, nullptr, viaKernel, target(actual));
                        ASSERT_EQ(actual.pixels, expected.pixels) << "fog " << fog << ", factors " << s << ", " << d
                                                                  << ", count " << count << ", kind " << kind;
                    }
                }
            }
        }
    }
    PipelineState unfused;
    unfused.states.alphaBlendEnable = TRUE;
    unfused.states.srcBlend = D3DBLEND_DESTCOLOR;
    unfused.states.destBlend = D3DBLEND_ZERO;
    EXPECT_EQ(MakeShadeState(unfused, &KernelsOf(BestKernelTier())).shadeOneColor, nullptr);
    unfused.states.srcBlend = D3DBLEND_SRCALPHA;
    unfused.states.destBlend = D3DBLEND_INVSRCALPHA;
    unfused.states.alphaTestEnable = TRUE;
    unfused.states.alphaFunc = D3DCMP_GREATER;
    EXPECT_EQ(MakeShadeState(unfused, &KernelsOf(BestKernelTier())).shadeOneColor, nullptr);
}

// A line's run: the wide kernel's values are the baseline ones, and the minor coordinate of every
// column is the one the rasteriser finds the run's ends with, one column at a time.
TEST(WideKernels, LineRunsMatchTheBaselineAndTheColumnByColumnMinor) {
    Random random;
    for (int trial = 0; trial < 200; ++trial) {
        LineWalk walk;
        walk.major0 = random.Between(-5.0f, 300.0f);
        const float span = random.Between(-200.0f, 200.0f);
        walk.inverseSpan = 1.0f / (span == 0.0f ? 1.0f : span);
        walk.minor0 = random.Between(-5.0f, 300.0f);
        // Whole and half pixels are where rounding would differ.
        walk.minorRun = trial % 3 == 0 ? static_cast<float>(trial % 40) * 0.5f : random.Between(-150.0f, 150.0f);
        walk.q0 = random.Between(0.05f, 2.0f);
        walk.dq = random.Between(-0.04f, 1.0f);
        walk.u0 = random.Between(-3.0f, 3.0f);
        walk.du = random.Between(-3.0f, 3.0f);
        walk.v0 = random.Between(-3.0f, 3.0f);
        walk.dv = random.Between(-3.0f, 3.0f);
        const int first = static_cast<int>(random.Next() % 300) - 10;
        const int count = 1 + static_cast<int>(random.Next() % BatchPixels);
        alignas(32) float t[2][BatchPixels], u[2][BatchPixels], v[2][BatchPixels], w[2][BatchPixels];
        alignas(32) int minor[2][BatchPixels];
        LineRun(walk, first, count, true, t[0], minor[0], u[0], v[0], w[0]);
        for (int k = 0; k < count; ++k) {
            ASSERT_EQ(minor[0][k], MinorAt(walk, first + k)) << "trial " << trial << ", pixel " << k;
        }
        std::vector<decltype(&LineRun)> runs;
        if (WideKernelsAvailable()) {
            runs.push_back(WideLineRun);
        }
        if (WiderKernelsAvailable()) {
            runs.push_back(WiderLineRun);
        }
        for (const auto run : runs) {
            run(walk, first, count, true, t[1], minor[1], u[1], v[1], w[1]);
            for (int k = 0; k < count; ++k) {
                SCOPED_TRACE(::testing::Message() << "trial " << trial << ", pixel " << k);
                ASSERT_EQ(minor[1][k], minor[0][k]);
                ASSERT_EQ(std::memcmp(&t[1][k], &t[0][k], sizeof(float)), 0);
                ASSERT_EQ(std::memcmp(&u[1][k], &u[0][k], sizeof(float)), 0);
                ASSERT_EQ(std::memcmp(&v[1][k], &v[0][k], sizeof(float)), 0);
                ASSERT_EQ(std::memcmp(&w[1][k], &w[0][k], sizeof(float)), 0);
            }
        }
    }
}

// The shortcut that keeps a segment's columns without looking at them: wherever it says so,
// every column between the ends has its minor coordinate inside, column by column.
TEST(LineWalks, MinorStaysWithinOnlyWhereEveryColumnIs) {
    Random random;
    int kept = 0;
    for (int trial = 0; trial < 2000; ++trial) {
        const float major0 = random.Between(0.0f, 1280.0f);
        const float major1 = trial % 4 == 0 ? major0 + static_cast<float>(trial % 9) : random.Between(0.0f, 1280.0f);
        const float minor0 = random.Between(0.0f, 720.0f);
        // Ends on whole and half pixels too, where rounding decides.
        const float minor1 = trial % 3 == 0 ? std::round(minor0 * 2.0f) * 0.5f + static_cast<float>(trial % 5) * 0.5f
                                            : minor0 + random.Between(-40.0f, 40.0f);
        if (major1 == major0) {
            continue;
        }
        const LineWalk walk = {major0, 1.0f / (major1 - major0), minor0, minor1 - minor0, 1, 0, 0, 0, 0, 0};
        const int low = static_cast<int>(random.Next() % 6) * 128;
        const int high = low + 128;
        if (!MinorStaysWithin(walk, low, high)) {
            continue;
        }
        ++kept;
        const int first = static_cast<int>(std::ceil(std::min(major0, major1)));
        const int last = static_cast<int>(std::floor(std::max(major0, major1)));
        for (int column = first; column <= last; ++column) {
            const int m = MinorAt(walk, column);
            ASSERT_TRUE(m >= low && m < high) << "trial " << trial << ", column " << column << ", minor " << m;
        }
    }
    EXPECT_GT(kept, 100);
}

TEST(WideKernels, ModesWithoutAWideKernelFallBack) {
    EXPECT_EQ(WideSampler(D3DTEXF_LINEAR, D3DTADDRESS_MIRROR, D3DTADDRESS_WRAP), nullptr);
    EXPECT_EQ(WideSampler(D3DTEXF_POINT, D3DTADDRESS_WRAP, D3DTADDRESS_BORDER), nullptr);
}

}  // namespace
}  // namespace zq::raster
