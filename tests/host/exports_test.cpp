// The exports' own rules, checked without a render thread where possible: buffers, sizes,
// events, the record and the state MakeVisual reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "host/frame_data.h"
#include "host/wait_pumping_messages.h"
#include "host_test_support.h"
#include "win32_call_faults.h"

namespace {

// Apart from the count test, no render thread runs here: the tests store VisualState themselves
// and look at Module's buffers, record and events right after each call. SetEffect sizes the
// buffers, fills the record and signals the start; MakeVisual copies the player's bytes into those
// buffers while the state is Running; FrameSnapshot then takes the zero-padded copy that effects
// read. All of this is shared by the process, so the tests that touch it go back to the load state
// before and after. The last tests check WaitPumpingMessages by itself.
class ExportsTest : public ::testing::Test {
protected:
    void SetUp() override { ReturnToLoadState(); }
    void TearDown() override { ReturnToLoadState(); }

    PlayerWindow player_{64, 48};
};

// Asks before InitVisual, with a thread started and after ReleaseVisual, as the count must not
// depend on any of them.
TEST_F(ExportsTest, CountIsTheNumberOfEffectKindsAtAnyTime) {
    EXPECT_EQ(GetVisualCount(), EffectKindCount);
    const auto host = player_.HostInfo();
    ASSERT_EQ(InitVisual(host.data()), 1);
    EXPECT_EQ(GetVisualCount(), EffectKindCount);
    ReleaseVisual();
    EXPECT_EQ(GetVisualCount(), EffectKindCount);
}

TEST_F(ExportsTest, MakeVisualOutsideRunningCopiesNothingAndSetsNoEvent) {
    const auto host = player_.HostInfo();
    int result = -1;
    ASSERT_EQ(SetEffect(host.data(), "line", 0, 16, 8, &result), 1);
    // The bytes are non-zero, so a wrong copy into the freshly zeroed buffer would show at index
    // 0.
    const std::vector<BYTE> data(16, 0xAB);
    for (const int state : {VisualStateFailed, VisualStateStarting, VisualStateIdle}) {
        VisualState.store(state);
        EXPECT_EQ(MakeVisual(data.data(), data.data()), state);
        EXPECT_FALSE(EventIsSet(Module.events.newData));
        EXPECT_EQ(Module.dataBuffer1[0], 0) << "state " << state;
    }
}

TEST_F(ExportsTest, MakeVisualWhileRunningCopiesTheRememberedSizesAndSetsTheEvent) {
    const auto host = player_.HostInfo();
    int result = -1;
    // MakeVisual is given no sizes, so it has to use these: 4 of the 5 bytes in the first source
    // and 3 of the 4 in the second. The trailing 99s lie past what may be copied.
    ASSERT_EQ(SetEffect(host.data(), "line", 0, 4, 3, &result), 1);
    VisualState.store(VisualStateRunning);
    const BYTE first[] = {1, 2, 3, 4, 99};
    const BYTE second[] = {7, 8, 9, 99};
    EXPECT_EQ(MakeVisual(first, second), VisualStateRunning);
    EXPECT_TRUE(EventIsSet(Module.events.newData));
    EXPECT_EQ(std::vector<BYTE>(Module.dataBuffer1, Module.dataBuffer1 + 4), (std::vector<BYTE>{1, 2, 3, 4}));
    EXPECT_EQ(std::vector<BYTE>(Module.dataBuffer2, Module.dataBuffer2 + 3), (std::vector<BYTE>{7, 8, 9}));
}

TEST_F(ExportsTest, NullSourceSkipsOnlyThatCopy) {
    const auto host = player_.HostInfo();
    int result = -1;
    ASSERT_EQ(SetEffect(host.data(), "line", 0, 2, 2, &result), 1);
    VisualState.store(VisualStateRunning);
    const BYTE second[] = {5, 6};
    // The first buffer keeps the zeros it was allocated with, while the second still receives 5
    // and 6.
    EXPECT_EQ(MakeVisual(nullptr, second), VisualStateRunning);
    EXPECT_EQ(Module.dataBuffer1[0], 0);
    EXPECT_EQ(Module.dataBuffer2[1], 6);
}

TEST_F(ExportsTest, MakeVisualAfterReleaseEffectCopiesNothingButStillSignals) {
    const auto host = player_.HostInfo();
    int result = -1;
    ASSERT_EQ(SetEffect(host.data(), "line", 0, 8, 8, &result), 1);
    VisualState.store(VisualStateRunning);  // the render thread has not handled the stop yet
    ReleaseEffect();
    EXPECT_TRUE(EventIsSet(Module.events.stopEffect));
    EXPECT_EQ(Module.dataBuffer1, nullptr);
    EXPECT_EQ(Module.dataBuffer2, nullptr);
    const std::vector<BYTE> data(8, 1);
    // The state still says Running but both buffer pointers are null, so MakeVisual has to check
    // the pointers as well as the state before it copies.
    EXPECT_EQ(MakeVisual(data.data(), data.data()), VisualStateRunning);
    EXPECT_TRUE(EventIsSet(Module.events.newData));
}

TEST_F(ExportsTest, SetEffectFillsTheRecordAndSignalsTheStart) {
    const auto host = player_.HostInfo();
    // Starts at 77 so that the 0 below can only have been written by SetEffect.
    int result = 77;
    ASSERT_EQ(SetEffect(host.data(), "spinning line", 5, 300, 20, &result), 1);
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(EventIsSet(Module.events.startEffect));
    EXPECT_EQ(Module.params.window, player_.window);
    EXPECT_EQ(Module.params.effectIndex, 5);
    EXPECT_EQ(Module.params.dataSize1, 300u);
    EXPECT_EQ(Module.params.dataSize2, 20u);
    EXPECT_STREQ(Module.params.effectName, "spinning line");
    // The record must name the very buffers MakeVisual writes to, or the render thread would read
    // other memory than the player fills.
    EXPECT_EQ(Module.params.dataBuffer1, Module.dataBuffer1);
    EXPECT_EQ(Module.params.dataBuffer2, Module.dataBuffer2);
    EXPECT_EQ(Module.rememberedSize1, 300u);
    EXPECT_EQ(Module.rememberedSize2, 20u);
}

TEST_F(ExportsTest, LongEffectNamesAreCutTo255Characters) {
    const auto host = player_.HostInfo();
    const std::string name(300, 'n');
    int result = -1;
    ASSERT_EQ(SetEffect(host.data(), name.c_str(), 0, 4, 4, &result), 1);
    // Reading the field as a C string also checks that a terminating zero follows the 255th
    // character.
    EXPECT_EQ(std::string(Module.params.effectName), std::string(255, 'n'));
    // A null name is accepted and replaces the long name from the call before with an empty
    // string.
    ASSERT_EQ(SetEffect(host.data(), nullptr, 0, 4, 4, &result), 1);
    EXPECT_STREQ(Module.params.effectName, "");
}

TEST_F(ExportsTest, BuffersOfUnchangedSizeKeepTheirContents) {
    const auto host = player_.HostInfo();
    int result = -1;
    ASSERT_EQ(SetEffect(host.data(), "a", 0, 4, 4, &result), 1);
    VisualState.store(VisualStateRunning);
    const BYTE data[] = {9, 9, 9, 9};
    MakeVisual(data, data);
    // Kept to tell a buffer left in place from one freed and allocated again.
    BYTE* const first = Module.dataBuffer1;

    // Same sizes: both buffers and their contents stay.
    ASSERT_EQ(SetEffect(host.data(), "b", 0, 4, 4, &result), 1);
    EXPECT_EQ(Module.dataBuffer1, first);
    EXPECT_EQ(Module.dataBuffer1[3], 9);
    EXPECT_EQ(Module.dataBuffer2[3], 9);

    // Only the second size changes: the first keeps its bytes, the second starts zeroed.
    ASSERT_EQ(SetEffect(host.data(), "c", 0, 4, 6, &result), 1);
    EXPECT_EQ(Module.dataBuffer1, first);
    EXPECT_EQ(Module.dataBuffer1[0], 9);
    EXPECT_EQ(Module.allocatedSize2, 6u);
    EXPECT_EQ(std::vector<BYTE>(Module.dataBuffer2, Module.dataBuffer2 + 6), std::vector<BYTE>(6, 0));
}

// The sizes outlive the buffers, so an unchanged size alone does not mean a buffer exists. If the
// second SetEffect compared only the remembered 10 and 12 with its arguments, it would allocate
// nothing and leave both pointers null.
TEST_F(ExportsTest, ReleaseEffectFreesTheBuffersButKeepsTheSizes) {
    const auto host = player_.HostInfo();
    int result = -1;
    ASSERT_EQ(SetEffect(host.data(), "a", 0, 10, 12, &result), 1);
    ReleaseEffect();
    EXPECT_EQ(Module.dataBuffer1, nullptr);
    EXPECT_EQ(Module.dataBuffer2, nullptr);
    EXPECT_EQ(Module.rememberedSize1, 10u);
    EXPECT_EQ(Module.rememberedSize2, 12u);
    // The next start allocates afresh even with the same sizes.
    ASSERT_EQ(SetEffect(host.data(), "a", 0, 10, 12, &result), 1);
    EXPECT_NE(Module.dataBuffer1, nullptr);
    EXPECT_NE(Module.dataBuffer2, nullptr);
}

TEST_F(ExportsTest, ReleaseVisualWithoutAThreadChangesNothing) {
    const auto host = player_.HostInfo();
    int result = -1;
    ASSERT_EQ(SetEffect(host.data(), "a", 0, 4, 4, &result), 1);
    ReleaseVisual();
    EXPECT_NE(Module.dataBuffer1, nullptr);
    // With no thread to take it, a quit signal would stay set and could reach a thread started
    // later.
    EXPECT_FALSE(EventIsSet(Module.events.quit));
    EXPECT_EQ(VisualState.load(), VisualStateIdle);
}

// Several player threads switching effects at once: no block is lost or freed twice, and the
// buffers, their sizes and the record agree on the last call.
using HostExportsFromSeveralThreadsTest = ExportsTest;

TEST_F(HostExportsFromSeveralThreadsTest, SetEffectAndReleaseEffectLoseNoBlock) {
    constexpr int Threads = 4;
    constexpr int CallsPerThread = 3000;
    // An injected allocation failure left over from another test would make a SetEffect below
    // return 0.
    ClearCallFaults();
    const auto host = player_.HostInfo();
    std::vector<std::thread> players;
    for (int t = 0; t < Threads; ++t) {
        players.emplace_back([&host, t] {
            // A fixed seed per thread repeats the same calls in every run; only the way the
            // threads interleave differs.
            std::mt19937 random(static_cast<unsigned>(t) + 1);
            const UINT sizes[] = {8, 16, 264, 600};
            for (int i = 0; i < CallsPerThread; ++i) {
                // About one call in eight releases, some 375 of each thread's 3000, so SetEffect
                // often finds the buffers already gone.
                if (random() % 8 == 0) {
                    ReleaseEffect();
                    continue;
                }
                int result = -1;
                // The two sizes are drawn separately from four values, so a call may keep both
                // buffers, replace one or replace both.
                const UINT size1 = sizes[random() % std::size(sizes)];
                const UINT size2 = sizes[random() % std::size(sizes)];
                EXPECT_EQ(SetEffect(host.data(), "player", 0, size1, size2, &result), 1);
            }
        });
    }
    for (std::thread& each : players) {
        each.join();
    }
    int result = -1;
    // Made after all threads have joined, so the final sizes are known whatever order the earlier
    // calls ran in.
    ASSERT_EQ(SetEffect(host.data(), "last", 0, 16, 600, &result), 1);
    // Exactly the two current buffers may remain: a lost block would raise the count and a second
    // free would lower it.
    EXPECT_EQ(GlobalBlocksHeld(), 2);
    EXPECT_EQ(Module.allocatedSize1, 16u);
    EXPECT_EQ(Module.allocatedSize2, 600u);
    EXPECT_EQ(Module.params.dataBuffer1, Module.dataBuffer1);
    EXPECT_EQ(Module.params.dataBuffer2, Module.dataBuffer2);
    ReleaseEffect();
    EXPECT_EQ(GlobalBlocksHeld(), 0);
    ClearCallFaults();
}

// Uses no fixture, so it resets the module itself at both ends. The first buffer holds 3 bytes and
// the second has size 0, yet both copies must be readable up to MinimumFrameBytes.
TEST(FrameSnapshotTest, PadsShortBuffersWithZerosAndReadsAbsentOnesAsZeros) {
    ReturnToLoadState();
    PlayerWindow player(8, 8);
    const auto host = player.HostInfo();
    int result = -1;
    ASSERT_EQ(SetEffect(host.data(), "a", 0, 3, 0, &result), 1);
    VisualState.store(VisualStateRunning);
    const BYTE data[] = {200, 201, 202};
    MakeVisual(data, nullptr);

    FrameSnapshot frame;
    frame.Capture();
    EXPECT_EQ(frame.First()[0], 200);
    EXPECT_EQ(frame.First()[2], 202);
    for (std::size_t i = 3; i < MinimumFrameBytes; ++i) {
        ASSERT_EQ(frame.First()[i], 0) << i;
    }
    ReleaseEffect();
    // The same snapshot is captured again with no buffers behind it, so the 200 from the first
    // capture must be overwritten with zero and not left standing.
    frame.Capture();
    EXPECT_EQ(frame.First()[0], 0);
    EXPECT_EQ(frame.Second()[MinimumFrameBytes - 1], 0);
    ReturnToLoadState();
}

// A SetEffect that fails after freeing a buffer leaves the running effect with less than it was
// started with; the copy it reads must still hold that many bytes, the missing ones zeros.
struct FailedSetEffectCase {
    // Becomes the test's name suffix, so it may hold only letters, digits and underscores.
    const char* name;
    unsigned failingAllocation;  // which GlobalAlloc of the SetEffect fails
    DWORD bytesLeft;             // data bytes the first buffer then holds
};

class FrameSnapshotAfterFailedSetEffectTest : public ::testing::TestWithParam<FailedSetEffectCase> {
protected:
    void SetUp() override {
        // Faults go first, here and in TearDown: a test that stops early may leave one armed, and
        // the reset should not run into it.
        ClearCallFaults();
        ReturnToLoadState();
    }
    void TearDown() override {
        ClearCallFaults();
        ReturnToLoadState();
    }
};

// The effect starts with 1000 bytes, then a SetEffect asking for 16 and 9 fails. If allocation 1
// fails, the old first buffer is already freed and 0 bytes are left; if allocation 2 fails, the
// new 16-byte buffer stays. The snapshot must still give 1000 bytes: in the second case 16 of 0x5A
// followed by 984 zeros.
TEST_P(FrameSnapshotAfterFailedSetEffectTest, CopiesAtLeastTheStartedSizeZeroPadded) {
    constexpr DWORD StartedSize = 1000;
    constexpr DWORD NewSize1 = 16;
    PlayerWindow player(8, 8);
    const auto host = player.HostInfo();
    int result = -1;
    ASSERT_EQ(SetEffect(host.data(), "a", 1, StartedSize, 8, &result), 1);
    FrameSnapshot frame;
    frame.SetRunningSize(StartedSize);  // as the render thread does when the effect starts
    VisualState.store(VisualStateRunning);
    const std::vector<BYTE> data(StartedSize, 0x5A);
    MakeVisual(data.data(), data.data());

    // Armed after the first SetEffect, so the count covers only the allocations of the next one.
    // That call changes both sizes, 1000 to 16 and 8 to 9, so that a second allocation is really
    // reached.
    FailCall(FaultableCall::GlobalAlloc, GetParam().failingAllocation);
    result = -1;
    ASSERT_EQ(SetEffect(host.data(), "b", 1, NewSize1, 9, &result), 0);
    // A failed call leaves the caller's result as it was.
    EXPECT_EQ(result, -1);
    ASSERT_EQ(Module.allocatedSize1, GetParam().bytesLeft);
    // The state is still Running and the player still offers 1000 bytes, so the copy must be
    // limited to what the buffer now holds, 16 bytes or none.
    MakeVisual(data.data(), data.data());

    frame.Capture();
    ASSERT_GE(frame.FirstSize(), StartedSize);
    std::vector<BYTE> expected(StartedSize, 0);
    std::fill_n(expected.begin(), GetParam().bytesLeft, BYTE{0x5A});
    EXPECT_EQ(std::vector<BYTE>(frame.First(), frame.First() + StartedSize), expected);
    EXPECT_GE(frame.SecondSize(), MinimumFrameBytes);
}

INSTANTIATE_TEST_SUITE_P(FailedSetEffect, FrameSnapshotAfterFailedSetEffectTest,
                         ::testing::Values(FailedSetEffectCase{"FirstBufferCannotBeAllocated", 1, 0},
                                           FailedSetEffectCase{"SecondBufferCannotBeAllocated", 2, 16}),
                         [](const ::testing::TestParamInfo<FailedSetEffectCase>& point) {
                             return std::string(point.param.name);
                         });

// WaitPumpingMessages: messages are drained while waiting; WM_QUIT ends the wait at once.
TEST(WaitPumpingMessagesTest, ReturnsOneOnQuitWithoutReposting) {
    // Never set, so only the quit message can end the wait.
    HANDLE never = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    PostQuitMessage(0);
    EXPECT_EQ(WaitPumpingMessages(&never, 1), 1);
    MSG message;
    // An empty queue shows that WM_QUIT was taken out and not posted again, so the caller learns
    // of it only through the return value of 1.
    EXPECT_FALSE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    CloseHandle(never);
}

TEST(WaitPumpingMessagesTest, DrainsMessagesAndReturnsZeroWhenSignalled) {
    HANDLE done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    const DWORD player = GetCurrentThreadId();
    // The thread function captures nothing, so its data travels through this struct on the test's
    // stack; the INFINITE wait below keeps it alive until the thread has finished.
    struct Poster {
        HANDLE done;
        DWORD player;
    } poster{done, player};
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](LPVOID argument) -> DWORD {
            auto* p = static_cast<Poster*>(argument);
            PostThreadMessageA(p->player, WM_USER + 1, 0, 0);
            // The pauses let the wait wake for each message separately, before the event is set.
            Sleep(20);
            PostThreadMessageA(p->player, WM_USER + 2, 0, 0);
            Sleep(20);
            SetEvent(p->done);
            return 0;
        },
        &poster, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    // 0 stands for the signalled event, as 1 does for quit; ordinary messages must not end the
    // wait.
    EXPECT_EQ(WaitPumpingMessages(&done, 1), 0);
    WaitForSingleObject(thread, INFINITE);
    MSG message;
    // Both posted messages were taken from the queue while waiting (the second at the latest
    // when the event woke the wait, or it is still queued if it raced the signal: drain it).
    int leftover = 0;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        ++leftover;
    }
    // The first message was posted about 40 ms before the signal and must be gone; only the second
    // may remain.
    EXPECT_LE(leftover, 1);
    CloseHandle(thread);
    CloseHandle(done);
}

}  // namespace
