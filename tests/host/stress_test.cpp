// Players that call the exports in random order, from one thread and from several. Run under
// the thread and address sanitizers: no data race, no leak, no use of a freed buffer, no hang,
// and the render thread always settles on the player's last start or stop.
#include <gtest/gtest.h>

#include <random>
#include <thread>
#include <vector>

#include "host/frame_data.h"
#include "host_test_support.h"

namespace {

// The calls of a burst; the last call of a burst is one of the first three.
enum class Call { ReleaseEffect, StartSpinningLine, StartUnknownKind, MakeVisual };

int StateAfter(Call last) {
    switch (last) {
    case Call::ReleaseEffect: return VisualStateIdle;
    case Call::StartSpinningLine: return VisualStateRunning;
    default: return VisualStateFailed;
    }
}

// One player thread's burst: a few random calls with random short pauses, which meet the render
// thread at every point of its handling, then `last`.
void PlayBurst(const void* host, std::mt19937& random, Call last) {
    const UINT sizes[] = {264, 512, 1024};
    const std::vector<BYTE> data(1024, 0x40);
    const int calls = static_cast<int>(random() % 7);
    for (int i = 0; i <= calls; ++i) {
        const Call call = i == calls ? last : static_cast<Call>(random() % 4);
        int result = -1;
        const UINT size = sizes[random() % std::size(sizes)];
        switch (call) {
        case Call::ReleaseEffect: ReleaseEffect(); break;
        case Call::StartSpinningLine: EXPECT_EQ(SetEffect(host, "burst", 0, size, size, &result), 1); break;
        case Call::StartUnknownKind:
            EXPECT_EQ(SetEffect(host, "burst", random() % 2 == 0 ? 7 : -1, size, size, &result), 1);
            break;
        case Call::MakeVisual: MakeVisual(data.data(), data.data()); break;
        }
        const unsigned pause = random() % 4;
        if (pause < 2) {
            Sleep(pause);
        }
    }
}

// The render thread has acted on the latest start or stop request.
bool LastRequestHandled() {
    ScopedDataBufferLock hold(DataBuffers);
    return Module.requests.handled == Module.requests.Latest();
}

class HostLastRequestWinsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ReturnToLoadState();
        ASSERT_EQ(InitVisual(host_.data()), 1);
        ASSERT_TRUE(Eventually([] { return VisualState.load() == VisualStateIdle; }));
    }
    void TearDown() override { ReturnToLoadState(); }

    // Runs `rounds` bursts on `threads` player threads at once, every thread ending its burst with
    // the same call, so whichever comes last is that call; checks the state it settles in.
    void RunBursts(int rounds, int threads) {
        std::mt19937 random(20260101u + static_cast<unsigned>(threads));
        int wrong = 0;
        for (int round = 0; round < rounds; ++round) {
            const Call last = static_cast<Call>(random() % 3);
            if (threads == 1) {
                PlayBurst(host_.data(), random, last);
            } else {
                std::vector<std::thread> players;
                for (int t = 0; t < threads; ++t) {
                    players.emplace_back([this, last, seed = random()] {
                        std::mt19937 own(seed);
                        PlayBurst(host_.data(), own, last);
                    });
                }
                for (std::thread& each : players) {
                    each.join();
                }
            }
            ASSERT_TRUE(Eventually(LastRequestHandled)) << "round " << round;
            const int state = VisualState.load();
            if (state != StateAfter(last)) {
                ADD_FAILURE() << "round " << round << ": state " << state << ", the last call asked for "
                              << StateAfter(last);
                ++wrong;
            }
            EXPECT_EQ(MakeVisual(nullptr, nullptr), StateAfter(last)) << "round " << round;
        }
        EXPECT_EQ(wrong, 0) << "of " << rounds << " rounds";
    }

    PlayerWindow player_{64, 48};
    std::array<unsigned char, 64> host_ = player_.HostInfo();
};

TEST_F(HostLastRequestWinsTest, BurstsFromOnePlayerThread) { RunBursts(1000, 1); }

TEST_F(HostLastRequestWinsTest, BurstsFromSeveralPlayerThreads) { RunBursts(300, 4); }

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
            const int kind = static_cast<int>(random() % (EffectKindCount + 2)) - 1;  // includes kinds that fail
            EXPECT_EQ(SetEffect(host.data(), "stress", kind, size1, size2, &result), 1);
            EXPECT_EQ(result, 0);
        } else if (choice < 24) {
            ReleaseEffect();
        } else if (choice < 26) {
            EXPECT_EQ(GetVisualCount(), EffectKindCount);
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

// Several player threads calling every export at once: the thread sanitizer's case. Afterwards the
// module can still be driven to a running effect and shut down.
TEST(HostStressTest, SeveralPlayerThreadsCallingEveryExport) {
    ReturnToLoadState();
    PlayerWindow player(64, 48);
    const auto host = player.HostInfo();
    constexpr int Threads = 4;
    std::vector<std::thread> players;
    for (int t = 0; t < Threads; ++t) {
        players.emplace_back([&host, t] {
            std::mt19937 random(977u * static_cast<unsigned>(t + 1));
            const std::vector<BYTE> data(1024, 0x33);
            for (int i = 0; i < 400; ++i) {
                const unsigned choice = random() % 100;
                int result = -1;
                if (choice < 4) {
                    EXPECT_EQ(InitVisual(host.data()), 1);
                } else if (choice < 7) {
                    ReleaseVisual();
                } else if (choice < 25) {
                    const int kind = static_cast<int>(random() % (EffectKindCount + 2)) - 1;
                    EXPECT_EQ(SetEffect(host.data(), "shared", kind, 264 + random() % 3 * 256, 512, &result), 1);
                } else if (choice < 35) {
                    ReleaseEffect();
                } else if (choice < 40) {
                    EXPECT_EQ(GetVisualCount(), EffectKindCount);
                } else {
                    const int state = MakeVisual(data.data(), choice % 5 == 0 ? nullptr : data.data());
                    EXPECT_GE(state, VisualStateFailed);
                    EXPECT_LE(state, VisualStateIdle);
                    Sleep(choice % 2);
                }
            }
        });
    }
    for (std::thread& each : players) {
        each.join();
    }
    ASSERT_EQ(InitVisual(host.data()), 1);
    int result = -1;
    ASSERT_EQ(SetEffect(host.data(), "final", 0, 264, 264, &result), 1);
    EXPECT_TRUE(Eventually([] { return VisualState.load() == VisualStateRunning; }));
    ReleaseEffect();
    EXPECT_TRUE(Eventually([] { return VisualState.load() == VisualStateIdle; }));
    ReleaseVisual();
    EXPECT_EQ(Module.renderThread, nullptr);
    ReturnToLoadState();
}

}  // namespace
