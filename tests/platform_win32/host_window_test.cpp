#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "platform/win32/host_window.h"
#include "tests/platform_win32/scoped_handle.h"

namespace {

// Holds the arguments of one sink call. The pixels are not copied, so the pointer serves only for
// comparing addresses.
struct Frame {
    const void* pixels;
    int pitch;
    int width;
    int height;
    uint32_t format;
};

// The context must be the vector of frames given at window creation.
void RecordFrame(void* context, const void* pixels, int pitch, int width, int height, uint32_t format) {
    static_cast<std::vector<Frame>*>(context)->push_back({pixels, pitch, width, height, format});
}

TEST(HostWindow, HandlesAreSmallDistinctAndDieWithTheWindow) {
    std::vector<HWND> windows;
    for (int i = 0; i < 3; ++i) {
        windows.push_back(CreateHostWindow(10 + i, 20, nullptr, nullptr));
        ASSERT_NE(windows.back(), nullptr);
        // The handle has to survive being stored in 32 bits.
        EXPECT_LE(reinterpret_cast<std::uintptr_t>(windows.back()), UINT32_MAX);
        EXPECT_TRUE(IsWindow(windows.back()));
    }
    EXPECT_NE(windows[0], windows[1]);
    EXPECT_NE(windows[1], windows[2]);
    EXPECT_NE(windows[0], windows[2]);
    DestroyHostWindow(windows[1]);
    EXPECT_FALSE(IsWindow(windows[1]));
    EXPECT_TRUE(IsWindow(windows[0]));
    // A new window may get the destroyed window's value again, so it is compared only with the two
    // still alive.
    const HWND later = CreateHostWindow(1, 1, nullptr, nullptr);
    EXPECT_NE(later, windows[0]);
    EXPECT_NE(later, windows[2]);
    for (const HWND window : {windows[0], windows[2], later}) {
        DestroyHostWindow(window);
    }
    EXPECT_FALSE(IsWindow(nullptr));
}

TEST(HostWindow, ClientRectFollowsResizes) {
    const HWND window = CreateHostWindow(320, 200, nullptr, nullptr);
    // Starts at -1 so that the zeros checked below must have been written by the call.
    RECT rect{-1, -1, -1, -1};
    ASSERT_TRUE(GetClientRect(window, &rect));
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.top, 0);
    EXPECT_EQ(rect.right, 320);
    EXPECT_EQ(rect.bottom, 200);
    ResizeHostWindow(window, 640, 480);
    // A negative size is ignored as a whole: the height of 10 is not applied either, and 640 by
    // 480 remains.
    ResizeHostWindow(window, -5, 10);
    ASSERT_TRUE(GetClientRect(window, &rect));
    EXPECT_EQ(rect.right, 640);
    EXPECT_EQ(rect.bottom, 480);
    DestroyHostWindow(window);
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(GetClientRect(window, &rect));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);

    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(CreateHostWindow(-1, 10, nullptr, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(HostWindow, FramesReachTheSinkOnlyWhileTheWindowLives) {
    std::vector<Frame> frames;
    const HWND window = CreateHostWindow(4, 2, RecordFrame, &frames);
    const uint32_t pixels[8] = {};
    ASSERT_TRUE(DeliverHostWindowFrame(window, pixels, 16, 4, 2, 22));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].pixels, pixels);
    EXPECT_EQ(frames[0].pitch, 16);
    EXPECT_EQ(frames[0].width, 4);
    EXPECT_EQ(frames[0].height, 2);
    EXPECT_EQ(frames[0].format, 22u);
    // Frames no sink could read are refused.
    EXPECT_FALSE(DeliverHostWindowFrame(window, pixels, 16, -4, 2, 22));
    EXPECT_FALSE(DeliverHostWindowFrame(window, nullptr, 16, 4, 2, 22));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    DestroyHostWindow(window);
    EXPECT_FALSE(DeliverHostWindowFrame(window, pixels, 16, 4, 2, 22));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    // Still one frame: neither the refused deliveries nor the one after destruction reached the
    // sink.
    EXPECT_EQ(frames.size(), 1u);

    const HWND withoutSink = CreateHostWindow(4, 2, nullptr, nullptr);
    // Without a sink, delivering a good frame still succeeds.
    EXPECT_TRUE(DeliverHostWindowFrame(withoutSink, pixels, 16, 4, 2, 22));
    DestroyHostWindow(withoutSink);
}

// Lets the test hold a delivery open: the sink sets entered, then stays inside until release is
// set. The handles are borrowed from the test.
struct BlockingSink {
    HANDLE entered;
    HANDLE release;
    std::atomic<int> calls{0};
};

void BlockInSink(void* context, const void*, int, int, int, uint32_t) {
    auto* sink = static_cast<BlockingSink*>(context);
    ++sink->calls;
    SetEvent(sink->entered);
    WaitForSingleObject(sink->release, INFINITE);
}

TEST(HostWindow, DestroyWaitsForADeliveryInProgress) {
    const ScopedHandle entered(NewEvent(true, false));
    const ScopedHandle release(NewEvent(true, false));
    BlockingSink sink{entered.Get(), release.Get()};
    const HWND window = CreateHostWindow(2, 2, BlockInSink, &sink);
    const uint32_t pixels[4] = {};
    std::atomic<BOOL> delivered{FALSE};
    std::thread presenter([&] { delivered = DeliverHostWindowFrame(window, pixels, 8, 2, 2, 22); });
    ASSERT_EQ(WaitForSingleObject(entered.Get(), INFINITE), WAIT_OBJECT_0);

    std::atomic<bool> destroyed{false};
    std::thread destroyer([&] {
        DestroyHostWindow(window);
        destroyed = true;
    });
    Sleep(30);
    EXPECT_FALSE(destroyed) << "the sink's context could be freed while the sink runs";
    SetEvent(release.Get());
    presenter.join();
    destroyer.join();
    EXPECT_TRUE(destroyed);
    EXPECT_TRUE(delivered);
    EXPECT_FALSE(DeliverHostWindowFrame(window, pixels, 8, 2, 2, 22));
    EXPECT_EQ(sink.calls, 1);
}

// Runs on the delivering thread, so a destroy that waited here for that same delivery would never
// return.
void DestroyOwnWindow(void* context, const void*, int, int, int, uint32_t) {
    DestroyHostWindow(*static_cast<HWND*>(context));
}

TEST(HostWindow, SinkMayDestroyItsOwnWindow) {
    HWND window = nullptr;
    // The context is the address of the variable this call assigns. The sink reads it only during
    // a delivery, when the handle is already in place.
    window = CreateHostWindow(2, 2, DestroyOwnWindow, &window);
    const uint32_t pixels[4] = {};
    // The delivery reports success even though the window is gone by the time it returns.
    EXPECT_TRUE(DeliverHostWindowFrame(window, pixels, 8, 2, 2, 22));
    EXPECT_FALSE(IsWindow(window));
}

}  // namespace
