#include <gtest/gtest.h>

#include <vector>

#include "pixels/filter_weights.h"
#include "pixels/surface_loading.h"
#include "pixels/triangle_kernels.h"
#include "tests/pixels/pixel_test_support.h"

namespace {

// The tent filter exactly as stated: for each source row, for each source column, for each
// row pair, for each column pair, sum += (wx x wy) x pixel with the weight product exact; rows
// are stored once their total weight reaches 1, the rest at the end.
std::vector<std::uint32_t> ReferenceTriangle(const TestImage& source, UINT width, UINT height, bool wrapU, bool wrapV) {
    std::vector<WeightList> columns, rows;
    EXPECT_TRUE(BuildTriangleWeights(source.width, width, wrapU, columns));
    EXPECT_TRUE(BuildTriangleWeights(source.height, height, wrapV, rows));
    std::vector<std::vector<FloatColor>> sums(height, std::vector<FloatColor>(width, FloatColor{0, 0, 0, 0}));
    std::vector<float> totals(height, 0.0f);
    std::vector<bool> written(height, false), open(height, false);
    std::vector<std::uint32_t> out(std::size_t{width} * height, 0xDEADBEEF);
    auto store = [&](UINT row) {
        for (UINT x = 0; x < width; ++x) {
            const FloatColor& c = sums[row][x];
            auto q = [](float v) {
                const float scaled = v * 255.0f;
                const float biased = 0.5f + scaled;
                return static_cast<std::uint32_t>(static_cast<std::int32_t>(biased));
            };
            out[std::size_t{row} * width + x] = q(c.a) << 24 | q(c.r) << 16 | q(c.g) << 8 | q(c.b);
        }
        written[row] = true;
    };
    for (UINT r = 0; r < source.height; ++r) {
        for (const WeightedIndex& dy : rows[r]) {
            if (!open[dy.index]) {
                open[dy.index] = true;
                std::fill(sums[dy.index].begin(), sums[dy.index].end(), FloatColor{0, 0, 0, 0});
                totals[dy.index] = 0.0f;
            }
        }
        for (UINT c = 0; c < source.width; ++c) {
            const std::uint32_t w = source.Pixel(c, r);
            const FloatColor p{Unit((w >> 16) & 255, 255), Unit((w >> 8) & 255, 255), Unit(w & 255, 255),
                               Unit(w >> 24, 255)};
            for (const WeightedIndex& dy : rows[r]) {
                for (const WeightedIndex& dx : columns[c]) {
                    const double weight = static_cast<double>(dx.weight) * static_cast<double>(dy.weight);
                    FloatColor& s = sums[dy.index][dx.index];
                    s.r = static_cast<float>(static_cast<double>(s.r) + weight * static_cast<double>(p.r));
                    s.g = static_cast<float>(static_cast<double>(s.g) + weight * static_cast<double>(p.g));
                    s.b = static_cast<float>(static_cast<double>(s.b) + weight * static_cast<double>(p.b));
                    s.a = static_cast<float>(static_cast<double>(s.a) + weight * static_cast<double>(p.a));
                }
            }
        }
        for (const WeightedIndex& dy : rows[r]) {
            if (!open[dy.index]) {
                continue;
            }
            totals[dy.index] += dy.weight;
            if (totals[dy.index] + 0.00001f >= 1.0f) {
                store(dy.index);
                open[dy.index] = false;
            }
        }
    }
    for (UINT row = 0; row < height; ++row) {
        if (open[row]) {
            store(row);
        }
    }
    return out;
}

// The filter keeps its running sums in registers and advances several destination pixels side
// by side, with wide kernels where the processor has them and portable ones otherwise; its bits must be the stated
// order's on random images, shrinking and growing, wrapped and clamped, including
// the tiny wrapped sizes in which one destination index occurs twice in a list.
TEST(TriangleFilter, MatchesTheStatedOrderOfSums) {
    struct Size {
        UINT sourceWidth, sourceHeight, width, height;
    };
    // The last ones shrink by large, uneven factors: neighbouring destination pixels, whose
    // sums advance side by side, gather different numbers of source pixels, and a narrow
    // destination has only a few such pixels.
    const Size sizes[] = {{64, 48, 32, 24}, {37, 23, 18, 11}, {17, 9, 40, 21},  {1, 1, 2, 3},
                          {2, 1, 5, 4},     {3, 2, 7, 7},     {100, 3, 7, 2},   {5, 5, 5, 3},
                          {301, 37, 13, 3}, {512, 9, 9, 1},   {41, 300, 3, 11}, {250, 250, 1, 2}};
    // Strips of four destination rows (the least a strip holds) against one strip for all.
    for (const std::size_t stripBytes : {std::size_t{64} << 20, std::size_t{1}}) {
        for (bool wide : {true, false}) {
            LimitTriangleStrips(stripBytes);
            UseWideTriangleKernels(wide);
            for (const Size& s : sizes) {
                for (DWORD clamp :
                     {0u, ImageFilter::ClampU, ImageFilter::ClampV, ImageFilter::ClampU | ImageFilter::ClampV}) {
                    TestImage source(D3DFMT_A8R8G8B8, s.sourceWidth, s.sourceHeight, 4);
                    source.FillRandom(s.sourceWidth * 7 + s.height + clamp);
                    TestImage destination(D3DFMT_A8R8G8B8, s.width, s.height, 4);
                    SurfaceRegion to = destination.Region();
                    ASSERT_EQ(ConvertAndFilter(to, source.Region(), ImageFilter::Triangle | clamp), D3D_OK);
                    const std::vector<std::uint32_t> expected = ReferenceTriangle(source, s.width, s.height,
                                                                                  (clamp & ImageFilter::ClampU) == 0,
                                                                                  (clamp & ImageFilter::ClampV) == 0);
                    for (UINT y = 0; y < s.height; ++y) {
                        for (UINT x = 0; x < s.width; ++x) {
                            ASSERT_EQ(destination.Pixel(x, y), expected[std::size_t{y} * s.width + x])
                                << s.sourceWidth << "x" << s.sourceHeight << " to " << s.width << "x" << s.height
                                << " clamp " << clamp << " wide kernels " << wide << " strip bytes " << stripBytes
                                << " at " << x << ", " << y;
                        }
                    }
                }
            }
        }
    }
    UseWideTriangleKernels(true);
    LimitTriangleStrips(std::size_t{64} << 20);
}

// A destination that stores rows in bands of four (DXT blocks) would store and reload its bands
// at other moments if its rows came strip by strip, and encode other blocks: enlarging wrapped,
// rows of one band wait for the last source row while the others are complete. It is filtered
// as one strip whatever the limit.
TEST(TriangleFilter, BlockDestinationsAreFilteredInOneStrip) {
    TestImage source(D3DFMT_A8R8G8B8, 7, 5, 4);
    source.FillRandom(77);
    std::vector<std::vector<BYTE>> results;
    for (const std::size_t stripBytes : {std::size_t{64} << 20, std::size_t{1}}) {
        LimitTriangleStrips(stripBytes);
        constexpr UINT Width = 64;
        constexpr UINT Height = 100;
        std::vector<BYTE> blocks(std::size_t{Width / 4} * 8 * (Height / 4), 0);
        SurfaceRegion to = RegionOver(blocks.data(), D3DFMT_DXT1, Width / 4 * 8, WholeBox(Width, Height));
        ASSERT_EQ(ConvertAndFilter(to, source.Region(), ImageFilter::Triangle), D3D_OK);
        results.push_back(blocks);
    }
    LimitTriangleStrips(std::size_t{64} << 20);
    EXPECT_EQ(results[0], results[1]);
}

}  // namespace
