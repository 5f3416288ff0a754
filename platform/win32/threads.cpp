// Threads: waitable objects that are signalled when their routine returns.
#include <pthread.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/win32/handle_table.h"
#include "platform/win32/last_error.h"
#include "platform/win32/message_queue.h"

namespace {

using zq::win32::Kernel;
using zq::win32::ThreadObject;

// Entry point handed to pthread_create by StartDetached. It takes ownership of the heap-allocated
// shared_ptr in `launch`, so the launcher must not delete it once the thread has started.
void* RunThread(void* launch) {
    // The thread holds its own reference, so it outlives every handle to it.
    const std::unique_ptr<std::shared_ptr<ThreadObject>> holder(static_cast<std::shared_ptr<ThreadObject>*>(launch));
    ThreadObject& thread = **holder;
    zq::win32::SetCurrentThreadIdentity(thread.id);
    {
        // A thread created with CREATE_SUSPENDED has a count of 1 and sleeps here until
        // ResumeThread brings it to 0. The predicate is tested under the lock, so a resume that
        // came before this wait is not lost.
        std::unique_lock lock(Kernel().mutex);
        Kernel().changed.wait(lock, [&] { return thread.suspendCount == 0; });
    }
    // Runs with the kernel mutex released, because the routine may itself call functions that take
    // it, such as GetExitCodeThread.
    const DWORD exitCode = thread.start(thread.parameter);
    {
        // Exit code and finished flag change under one lock, so whoever sees the thread finished
        // also sees its final code.
        const std::lock_guard lock(Kernel().mutex);
        thread.exitCode = exitCode;
        thread.finished = true;
        zq::win32::DestroyMessageQueue(thread.id);
    }
    Kernel().changed.notify_all();
    return nullptr;
}

// Null for an unknown handle and for an object that is not a thread. Call it with the kernel lock
// held and keep the lock while using the raw pointer, which holds no reference of its own.
ThreadObject* FindThread(HANDLE handle) { return dynamic_cast<ThreadObject*>(zq::win32::LookupHandle(handle).get()); }

// The platform rounds a requested stack up to whole pages; so do we, and to pthreads' minimum.
std::optional<SIZE_T> StackSizeFor(SIZE_T requested) {
    const auto page = static_cast<SIZE_T>(sysconf(_SC_PAGESIZE));
    const SIZE_T minimum = PTHREAD_STACK_MIN;
    const SIZE_T wanted = requested < minimum ? minimum : requested;
    // Rounding up adds page - 1, so a size this close to the maximum would wrap round to a tiny
    // stack.
    if (wanted > SIZE_MAX - (page - 1)) {
        return std::nullopt;
    }
    // With 4096-byte pages, 100000 becomes 104095 / 4096 = 25 pages, or 102400 bytes.
    return (wanted + page - 1) / page * page;
}

// On true, `launch` belongs to RunThread; on false it is still the caller's. Nobody joins the
// thread, so it is detached and its end is reported through the ThreadObject instead.
bool StartDetached(void* launch, SIZE_T stackSize) {
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) {
        return false;
    }
    bool ready = pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED) == 0;
    // A size of 0 keeps pthreads' default stack.
    if (ready && stackSize != 0) {
        const std::optional<SIZE_T> size = StackSizeFor(stackSize);
        ready = size && pthread_attr_setstacksize(&attributes, *size) == 0;
    }
    pthread_t thread;
    const bool started = ready && pthread_create(&thread, &attributes, RunThread, launch) == 0;
    pthread_attr_destroy(&attributes);
    return started;
}

}  // namespace

extern "C" {

HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T stackSize, LPTHREAD_START_ROUTINE start, LPVOID parameter,
                           DWORD creationFlags, LPDWORD threadId) {
    if (start == nullptr) {
        return zq::win32::Fail(ERROR_INVALID_PARAMETER, HANDLE{nullptr});
    }
    const DWORD id = zq::win32::NewThreadId();
    const DWORD suspendCount = (creationFlags & CREATE_SUSPENDED) != 0 ? 1 : 0;
    auto thread = std::make_shared<ThreadObject>(id, start, parameter, suspendCount);
    HANDLE handle = nullptr;
    {
        // The queue exists before the thread runs, so a message posted to a new thread is kept.
        const std::lock_guard lock(Kernel().mutex);
        zq::win32::CreateMessageQueue(id);
        handle = zq::win32::InsertHandle(thread);
    }
    auto* launch = new std::shared_ptr<ThreadObject>(std::move(thread));
    if (!StartDetached(launch, stackSize)) {
        // No thread took the reference, so it is freed here, and the handle and queue made above
        // are withdrawn.
        delete launch;
        const std::lock_guard lock(Kernel().mutex);
        zq::win32::RemoveHandle(handle);
        zq::win32::DestroyMessageQueue(id);
        return zq::win32::Fail(ERROR_NOT_ENOUGH_MEMORY, HANDLE{nullptr});
    }
    if (threadId != nullptr) {
        *threadId = id;
    }
    return handle;
}

DWORD WINAPI ResumeThread(HANDLE handle) {
    DWORD previous = 0;
    {
        const std::lock_guard lock(Kernel().mutex);
        ThreadObject* thread = FindThread(handle);
        if (thread == nullptr) {
            return zq::win32::Fail(ERROR_INVALID_HANDLE, static_cast<DWORD>(-1));
        }
        previous = thread->suspendCount;
        if (previous != 0) {
            --thread->suspendCount;
        }
    }
    // Only the step from 1 to 0 can release the wait in RunThread; from 2 to 1 the thread stays
    // suspended.
    if (previous == 1) {
        Kernel().changed.notify_all();
    }
    return previous;
}

BOOL WINAPI GetExitCodeThread(HANDLE handle, LPDWORD exitCode) {
    const std::lock_guard lock(Kernel().mutex);
    const ThreadObject* thread = FindThread(handle);
    if (thread == nullptr) {
        return zq::win32::Fail(ERROR_INVALID_HANDLE, FALSE);
    }
    if (exitCode == nullptr) {
        return zq::win32::Fail(ERROR_INVALID_PARAMETER, FALSE);
    }
    *exitCode = thread->exitCode;
    return TRUE;
}

DWORD WINAPI GetCurrentThreadId(void) { return zq::win32::CurrentThreadId(); }

}  // extern "C"
