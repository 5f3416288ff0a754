/*
 * Checks two ways of resampling a row of pixels that look at it from opposite ends. The linear
 * weights name two source pixels for each destination pixel, and their builder takes the
 * destination size first; the triangle weights list the destinations that each source pixel feeds,
 * and their builder takes the source size first. Worked lists fix single entries for both, and a
 * sweep over many sizes checks the sums of the triangle weights.
 */
#include <gtest/gtest.h>

#include <vector>

#include "pixels/filter_weights.h"

namespace {

// Destination j samples source position j * m / n - 0.5, and the fraction splits the weight: 3
// from 4 at j = 1 gives 0.8333, so pixel 0 weighs 0.1667 and pixel 1 weighs 0.8333. A neighbour
// beyond either end is wrapped or clamped even when its weight is 0.
TEST(LinearWeights, SamplePositionsAndEdges) {
    struct Case {
        std::uint32_t n, m;
        bool wrap;
        std::vector<LinearWeight> expected;
    };
    const Case cases[] = {
        // Halving puts destination 0 between source -1 and 0, destination 1 between 1 and 2.
        {2, 4, true, {{3, 0, 0.5f, 0.5f}, {1, 2, 0.5f, 0.5f}}},
        {2, 4, false, {{0, 0, 0.5f, 0.5f}, {1, 2, 0.5f, 0.5f}}},
        // Doubling: positions -0.5, 0, 0.5, 1.
        {4, 2, true, {{1, 0, 0.5f, 0.5f}, {0, 1, 1.0f, 0.0f}, {0, 1, 0.5f, 0.5f}, {1, 0, 1.0f, 0.0f}}},
        {4, 2, false, {{0, 0, 0.5f, 0.5f}, {0, 1, 1.0f, 0.0f}, {0, 1, 0.5f, 0.5f}, {1, 1, 1.0f, 0.0f}}},
        {1, 1, true, {{0, 0, 0.5f, 0.5f}}},
        // 3 from 4: positions -0.5, 0.8333, 2.1667.
        {3, 4, false, {{0, 0, 0.5f, 0.5f}, {0, 1, 1.0f - (4.0f / 3 - 0.5f), 4.0f / 3 - 0.5f}, {2, 3, 0, 0}}},
    };
    for (const Case& c : cases) {
        const std::vector<LinearWeight> weights = BuildLinearWeights(c.n, c.m, c.wrap);
        ASSERT_EQ(weights.size(), c.expected.size());
        for (std::size_t i = 0; i < weights.size(); ++i) {
            SCOPED_TRACE(testing::Message() << c.n << " from " << c.m << " wrap " << c.wrap << " index " << i);
            EXPECT_EQ(weights[i].first, c.expected[i].first);
            EXPECT_EQ(weights[i].second, c.expected[i].second);
            // An expected pair of two zeros means that only the indices are checked.
            if (c.expected[i].firstWeight != 0 || c.expected[i].secondWeight != 0) {
                EXPECT_FLOAT_EQ(weights[i].firstWeight, c.expected[i].firstWeight);
                EXPECT_FLOAT_EQ(weights[i].secondWeight, c.expected[i].secondWeight);
            }
        }
    }
}

TEST(TriangleWeights, WorkedLists) {
    struct Case {
        std::uint32_t m, n;
        bool wrap;
        std::uint32_t source;
        WeightList expected;
    };
    // In source units a tent reaches one pixel to each side of its centre, and its area of 1 is
    // scaled by n / m. For 4 to 2, source 0 is centred at 0.5: the area 0.125 left of 0 gives
    // 0.0625 to destination -1, which wraps to 1, and the other 0.875 gives 0.4375 to destination
    // 0. Entries keep this left-to-right order, and pieces that land on the same pixel, as in 1 to
    // 1, become one entry.
    const Case cases[] = {
        {4, 2, true, 0, {{1, 0.0625f}, {0, 0.4375f}}},         {4, 2, true, 3, {{1, 0.4375f}, {0, 0.0625f}}},
        {4, 2, true, 2, {{0, 0.0625f}, {1, 0.4375f}}},         {4, 2, false, 0, {{0, 0.5f}}},
        {4, 2, false, 1, {{0, 0.4375f}, {1, 0.0625f}}},        {4, 2, false, 2, {{0, 0.0625f}, {1, 0.4375f}}},
        {2, 4, false, 0, {{0, 1.0f}, {1, 0.75f}, {2, 0.25f}}}, {1, 1, true, 0, {{0, 1.0f}}},
    };
    for (const Case& c : cases) {
        std::vector<WeightList> lists;
        ASSERT_TRUE(BuildTriangleWeights(c.m, c.n, c.wrap, lists));
        ASSERT_EQ(lists.size(), c.m);
        const WeightList& list = lists[c.source];
        SCOPED_TRACE(testing::Message() << c.m << " to " << c.n << " wrap " << c.wrap << " source " << c.source);
        ASSERT_EQ(list.size(), c.expected.size());
        for (std::size_t i = 0; i < list.size(); ++i) {
            EXPECT_EQ(list[i].index, c.expected[i].index);
            EXPECT_FLOAT_EQ(list[i].weight, c.expected[i].weight);
        }
    }
}

// The tents of all source pixels together give every destination pixel a total weight of 1,
// in wrap mode and, thanks to the flat outer halves, in clamp mode too.
TEST(TriangleWeights, EveryDestinationReceivesUnitWeight) {
    const std::uint32_t sizes[] = {1, 2, 3, 5, 8, 13, 64, 100, 256, 300};
    for (std::uint32_t m : sizes) {
        for (std::uint32_t n : sizes) {
            for (bool wrap : {true, false}) {
                std::vector<WeightList> lists;
                ASSERT_TRUE(BuildTriangleWeights(m, n, wrap, lists));
                std::vector<double> total(n, 0.0);
                for (const WeightList& list : lists) {
                    for (const WeightedIndex& w : list) {
                        // Ends the test before a bad index could write outside total.
                        ASSERT_LT(w.index, n);
                        // Negligible shares must not appear in the lists, so the sums below need a
                        // tolerance.
                        EXPECT_GT(w.weight, 0.00001f);
                        total[w.index] += static_cast<double>(w.weight);
                    }
                }
                for (std::uint32_t j = 0; j < n; ++j) {
                    EXPECT_NEAR(total[j], 1.0, 1e-4) << m << " to " << n << " wrap " << wrap << " at " << j;
                }
            }
        }
    }
}

}  // namespace
