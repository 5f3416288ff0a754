// Texture positions along rows without perspective across them come from an exact fixed-point
// form of the row; they must say what the floating-point coordinates say, to within the
// filter's 1/64 texel, and be the same wherever a span starts.
#include <gtest/gtest.h>

#include "tests/platform_raster/test_random.h"

#include <cmath>
#include <cstdint>

#include "platform/d3d8/raster/row_coordinates.h"

namespace zq::raster {
namespace {

struct Random : TestRandom {
    Random() : TestRandom(88172645u) {}
};

TEST(RowCoordinates, PositionsFollowTheTextureCoordinatesToAFilterStep) {
    Random random;
    for (int trial = 0; trial < 500; ++trial) {
        TriangleSetup t{};
        t.originX = random.Between(-40.0f, 700.0f);
        t.originY = random.Between(-40.0f, 700.0f);
        // Every third triangle parallel to the screen: q the same over all of it.
        t.q = {random.Between(0.05f, 3.0f), 0.0f, trial % 3 == 0 ? 0.0f : random.Between(-1e-3f, 1e-3f)};
        t.uq = {random.Between(-5.0f, 5.0f), random.Between(-0.01f, 0.01f), random.Between(-0.01f, 0.01f)};
        t.vq = {random.Between(-5.0f, 5.0f), random.Between(-0.01f, 0.01f), random.Between(-0.01f, 0.01f)};
        const float width = static_cast<float>(1u << (random.Next() % 10));
        const float height = static_cast<float>(1u << (random.Next() % 10));
        const int y = static_cast<int>(random.Next() % 720);
        const int x = static_cast<int>(random.Next() % 1200);
        RowTexels row;
        ASSERT_TRUE(TriangleTexels(t, width, height).Row(y, row)) << "trial " << trial;
        int fx[BatchPixels], fy[BatchPixels];
        const bool linear = trial % 2 == 0;
        RowPositions(row, x, BatchPixels, linear, fx, fy);
        auto d = [](float value) { return static_cast<double>(value); };
        const double rowOffset = static_cast<double>(y) - d(t.originY);
        const double q = d(t.q.base) + d(t.q.dy) * rowOffset;
        for (int i = 0; i < BatchPixels; ++i) {
            const double dx = static_cast<double>(x + i) - d(t.originX);
            const double u = (d(t.uq.base) + d(t.uq.dy) * rowOffset + d(t.uq.dx) * dx) / q * d(width);
            const double v = (d(t.vq.base) + d(t.vq.dy) * rowOffset + d(t.vq.dx) * dx) / q * d(height);
            const double offset = linear ? 0.5 : 0.0, rounding = linear ? 0.5 : 0.0;
            const double exactX = std::floor((u - offset) * 64.0 + rounding);
            const double exactY = std::floor((v - offset) * 64.0 + rounding);
            ASSERT_LE(std::fabs(fx[i] - exactX), 1.0) << "trial " << trial << ", pixel " << i;
            ASSERT_LE(std::fabs(fy[i] - exactY), 1.0) << "trial " << trial << ", pixel " << i;
        }
        // A span starting further along the row gives its pixels the same positions.
        int laterX[BatchPixels], laterY[BatchPixels];
        RowPositions(row, x + 13, BatchPixels - 13, linear, laterX, laterY);
        for (int i = 0; i + 13 < BatchPixels; ++i) {
            ASSERT_EQ(laterX[i], fx[i + 13]);
            ASSERT_EQ(laterY[i], fy[i + 13]);
        }
    }
}

TEST(RowCoordinates, RowsWithPerspectiveOrOutOfReachAreLeftToTheFloatingPointWay) {
    TriangleSetup t{};
    t.q = {1.0f, 1e-4f, 0.0f};
    t.uq = {0.5f, 0.001f, 0.0f};
    t.vq = {0.5f, 0.0f, 0.001f};
    RowTexels row;
    EXPECT_FALSE(TriangleTexels(t, 256.0f, 256.0f).Row(3, row)) << "q varies along the row";
    t.q.dx = 0.0f;
    EXPECT_TRUE(TriangleTexels(t, 256.0f, 256.0f).Row(3, row));
    t.uq.base = 3.0e11f;
    EXPECT_FALSE(TriangleTexels(t, 256.0f, 256.0f).Row(3, row)) << "coordinates beyond the fixed-point form";
    t.uq.base = 0.5f;
    t.q.base = 0.0f;
    EXPECT_FALSE(TriangleTexels(t, 256.0f, 256.0f).Row(0, row)) << "q of zero";
    t.q.dy = 0.0f;
    EXPECT_FALSE(TriangleTexels(t, 256.0f, 256.0f).Row(0, row)) << "q of zero over the whole triangle";
}

// Positions are pinned as the floating-point conversion pins them.
TEST(RowCoordinates, FarPositionsArePinned) {
    EXPECT_EQ(SamplerPosition(std::int64_t{1} << 49, true), SamplerPin);
    EXPECT_EQ(SamplerPosition(-(std::int64_t{1} << 49), false), -SamplerPin);
    // Half a texel back and rounded to the nearest 1/64: texel 3's centre is 2.5 texels in.
    EXPECT_EQ(SamplerPosition(3 * RowOne + RowOne / 2, true), 3 * 64);
    EXPECT_EQ(SamplerPosition(3 * RowOne + RowOne / 2, false), 3 * 64 + 32);
}

}  // namespace
}  // namespace zq::raster
