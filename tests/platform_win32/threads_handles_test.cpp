/*
 * Checks thread creation, suspension, exit codes and per-thread errors, then how handles are
 * duplicated, closed and rejected. Thread routines report through a Probe, a pointer parameter or
 * their exit code, and the tests read the final results after waiting on the thread's handle.
 * ScopedHandle closes what a test keeps, while raw handles are used where closing is itself part
 * of the test.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "tests/platform_win32/scoped_handle.h"

namespace {

// The flags are atomic because a test may read them while the thread exists. exitCode is plain: it
// is set before the thread is created and not changed afterwards.
struct Probe {
    std::atomic<bool> ran{false};
    std::atomic<DWORD> seenId{0};
    DWORD exitCode = 0;
};

DWORD WINAPI RecordAndReturn(LPVOID parameter) {
    auto* probe = static_cast<Probe*>(parameter);
    // Stored before `ran`, so whoever sees `ran` as true also sees the id.
    probe->seenId = GetCurrentThreadId();
    probe->ran = true;
    return probe->exitCode;
}

DWORD WINAPI ReturnParameter(LPVOID parameter) {
    // The number travels in the pointer value itself, so no object has to outlive the thread.
    return static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(parameter));
}

TEST(Threads, SuspendedThreadRunsOnlyAfterResume) {
    Probe probe;
    probe.exitCode = 5;
    DWORD id = 0;
    const ScopedHandle thread(CreateThread(nullptr, 0, RecordAndReturn, &probe, CREATE_SUSPENDED, &id));
    ASSERT_NE(thread.Get(), nullptr);
    // The timeout gives a wrongly started thread 30 ms to show itself before `ran` is checked.
    EXPECT_EQ(WaitForSingleObject(thread.Get(), 30), WAIT_TIMEOUT);
    EXPECT_FALSE(probe.ran);
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeThread(thread.Get(), &code));
    // A thread that has not ended reports STILL_ACTIVE, even when it has never run.
    EXPECT_EQ(code, STILL_ACTIVE);

    // ResumeThread returns the suspend count from before the call, so 1 means the thread is now
    // free to run.
    EXPECT_EQ(ResumeThread(thread.Get()), 1u);
    ASSERT_EQ(WaitForSingleObject(thread.Get(), INFINITE), WAIT_OBJECT_0);
    EXPECT_TRUE(probe.ran);
    EXPECT_EQ(probe.seenId.load(), id);
    EXPECT_NE(id, GetCurrentThreadId());
    ASSERT_TRUE(GetExitCodeThread(thread.Get(), &code));
    EXPECT_EQ(code, 5u);
    // Nothing left to resume; an ended thread stays signalled.
    EXPECT_EQ(ResumeThread(thread.Get()), 0u);
    EXPECT_EQ(WaitForSingleObject(thread.Get(), 0), WAIT_OBJECT_0);
}

TEST(Threads, ExitCodeIsWhatTheRoutineReturned) {
    // 0xFFFFFFFF has the same bits as the -1 some calls return on failure, yet here it is an
    // ordinary exit code.
    for (const DWORD expected : {0u, 1u, 42u, 0xFFFFFFFFu}) {
        const ScopedHandle thread(
            CreateThread(nullptr, 0, ReturnParameter, reinterpret_cast<LPVOID>(std::uintptr_t{expected}), 0, nullptr));
        ASSERT_NE(thread.Get(), nullptr);
        ASSERT_EQ(WaitForSingleObject(thread.Get(), INFINITE), WAIT_OBJECT_0);
        // Starts at a value that none of the cases expects, so a call that left it unwritten would
        // be noticed.
        DWORD code = STILL_ACTIVE;
        ASSERT_TRUE(GetExitCodeThread(thread.Get(), &code));
        EXPECT_EQ(code, expected);
    }
}

TEST(Threads, AnyStackSizeIsRoundedToOneThatWorks) {
    // The sizes are the default, one far too small, one that is no multiple of a page, and one
    // byte over 1 MiB.
    for (const SIZE_T stackSize : {SIZE_T{0}, SIZE_T{1}, SIZE_T{12345}, SIZE_T{(1u << 20) + 1}}) {
        SCOPED_TRACE(stackSize);
        const ScopedHandle thread(
            CreateThread(nullptr, stackSize, ReturnParameter, reinterpret_cast<LPVOID>(std::uintptr_t{3}), 0, nullptr));
        ASSERT_NE(thread.Get(), nullptr);
        ASSERT_EQ(WaitForSingleObject(thread.Get(), INFINITE), WAIT_OBJECT_0);
        DWORD code = 0;
        ASSERT_TRUE(GetExitCodeThread(thread.Get(), &code));
        EXPECT_EQ(code, 3u);
    }
    SetLastError(ERROR_SUCCESS);
    // Rounding SIZE_MAX up would overflow. The call has to fail rather than wrap round to a tiny
    // stack.
    EXPECT_EQ(CreateThread(nullptr, SIZE_MAX, ReturnParameter, nullptr, 0, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
}

TEST(Threads, ThreadsAreDistinctAndKeepTheirOwnLastError) {
    // The new thread must start with its own zero, not this 111, and its 222 must not come back
    // here. The later check also needs the successful calls in between to leave the last error
    // alone.
    SetLastError(111);
    DWORD seen = 0;
    const ScopedHandle thread(CreateThread(
        nullptr, 0,
        [](LPVOID parameter) -> DWORD {
            *static_cast<DWORD*>(parameter) = GetLastError();
            SetLastError(222);
            return 0;
        },
        &seen, 0, nullptr));
    ASSERT_EQ(WaitForSingleObject(thread.Get(), INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(seen, ERROR_SUCCESS);
    EXPECT_EQ(GetLastError(), 111u);
    EXPECT_EQ(GetCurrentThreadId(), GetCurrentThreadId());
    EXPECT_NE(GetCurrentThreadId(), 0u);
}

TEST(Threads, BadCallsFail) {
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

    // A valid handle of the wrong kind, so the calls must check the object's type and not just
    // that the handle exists.
    const ScopedHandle event(NewEvent(true, false));
    DWORD code = 0;
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(GetExitCodeThread(event.Get(), &code));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    SetLastError(ERROR_SUCCESS);
    // Failure is -1 because 0 is a genuine answer, given for a thread that was not suspended.
    EXPECT_EQ(ResumeThread(event.Get()), static_cast<DWORD>(-1));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(Handles, DuplicateKeepsTheThreadAfterTheOriginalIsClosed) {
    Probe probe;
    probe.exitCode = 9;
    // Held raw because the test closes it before the thread has run.
    const HANDLE original = CreateThread(nullptr, 0, RecordAndReturn, &probe, CREATE_SUSPENDED, nullptr);
    ASSERT_NE(original, nullptr);
    HANDLE duplicate = nullptr;
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), original, GetCurrentProcess(), &duplicate, 0, FALSE,
                                DUPLICATE_SAME_ACCESS));
    const ScopedHandle kept(duplicate);
    ASSERT_NE(duplicate, original);
    ASSERT_TRUE(CloseHandle(original));

    // The count is still 1, so closing the original neither resumed the thread nor ended it.
    EXPECT_EQ(ResumeThread(duplicate), 1u);
    ASSERT_EQ(WaitForSingleObject(duplicate, INFINITE), WAIT_OBJECT_0);
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeThread(duplicate, &code));
    EXPECT_EQ(code, 9u);
    EXPECT_EQ(WaitForSingleObject(original, 0), WAIT_FAILED);
}

TEST(Handles, DuplicateOfAnEventIsTheSameEvent) {
    // Manual reset matters here: a successful wait does not clear the event, so the later timeout
    // must come from ResetEvent.
    const ScopedHandle event(NewEvent(true, false));
    HANDLE duplicate = nullptr;
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), event.Get(), GetCurrentProcess(), &duplicate, 0, FALSE,
                                DUPLICATE_SAME_ACCESS));
    const ScopedHandle kept(duplicate);
    ASSERT_TRUE(SetEvent(duplicate));
    EXPECT_EQ(WaitForSingleObject(event.Get(), 0), WAIT_OBJECT_0);
    ASSERT_TRUE(ResetEvent(event.Get()));
    EXPECT_EQ(WaitForSingleObject(duplicate, 0), WAIT_TIMEOUT);
}

TEST(Handles, CloseSourceOptionClosesTheSource) {
    // Held raw because DuplicateHandle closes it. A ScopedHandle would try to close it a second
    // time.
    const HANDLE source = NewEvent(true, true);
    HANDLE moved = nullptr;
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), source, GetCurrentProcess(), &moved, 0, FALSE,
                                DUPLICATE_SAME_ACCESS | DUPLICATE_CLOSE_SOURCE));
    const ScopedHandle kept(moved);
    EXPECT_EQ(WaitForSingleObject(moved, 0), WAIT_OBJECT_0);
    EXPECT_FALSE(CloseHandle(source));
}

TEST(Handles, BadHandlesFail) {
    const ScopedHandle event(NewEvent(true, false));
    HANDLE closed = NewEvent(true, false);
    ASSERT_TRUE(CloseHandle(closed));
    HANDLE target = nullptr;
    struct Case {
        const char* name;
        HANDLE sourceProcess;
        HANDLE source;
        HANDLE targetProcess;
    };
    // Each row has one bad argument, so the error can be traced to it.
    const Case cases[] = {
        {"closed source", GetCurrentProcess(), closed, GetCurrentProcess()},
        {"event as source process", event.Get(), event.Get(), GetCurrentProcess()},
        {"event as target process", GetCurrentProcess(), event.Get(), event.Get()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetLastError(ERROR_SUCCESS);
        EXPECT_FALSE(
            DuplicateHandle(c.sourceProcess, c.source, c.targetProcess, &target, 0, FALSE, DUPLICATE_SAME_ACCESS));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    }
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(CloseHandle(closed));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(CloseHandle(nullptr));
    // GetCurrentProcess gives a pseudo handle, and closing that succeeds without releasing
    // anything.
    EXPECT_TRUE(CloseHandle(GetCurrentProcess()));
}

TEST(Handles, StaleHandleDoesNotReachANewerObject) {
    HANDLE stale = NewEvent(true, false);
    ASSERT_TRUE(CloseHandle(stale));
    // The newer event may take over the place the closed one had. The stale value must still fail
    // and leave this event unsignalled.
    const ScopedHandle newer(NewEvent(true, false));
    EXPECT_FALSE(SetEvent(stale));
    EXPECT_EQ(WaitForSingleObject(newer.Get(), 0), WAIT_TIMEOUT);
}

}  // namespace
