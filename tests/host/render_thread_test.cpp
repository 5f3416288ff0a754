// The render thread's state machine, driven through the exports against the software device.
#include <gtest/gtest.h>

#include <vector>

#include "host_test_support.h"

namespace {

constexpr int SpinningLine = 0;
constexpr int OutOfRange = 42;

// The exports work on one global Module and VisualState, so each test starts and ends by resetting
// them.
class RenderThreadTest : public ::testing::Test {
protected:
    void SetUp() override { ReturnToLoadState(); }
    void TearDown() override { ReturnToLoadState(); }

    static bool StateBecomes(int expected) {
        return Eventually([expected] { return VisualState.load() == expected; });
    }

    // A return of 1 and a result of 0 say only that the request was taken: kinds that cannot run
    // get both too, and the failure shows later in VisualState. The result starts at -1, so a 0
    // must have been written by SetEffect.
    void StartEffect(int kind, UINT size1 = 512, UINT size2 = 512) {
        int result = -1;
        ASSERT_EQ(SetEffect(host_.data(), "effect", kind, size1, size2, &result), 1);
        ASSERT_EQ(result, 0);
    }

    // Keeps a handle of the render thread so its exit code can be read after ReleaseVisual.
    static HANDLE KeepThreadHandle() {
        // ReleaseVisual sets Module.renderThread to null, so the duplicate has to be made before
        // it. The caller closes it; it stays null when duplication fails.
        HANDLE kept = nullptr;
        DuplicateHandle(GetCurrentProcess(), Module.renderThread, GetCurrentProcess(), &kept, 0, FALSE,
                        DUPLICATE_SAME_ACCESS);
        return kept;
    }

    // Declared before host_, whose initializer calls HostInfo on it.
    PlayerWindow player_{160, 120};
    std::array<unsigned char, 64> host_ = player_.HostInfo();
};

TEST_F(RenderThreadTest, InitVisualCreatesTheDeviceAndWaitsIdle) {
    ASSERT_EQ(InitVisual(host_.data()), 1);
    EXPECT_TRUE(StateBecomes(VisualStateIdle));
    EXPECT_NE(Module.renderThread, nullptr);

    PlayerWindow other(32, 32);
    const auto otherHost = other.HostInfo();
    EXPECT_EQ(InitVisual(otherHost.data()), 1);
    EXPECT_EQ(Module.params.window, player_.window) << "a second InitVisual changes nothing";
}

TEST_F(RenderThreadTest, StartedEffectDrawsFramesWithAndWithoutData) {
    ASSERT_EQ(InitVisual(host_.data()), 1);
    ASSERT_TRUE(StateBecomes(VisualStateIdle));
    StartEffect(SpinningLine);
    ASSERT_TRUE(StateBecomes(VisualStateRunning));

    // Without data the thread redraws at least every 40 ms.
    const int shown = player_.framesShown.load();
    EXPECT_TRUE(Eventually([&] { return player_.framesShown.load() >= shown + 3; }));

    // With data MakeVisual reports Running and frames keep coming.
    std::vector<BYTE> data(512, 128);
    const int before = player_.framesShown.load();
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(MakeVisual(data.data(), data.data()), VisualStateRunning);
        Sleep(5);
    }
    EXPECT_TRUE(Eventually([&] { return player_.framesShown.load() > before; }));
}

TEST_F(RenderThreadTest, StopThenStartInOneWakeHandlesTheStopFirst) {
    ASSERT_EQ(InitVisual(host_.data()), 1);
    StartEffect(SpinningLine);
    ASSERT_TRUE(StateBecomes(VisualStateRunning));
    // There is no wait for Idle between the stop and the start, so the thread can find both
    // requests pending in one wake. Taking the start first would let the stop end the new effect.
    ReleaseEffect();
    StartEffect(SpinningLine);
    EXPECT_TRUE(StateBecomes(VisualStateRunning));
    const int shown = player_.framesShown.load();
    EXPECT_TRUE(Eventually([&] { return player_.framesShown.load() > shown; }));
}

TEST_F(RenderThreadTest, StoppedEffectDrawsNothingMore) {
    ASSERT_EQ(InitVisual(host_.data()), 1);
    StartEffect(SpinningLine);
    ASSERT_TRUE(StateBecomes(VisualStateRunning));
    ReleaseEffect();
    ASSERT_TRUE(StateBecomes(VisualStateIdle));
    Sleep(60);  // a frame already being drawn may still arrive
    const int shown = player_.framesShown.load();
    const BYTE data[4] = {};
    EXPECT_EQ(MakeVisual(data, data), VisualStateIdle);
    // 150 ms spans more than three of the 40 ms redraw periods, so a thread still drawing would
    // raise the count.
    Sleep(150);
    EXPECT_EQ(player_.framesShown.load(), shown);
}

