// A player that calls the six exports in random order for a few seconds. Run under the thread
// and address sanitizers: no data race, no leak, no use of a freed buffer, and no hang.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "host_test_support.h"

namespace {

TEST(HostStressTest, RandomSequencesOfTheExportsNeverHangOrRace) {
    ReturnToLoadState();
    PlayerWindow player(96, 64);
    const auto host = player.HostInfo();
    std::mt19937 random(20261222u);
    std::uniform_int_distribution<int> pick(0, 99);
    std::vector<BYTE> first(4096);
    std::vector<BYTE> second(4096);
    const UINT sizes[] = {0, 1, 64, 264, 576, 4096};

    const DWORD start = GetTickCount();
    long calls = 0;
    while (GetTickCount() - start < 3000) {
        const int choice = pick(random);
        if (choice < 5) {
            EXPECT_EQ(InitVisual(host.data()), 1);
        } else if (choice < 8) {
            ReleaseVisual();
        } else if (choice < 18) {
            int result = -1;
            const UINT size1 = sizes[random() % std::size(sizes)];
            const UINT size2 = sizes[random() % std::size(sizes)];
            const int kind = static_cast<int>(random() % 9) - 1;  // includes kinds that fail
            EXPECT_EQ(SetEffect(host.data(), "stress", kind, size1, size2, &result), 1);
            EXPECT_EQ(result, 0);
        } else if (choice < 24) {
            ReleaseEffect();
        } else if (choice < 26) {
            EXPECT_EQ(GetVisualCount(), 7);
        } else {
            for (auto& b : first) {
                b = static_cast<BYTE>(random());
            }
            const int state = MakeVisual(first.data(), choice % 7 == 0 ? nullptr : second.data());
            EXPECT_GE(state, VisualStateFailed);
            EXPECT_LE(state, VisualStateIdle);
            Sleep(choice % 3);
        }
        ++calls;
    }
    // Whatever the sequence left behind can still be driven to a running effect and shut down.
    ReleaseEffect();
    ASSERT_EQ(InitVisual(host.data()), 1);
    int result = -1;
    ASSERT_EQ(SetEffect(host.data(), "final", 0, 264, 264, &result), 1);
    EXPECT_TRUE(Eventually([] { return VisualState.load() == VisualStateRunning; }));
    ReleaseEffect();
    ReleaseVisual();
    EXPECT_EQ(Module.renderThread, nullptr);
    EXPECT_GT(calls, 100);
    ReturnToLoadState();
}

}  // namespace
