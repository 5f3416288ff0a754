// The moment being heard: two buffers behind the samples handed to the card when it asks,
// advancing in real time, never past the buffer handed out last, never before the start.
#include "apps/zqvis/playback_clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

namespace {

struct Moment {
    std::ptrdiff_t handedOut;
    double seconds;
    std::ptrdiff_t heard;
};

class Heard : public testing::TestWithParam<Moment> {};

TEST_P(Heard, FollowsTheCardsRequests) {
    const Moment m = GetParam();
    EXPECT_EQ(HeardFrame(m.handedOut, 1000, m.seconds, 10000), m.heard);
}

INSTANTIATE_TEST_SUITE_P(Moments, Heard,
                         testing::Values(Moment{10000, 0.0, 8000}, Moment{10000, 0.05, 8500}, Moment{10000, 0.1, 9000},
                                         Moment{10000, 0.5, 9000}, Moment{10000, -1.0, 8000}, Moment{1000, 0.0, 0},
                                         Moment{1000, 0.15, 0}, Moment{2000, 0.05, 500}),
                         [](const testing::TestParamInfo<Moment>& p) {
                             const long ms = std::lround(p.param.seconds * 1000.0);
                             return "HandedOut" + std::to_string(p.param.handedOut) + "After" +
                                    (ms < 0 ? "Minus" : "") + std::to_string(std::labs(ms)) + "ms";
                         });

}  // namespace
