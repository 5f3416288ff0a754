#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "tests/platform_win32/scoped_handle.h"

namespace {

// Polls with a zero timeout. The poll is a real wait, so it uses up the signal of an auto-reset
// event: asking twice can give true, then false. A failed wait also reads as false.
bool IsSignalled(HANDLE object) { return WaitForSingleObject(object, 0) == WAIT_OBJECT_0; }

// The two waits run back to back on one event, so secondWait shows what the first one left behind.
struct ResetCase {
    bool manualReset;
    bool initiallySignalled;
    DWORD firstWait;
    DWORD secondWait;
};

TEST(Events, ManualResetStaysSignalledAutoResetIsTakenByOneWait) {
    const ResetCase cases[] = {
        {true, true, WAIT_OBJECT_0, WAIT_OBJECT_0},
        {false, true, WAIT_OBJECT_0, WAIT_TIMEOUT},
        {true, false, WAIT_TIMEOUT, WAIT_TIMEOUT},
        {false, false, WAIT_TIMEOUT, WAIT_TIMEOUT},
    };
    for (const ResetCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "manual " << c.manualReset << " signalled " << c.initiallySignalled);
        const ScopedHandle event(NewEvent(c.manualReset, c.initiallySignalled));
        ASSERT_NE(event.Get(), nullptr);
        EXPECT_EQ(WaitForSingleObject(event.Get(), 0), c.firstWait);
        EXPECT_EQ(WaitForSingleObject(event.Get(), 0), c.secondWait);
    }
}

TEST(Events, SetAndResetChangeTheState) {
    for (const bool manualReset : {true, false}) {
        const ScopedHandle event(NewEvent(manualReset, false));
        ASSERT_TRUE(SetEvent(event.Get()));
        ASSERT_TRUE(ResetEvent(event.Get()));
        EXPECT_FALSE(IsSignalled(event.Get()));
        ASSERT_TRUE(SetEvent(event.Get()));
        ASSERT_TRUE(SetEvent(event.Get()));
        EXPECT_TRUE(IsSignalled(event.Get()));
        // Signals do not add up: two sets of an auto-reset event satisfy one wait.
        EXPECT_EQ(IsSignalled(event.Get()), manualReset);
    }
}

