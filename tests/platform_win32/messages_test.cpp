/*
 * Checks how a thread's message queue orders, filters, keeps and delivers messages, and how a wait
 * reacts to them. The queue belongs to the thread and outlives a test, so both fixtures empty it
 * before and after the body runs. Drain is also the probe: the list of message numbers it returns
 * is compared with what a filter ought to admit. Where a second thread takes part, events, joins
 * and waits on its handle fix the order in which the two sides touch shared variables.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/win32/host_window.h"
#include "tests/platform_win32/scoped_handle.h"

namespace {

// As a window filter, -1 admits messages posted without a window. Null cannot stand in for it,
// because null admits window messages as well.
const HWND ThreadMessagesOnly = reinterpret_cast<HWND>(static_cast<std::intptr_t>(-1));

// Removes every message the filter admits, in the order received.
std::vector<UINT> Drain(HWND window, UINT filterMin, UINT filterMax) {
    std::vector<UINT> received;
    MSG msg{};
    // PeekMessageA returns at once when nothing matches, so the loop ends on an empty queue
    // instead of blocking.
    while (PeekMessageA(&msg, window, filterMin, filterMax, PM_REMOVE)) {
        received.push_back(msg.message);
    }
    return received;
}

class MessageQueueTest : public testing::Test {
protected:
    void SetUp() override {
        // This runs before the windows exist, so the exact lists expected later also rely on
        // CreateHostWindow leaving nothing in the queue.
        Drain(nullptr, 0, 0);
        first_ = CreateHostWindow(64, 48, nullptr, nullptr);
        second_ = CreateHostWindow(64, 48, nullptr, nullptr);
        ASSERT_NE(first_, nullptr);
        ASSERT_NE(second_, nullptr);
    }
    void TearDown() override {
        Drain(nullptr, 0, 0);
        DestroyHostWindow(first_);
        DestroyHostWindow(second_);
    }
    HWND first_ = nullptr;
    HWND second_ = nullptr;
};

struct FilterCase {
    const char* name;
    int window;  // 0 none, 1 first, 2 second, -1 thread messages only
    // Two zero bounds switch the range check off. Otherwise both ends are included, so equal
    // bounds pick a single number.
    UINT filterMin;
    UINT filterMax;
    std::vector<UINT> expected;
};

TEST_F(MessageQueueTest, WindowAndRangeFiltersChooseMessagesInPostingOrder) {
    // Every row filters the same four messages. "window and range", for example, asks for first_
    // and WM_USER to WM_USER + 5: WM_USER + 2 falls out because it has no window, WM_TIMER because
    // it belongs to second_, and WM_PAINT because its number lies below WM_USER, which leaves
    // WM_USER + 1.
    const FilterCase cases[] = {
        {"everything", 0, 0, 0, {WM_USER + 1, WM_USER + 2, WM_TIMER, WM_PAINT}},
        {"first window", 1, 0, 0, {WM_USER + 1, WM_PAINT}},
        {"second window", 2, 0, 0, {WM_TIMER}},
        {"thread messages", -1, 0, 0, {WM_USER + 2}},
        {"user range", 0, WM_USER, WM_USER + 5, {WM_USER + 1, WM_USER + 2}},
        {"one number", 0, WM_TIMER, WM_TIMER, {WM_TIMER}},
        {"window and range", 1, WM_USER, WM_USER + 5, {WM_USER + 1}},
        {"nothing in range", 2, WM_USER, WM_USER + 5, {}},
    };
    for (const FilterCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(PostMessageA(first_, WM_USER + 1, 1, 0));
        ASSERT_TRUE(PostMessageA(nullptr, WM_USER + 2, 2, 0));
        ASSERT_TRUE(PostMessageA(second_, WM_TIMER, 3, 0));
        ASSERT_TRUE(PostMessageA(first_, WM_PAINT, 4, 0));
        const HWND filter = c.window == 1   ? first_
                            : c.window == 2 ? second_
                            : c.window < 0  ? ThreadMessagesOnly
                                            : nullptr;
        EXPECT_EQ(Drain(filter, c.filterMin, c.filterMax), c.expected);
        // Messages the filter turned down are still queued here and would show up in the next
        // case's result.
        Drain(nullptr, 0, 0);
    }
}

TEST_F(MessageQueueTest, PeekWithoutRemovingLeavesTheMessage) {
    // The negative lParam also checks that the sign survives the queue.
    ASSERT_TRUE(PostMessageA(first_, WM_USER, 7, -8));
    MSG msg{};
    // The two peeks without removal must see the same message. The third takes it, so the peek
    // after the loop finds nothing.
    for (const UINT flags : {PM_NOREMOVE, PM_NOREMOVE, PM_REMOVE}) {
        ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, flags));
        EXPECT_EQ(msg.hwnd, first_);
        EXPECT_EQ(msg.message, WM_USER);
        EXPECT_EQ(msg.wParam, 7u);
        EXPECT_EQ(msg.lParam, -8);
    }
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(MessageQueueTest, QuitComesAfterPostedMessagesWhateverTheRangeButNotForAWindow) {
    // Quit is requested before WM_USER is posted, yet it must come out after it.
    PostQuitMessage(3);
    ASSERT_TRUE(PostMessageA(nullptr, WM_USER, 0, 0));
    MSG msg{};
    // A window filter hides both: the posted message has no window, and quit is not addressed to
    // one.
    EXPECT_FALSE(PeekMessageA(&msg, first_, 0, 0, PM_REMOVE));
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_USER, WM_USER, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_USER);
    // The range names only WM_USER, which has already been taken, and still lets quit through.
    // PM_NOREMOVE keeps it pending for the ThreadMessagesOnly peek below.
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE));
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.hwnd, nullptr);
    EXPECT_EQ(msg.wParam, 3u);
    ASSERT_TRUE(PeekMessageA(&msg, ThreadMessagesOnly, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_QUIT);
    // Removing quit clears the request, so it is not reported a second time.
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    // A quit posted as an ordinary message passes any range too.
    ASSERT_TRUE(PostMessageA(nullptr, WM_QUIT, 4, 0));
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_USER, WM_USER, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 4u);
}

TEST_F(MessageQueueTest, BadPostsAndPeeksFail) {
    // A handle that was valid once is a stricter test than an invented number.
    const HWND destroyed = CreateHostWindow(1, 1, nullptr, nullptr);
    DestroyHostWindow(destroyed);
    MSG msg{};
    // Clearing the error first means an old value cannot satisfy the check that follows.
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(PostMessageA(destroyed, WM_USER, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(PeekMessageA(&msg, destroyed, 0, 0, PM_REMOVE));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);

    DWORD endedId = 0;
    const ScopedHandle ended(CreateThread(
        nullptr, 0, [](LPVOID) -> DWORD { return 0; }, nullptr, 0, &endedId));
    // The id must belong to a thread that has finished before it is used below. The open handle
    // keeps the thread object, but that must not make it a target for messages.
    ASSERT_EQ(WaitForSingleObject(ended.Get(), INFINITE), WAIT_OBJECT_0);
    for (const DWORD threadId : {endedId, DWORD{0}, DWORD{0x7FFFFFF0}}) {
        SetLastError(ERROR_SUCCESS);
        EXPECT_FALSE(PostThreadMessageA(threadId, WM_USER, 0, 0));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_THREAD_ID);
    }
}

struct DispatchRecord {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
// Each thread gets its own list, so the procedure records where it is called. A test clears the
// list before relying on its size.
thread_local std::vector<DispatchRecord> dispatched;

LRESULT CALLBACK RecordingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    dispatched.push_back({window, message, wParam, lParam});
    // The result depends on wParam, so a caller can tell that DispatchMessageA passed on the
    // procedure's own return value.
    return static_cast<LRESULT>(wParam) * 10;
}

TEST_F(MessageQueueTest, DispatchCallsTheWindowProcedureWhereThereIsOne) {
    dispatched.clear();
    ASSERT_TRUE(SetHostWindowProcedure(first_, RecordingProcedure));
    // These messages are built by hand and go straight to DispatchMessageA without passing through
    // the queue.
    MSG toFirst{first_, WM_USER + 3, 4, 5, 0, {}};
    MSG toSecond{second_, WM_USER, 6, 0, 0, {}};
    MSG toThread{nullptr, WM_USER, 7, 0, 0, {}};
    // wParam 4 comes back as 4 * 10 = 40. The other calls yield 0, where the recording procedure
    // would have given 60 and 70.
    EXPECT_EQ(DispatchMessageA(&toFirst), 40);
    EXPECT_EQ(DispatchMessageA(&toSecond), 0);
    EXPECT_EQ(DispatchMessageA(&toThread), 0);
    EXPECT_EQ(DispatchMessageA(nullptr), 0);
    // Fatal on purpose: the lines below index the first record.
    ASSERT_EQ(dispatched.size(), 1u);
    EXPECT_EQ(dispatched[0].window, first_);
    EXPECT_EQ(dispatched[0].message, WM_USER + 3);
    EXPECT_EQ(dispatched[0].lParam, 5);
}

TEST(MessageOwnership, PostingToAWindowReachesTheThreadThatCreatedIt) {
    // Neither this variable nor receivedThere has a lock. The owner writes the window before
    // signalling `created`, and its list is read after join.
    HWND window = nullptr;
    const ScopedHandle created(NewEvent(true, false));
    const ScopedHandle posted(NewEvent(true, false));
    std::vector<UINT> receivedThere;
    std::thread owner([&] {
        window = CreateHostWindow(8, 8, nullptr, nullptr);
        SetEvent(created.Get());
        // The owner holds off draining until the post has been made, and the window stays alive
        // until after that.
        WaitForSingleObject(posted.Get(), INFINITE);
        receivedThere = Drain(nullptr, 0, 0);
        DestroyHostWindow(window);
    });
    ASSERT_EQ(WaitForSingleObject(created.Get(), INFINITE), WAIT_OBJECT_0);
    Drain(nullptr, 0, 0);
    EXPECT_TRUE(PostMessageA(window, WM_USER + 9, 0, 0));
    // The posting thread's own queue stays empty, since delivery follows the window's creator.
    EXPECT_TRUE(Drain(nullptr, 0, 0).empty());
    SetEvent(posted.Get());
    owner.join();
    EXPECT_EQ(receivedThere, std::vector<UINT>{WM_USER + 9});
}

TEST(MessageOwnership, ThreadMessagesReachANewThreadEvenBeforeItRuns) {
    struct Received {
        UINT message = 0;
        WPARAM wParam = 0;
    } received;
    DWORD id = 0;
    // Starting suspended guarantees that the post below happens before the routine runs a single
    // line.
    const ScopedHandle thread(CreateThread(
        nullptr, 0,
        [](LPVOID parameter) -> DWORD {
            auto* into = static_cast<Received*>(parameter);
            MSG msg{};
            // The peek does not wait, so a message lost before the start gives exit code 1 instead
            // of a hang.
            if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
                return 1;
            }
            into->message = msg.message;
            into->wParam = msg.wParam;
            return 0;
        },
        &received, CREATE_SUSPENDED, &id));
    ASSERT_TRUE(PostThreadMessageA(id, WM_USER + 4, 44, 0));
    ResumeThread(thread.Get());
    // `received` is filled by the other thread and may be read once this wait has succeeded.
    ASSERT_EQ(WaitForSingleObject(thread.Get(), INFINITE), WAIT_OBJECT_0);
    DWORD code = 1;
    ASSERT_TRUE(GetExitCodeThread(thread.Get(), &code));
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(received.message, WM_USER + 4);
    EXPECT_EQ(received.wParam, 44u);
}

class MessageWaitTest : public testing::Test {
protected:
    void SetUp() override { Drain(nullptr, 0, 0); }
    void TearDown() override { Drain(nullptr, 0, 0); }
};

TEST_F(MessageWaitTest, AMessageAlreadyWaitingEndsTheWaitAtOnce) {
    const ScopedHandle event(NewEvent(true, false));
    const HANDLE handles[] = {event.Get()};
    ASSERT_TRUE(PostMessageA(nullptr, WM_USER, 0, 0));
    // With one handle, index 0 means the handle and index 1, one past the last, means a message.
    // The 5000 ms limit keeps a failure from hanging the run.
    EXPECT_EQ(MsgWaitForMultipleObjects(1, handles, FALSE, 5000, QS_ALLINPUT), WAIT_OBJECT_0 + 1);
    // Waiting does not take the message.
    EXPECT_EQ(Drain(nullptr, 0, 0), std::vector<UINT>{WM_USER});
    EXPECT_EQ(MsgWaitForMultipleObjects(1, handles, FALSE, 0, QS_ALLINPUT), WAIT_TIMEOUT);
}

TEST_F(MessageWaitTest, AMessagePostedFromAnotherThreadWakesTheWait) {
    const ScopedHandle event(NewEvent(true, false));
    const HANDLE handles[] = {event.Get()};
    // Taken here because the same call inside the lambda would give the poster's id.
    const DWORD waiter = GetCurrentThreadId();
    std::thread poster([waiter] {
        // The pause lets the wait begin first in the usual case. If the post wins the race, the
        // message is already waiting and the result is the same.
        Sleep(20);
        PostThreadMessageA(waiter, WM_USER + 1, 0, 0);
    });
    EXPECT_EQ(MsgWaitForMultipleObjects(1, handles, FALSE, INFINITE, QS_ALLINPUT), WAIT_OBJECT_0 + 1);
    poster.join();
    EXPECT_EQ(Drain(nullptr, 0, 0), std::vector<UINT>{WM_USER + 1});
}

TEST_F(MessageWaitTest, ObjectsAndTheWakeMaskDecide) {
    const ScopedHandle event(NewEvent(true, true));
    const HANDLE handles[] = {event.Get()};
    ASSERT_TRUE(PostMessageA(nullptr, WM_USER, 0, 0));
    // A signalled object comes before the queue.
    EXPECT_EQ(MsgWaitForMultipleObjects(1, handles, FALSE, 0, QS_ALLINPUT), WAIT_OBJECT_0);
    ASSERT_TRUE(ResetEvent(event.Get()));
    // Posted messages do not wake a wait for keys only.
    EXPECT_EQ(MsgWaitForMultipleObjects(1, handles, FALSE, 10, QS_KEY), WAIT_TIMEOUT);
    // With no handles the message index is 0, so waking for a message equals WAIT_OBJECT_0. The
    // message posted above is still queued.
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, QS_POSTMESSAGE), WAIT_OBJECT_0);
}

TEST_F(MessageWaitTest, ThreadEndingWhileWaitingForMessagesEndsTheWait) {
    const ScopedHandle thread(CreateThread(
        nullptr, 0,
        [](LPVOID) -> DWORD {
            Sleep(20);
            return 0;
        },
        nullptr, 0, nullptr));
    const HANDLE handles[] = {thread.Get()};
    // A thread's handle becomes signalled when it ends, so the answer is index 0, not the message
    // index 1.
    EXPECT_EQ(MsgWaitForMultipleObjects(1, handles, FALSE, INFINITE, QS_ALLINPUT), WAIT_OBJECT_0);
}

}  // namespace