TEST_F(RenderThreadTest, UnavailableKindsFailAndTheNextStartRecovers) {
    ASSERT_EQ(InitVisual(host_.data()), 1);
    for (const int kind : {7, OutOfRange, -1}) {
        StartEffect(kind);
        EXPECT_TRUE(StateBecomes(VisualStateFailed)) << "kind " << kind;
        const BYTE data[4] = {};
        EXPECT_EQ(MakeVisual(data, data), VisualStateFailed);
        // Returning to Running here means the Failed awaited for the next kind cannot be left over
        // from this one.
        StartEffect(SpinningLine);
        EXPECT_TRUE(StateBecomes(VisualStateRunning)) << "after kind " << kind;
    }
}

TEST_F(RenderThreadTest, SetEffectBeforeInitVisualStartsNothing) {
    StartEffect(SpinningLine);
    // Shows that a start request really is pending when InitVisual runs; otherwise the Idle below
    // would prove nothing.
    ASSERT_TRUE(EventIsSet(Module.events.startEffect));
    ASSERT_EQ(InitVisual(host_.data()), 1);
    ASSERT_TRUE(StateBecomes(VisualStateIdle));
    // Idle alone could be a moment before a late start, so the state is read again after a pause.
    Sleep(150);
    EXPECT_EQ(VisualState.load(), VisualStateIdle);
    EXPECT_EQ(Module.params.dataBuffer1, nullptr) << "InitVisual zeroes the record";
    EXPECT_NE(Module.dataBuffer1, nullptr) << "the buffers themselves stay";
}

TEST_F(RenderThreadTest, ShortBuffersAreNeverReadPast) {
    ASSERT_EQ(InitVisual(host_.data()), 1);
    StartEffect(SpinningLine, 10, 1);
    ASSERT_TRUE(StateBecomes(VisualStateRunning));
    // Both inputs are exactly as long as the sizes given to SetEffect, 10 and 1, so reading
    // further would leave the caller's memory.
    const std::vector<BYTE> data(10, 255);
    const BYTE second = 1;
    const int shown = player_.framesShown.load();
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(MakeVisual(data.data(), &second), VisualStateRunning);
        Sleep(3);
    }
    EXPECT_TRUE(Eventually([&] { return player_.framesShown.load() > shown + 2; }));
}

TEST_F(RenderThreadTest, QuitWhileRunningEndsTheThreadWithExitCodeZero) {
    ASSERT_EQ(InitVisual(host_.data()), 1);
    StartEffect(SpinningLine);
    ASSERT_TRUE(StateBecomes(VisualStateRunning));
    HANDLE thread = KeepThreadHandle();
    ASSERT_NE(thread, nullptr);
    ReleaseVisual();
    EXPECT_EQ(Module.renderThread, nullptr);
    // GetExitCodeThread gives STILL_ACTIVE for a running thread, hence the wait before it;
    // starting from that value, a 0 must have been read from the ended thread.
    DWORD exitCode = STILL_ACTIVE;
    ASSERT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
    ASSERT_TRUE(GetExitCodeThread(thread, &exitCode));
    EXPECT_EQ(exitCode, 0u);
    CloseHandle(thread);
    EXPECT_EQ(VisualState.load(), VisualStateRunning) << "a quit leaves the state as it was";
    EXPECT_NE(Module.dataBuffer1, nullptr) << "buffers stay until ReleaseEffect";

    // The module can be started again.
    ASSERT_EQ(InitVisual(host_.data()), 1);
    // The state still said Running after the quit, so Idle shows that the restart set it afresh.
    EXPECT_TRUE(StateBecomes(VisualStateIdle));
}

TEST_F(RenderThreadTest, QuitMessageDuringReleaseVisualIsKeptAndTheThreadStillEnds) {
    ASSERT_EQ(InitVisual(host_.data()), 1);
    StartEffect(SpinningLine);
    ASSERT_TRUE(StateBecomes(VisualStateRunning));
    HANDLE thread = KeepThreadHandle();
    // This posts to the queue of the calling thread, the same one that calls ReleaseVisual. The 17
    // comes back in wParam and identifies the message.
    PostQuitMessage(17);
    ReleaseVisual();
    EXPECT_EQ(Module.renderThread, nullptr);
    // The thread has ended before ReleaseVisual returned, so the module may be unloaded now.
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0);
    CloseHandle(thread);
    // The player's quit request is not lost.
    MSG message;
    // PM_REMOVE takes the message out, so the second peek finds one only if it was posted twice.
    ASSERT_TRUE(PeekMessageA(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(message.wParam, 17u);
    EXPECT_FALSE(PeekMessageA(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "given back once";
}

}  // namespace