TEST(Events, NamedEventsAreRefused) {
    // Clears the last error so that a stale value cannot satisfy the check below.
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(CreateEventA(nullptr, TRUE, FALSE, "shared"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
}

TEST(Events, SetOnAnythingButAnEventFails) {
    ScopedHandle closed(NewEvent(true, false));
    ASSERT_TRUE(CloseHandle(closed.Release()));
    const HANDLE notEvents[] = {nullptr, GetCurrentProcess(), reinterpret_cast<HANDLE>(0x7FFF0000)};
    for (const HANDLE handle : notEvents) {
        SetLastError(ERROR_SUCCESS);
        EXPECT_FALSE(SetEvent(handle));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
        EXPECT_FALSE(ResetEvent(handle));
    }
}

// Counts the waiters that a wait let through.
class Waiters {
public:
    // Each thread captures this and blocks without a time limit, so the event has to stay open
    // until the destructor has joined them. Tests declare the event first, so it is destroyed
    // last.
    Waiters(HANDLE event, int count) {
        for (int i = 0; i < count; ++i) {
            threads_.emplace_back([this, event] {
                const DWORD result = WaitForSingleObject(event, INFINITE);
                const std::lock_guard lock(mutex_);
                results_.push_back(result);
                woke_.notify_all();
            });
        }
    }
    // Joining returns only when every waiter has been let through, so a test must signal enough
    // times before the object leaves scope.
    ~Waiters() {
        for (std::thread& thread : threads_) {
            thread.join();
        }
    }
    // Blocks until at least count waits have returned. The test is >= because an extra waiter may
    // slip in; callers check the exact number through Results.
    void AwaitWoken(std::size_t count) {
        std::unique_lock lock(mutex_);
        woke_.wait(lock, [&] { return results_.size() >= count; });
    }
    // Returns a copy made under the lock, as other waiters may still be appending.
    std::vector<DWORD> Results() {
        const std::lock_guard lock(mutex_);
        return results_;
    }

private:
    std::mutex mutex_;
    std::condition_variable woke_;
    std::vector<DWORD> results_;
    std::vector<std::thread> threads_;
};

TEST(Events, ManualResetReleasesEveryWaiter) {
    const ScopedHandle event(NewEvent(true, false));
    {
        Waiters waiters(event.Get(), 4);
        ASSERT_TRUE(SetEvent(event.Get()));
        waiters.AwaitWoken(4);
        EXPECT_EQ(waiters.Results(), std::vector<DWORD>(4, WAIT_OBJECT_0));
    }
    EXPECT_TRUE(IsSignalled(event.Get()));
}

TEST(Events, AutoResetReleasesOneWaiterPerSet) {
    const ScopedHandle event(NewEvent(false, false));
    Waiters waiters(event.Get(), 3);
    for (std::size_t woken = 1; woken <= 3; ++woken) {
        ASSERT_TRUE(SetEvent(event.Get()));
        waiters.AwaitWoken(woken);
        // Give a wrongly woken second waiter the chance to show itself.
        Sleep(20);
        EXPECT_EQ(waiters.Results().size(), woken);
    }
    EXPECT_FALSE(IsSignalled(event.Get()));
}

// The vectors run in parallel, one entry per event, and each row needs three entries to match the
// count passed to the wait.
struct AnyOfCase {
    const char* name;
    std::vector<bool> signalled;
    std::vector<bool> manualReset;
    DWORD expected;
    std::vector<bool> signalledAfter;
};

TEST(WaitForMultipleObjects, AnyOfReportsTheLowestSignalledIndexAndTakesOnlyItsSignal) {
    const AnyOfCase cases[] = {
        {"none", {false, false, false}, {false, false, false}, WAIT_TIMEOUT, {false, false, false}},
        {"last only", {false, false, true}, {false, false, false}, WAIT_OBJECT_0 + 2, {false, false, false}},
        {"two autos", {false, true, true}, {false, false, false}, WAIT_OBJECT_0 + 1, {false, false, true}},
        {"manual first", {true, true, false}, {true, false, false}, WAIT_OBJECT_0, {true, true, false}},
        {"all", {true, true, true}, {false, false, false}, WAIT_OBJECT_0, {false, true, true}},
    };
    for (const AnyOfCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ScopedHandle> events;
        std::vector<HANDLE> handles;
        for (std::size_t i = 0; i < c.signalled.size(); ++i) {
            handles.push_back(events.emplace_back(NewEvent(c.manualReset[i], c.signalled[i])).Get());
        }
        EXPECT_EQ(WaitForMultipleObjects(3, handles.data(), FALSE, 0), c.expected);
        for (std::size_t i = 0; i < handles.size(); ++i) {
            EXPECT_EQ(IsSignalled(handles[i]), c.signalledAfter[i]) << "event " << i;
        }
    }
}

TEST(WaitForMultipleObjects, AllOfWaitsForEveryObjectAndTakesNothingUntilThen) {
    const ScopedHandle first(NewEvent(false, true));
    const ScopedHandle second(NewEvent(false, false));
    const HANDLE handles[] = {first.Get(), second.Get()};
    EXPECT_EQ(WaitForMultipleObjects(2, handles, TRUE, 10), WAIT_TIMEOUT);
    ASSERT_TRUE(SetEvent(second.Get()));
    // The first event's signal survived the failed wait.
    EXPECT_EQ(WaitForMultipleObjects(2, handles, TRUE, 0), WAIT_OBJECT_0);
    EXPECT_FALSE(IsSignalled(first.Get()));
    EXPECT_FALSE(IsSignalled(second.Get()));
}

TEST(WaitForMultipleObjects, BlocksUntilAnotherThreadSignals) {
    const ScopedHandle first(NewEvent(true, false));
    const ScopedHandle second(NewEvent(true, false));
    const HANDLE handles[] = {first.Get(), second.Get()};
    std::thread setter([&] {
        Sleep(20);
        SetEvent(second.Get());
    });
    EXPECT_EQ(WaitForMultipleObjects(2, handles, FALSE, INFINITE), WAIT_OBJECT_0 + 1);
    setter.join();
}

TEST(WaitForMultipleObjects, TimeLimitEndsTheWait) {
    const ScopedHandle event(NewEvent(true, false));
    const HANDLE handles[] = {event.Get(), GetCurrentProcess()};
    const DWORD started = GetTickCount();
    EXPECT_EQ(WaitForMultipleObjects(2, handles, FALSE, 40), WAIT_TIMEOUT);
    // A timed-out wait did wait (the running process is never signalled).
    EXPECT_GE(GetTickCount() - started, 39u);
    EXPECT_EQ(WaitForSingleObject(GetCurrentProcess(), 0), WAIT_TIMEOUT);
}

struct BadWaitCase {
    const char* name;
    DWORD count;
    const HANDLE* handles;
    BOOL waitAll;
    DWORD error;
};

TEST(WaitForMultipleObjects, BadArgumentsFailWithTheirError) {
    const ScopedHandle signalled(NewEvent(true, true));
    ScopedHandle closedEvent(NewEvent(true, true));
    const HANDLE closed = closedEvent.Release();
    ASSERT_TRUE(CloseHandle(closed));
    const HANDLE one[] = {signalled.Get()};
    const HANDLE withClosed[] = {signalled.Get(), closed};
    const HANDLE repeated[] = {signalled.Get(), signalled.Get()};
    const std::vector<HANDLE> tooMany(MAXIMUM_WAIT_OBJECTS + 1, signalled.Get());
    const BadWaitCase cases[] = {
        {"no objects", 0, one, FALSE, ERROR_INVALID_PARAMETER},
        {"too many", MAXIMUM_WAIT_OBJECTS + 1, tooMany.data(), FALSE, ERROR_INVALID_PARAMETER},
        {"null array", 1, nullptr, FALSE, ERROR_INVALID_PARAMETER},
        // A bad handle fails the wait even behind a signalled one.
        {"closed handle", 2, withClosed, FALSE, ERROR_INVALID_HANDLE},
        {"one object twice, all of", 2, repeated, TRUE, ERROR_INVALID_PARAMETER},
    };
    for (const BadWaitCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(WaitForMultipleObjects(c.count, c.handles, c.waitAll, 0), WAIT_FAILED);
        EXPECT_EQ(GetLastError(), c.error);
    }
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(WaitForSingleObject(closed, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(WaitForMultipleObjects, SameObjectTwiceIsFineForAnyOf) {
    const ScopedHandle event(NewEvent(false, true));
    const HANDLE handles[] = {event.Get(), event.Get()};
    EXPECT_EQ(WaitForMultipleObjects(2, handles, FALSE, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForMultipleObjects(2, handles, FALSE, 0), WAIT_TIMEOUT);
}

}  // namespace
