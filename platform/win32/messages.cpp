// Posting, peeking and dispatching messages.
#include "platform/win32/host_windows.h"
#include "platform/win32/last_error.h"
#include "platform/win32/message_queue.h"

namespace {

MSG MakeMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    MSG made{};
    made.hwnd = window;
    made.message = message;
    made.wParam = wParam;
    made.lParam = lParam;
    // The time is that of posting, not of reading.
    made.time = timeGetTime();
    return made;
}

// Fails when the thread has no queue. The caller picks the error, since that means a bad thread
// identifier in one case and a dead window in another.
BOOL Post(DWORD threadId, const MSG& message, DWORD errorWhenGone) {
    zq::win32::KernelLock& kernel = zq::win32::Kernel();
    {
        const std::lock_guard lock(kernel.mutex);
        if (!zq::win32::PostToQueue(threadId, message)) {
            return zq::win32::Fail(errorWhenGone, FALSE);
        }
    }
    // Every wait shares this one condition variable, so waking a single thread might pick one that
    // the message does not concern.
    kernel.changed.notify_all();
    return TRUE;
}

}  // namespace

extern "C" {

BOOL WINAPI PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (window == nullptr) {
        // CurrentThreadId makes the queue if need be, so even a thread's first post to itself has
        // somewhere to go.
        return Post(zq::win32::CurrentThreadId(), MakeMessage(nullptr, message, wParam, lParam),
                    ERROR_INVALID_THREAD_ID);
    }
    const std::optional<DWORD> owner = zq::win32::WindowThread(window);
    if (!owner) {
        return zq::win32::Fail(ERROR_INVALID_WINDOW_HANDLE, FALSE);
    }
    // A window whose thread has ended has nobody to read its messages.
    return Post(*owner, MakeMessage(window, message, wParam, lParam), ERROR_INVALID_WINDOW_HANDLE);
}

BOOL WINAPI PostThreadMessageA(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
    // Makes no queue for the target: an identifier that has none fails.
    return Post(threadId, MakeMessage(nullptr, message, wParam, lParam), ERROR_INVALID_THREAD_ID);
}

void WINAPI PostQuitMessage(int exitCode) {
    // Comes before the lock because a first call locks the same mutex. It also ensures that the
    // queue exists when the quit is posted.
    const DWORD threadId = zq::win32::CurrentThreadId();
    zq::win32::KernelLock& kernel = zq::win32::Kernel();
    {
        const std::lock_guard lock(kernel.mutex);
        zq::win32::PostQuitToQueue(threadId, exitCode);
    }
    kernel.changed.notify_all();
}

BOOL WINAPI PeekMessageA(LPMSG msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags) {
    if (msg == nullptr) {
        return zq::win32::Fail(ERROR_INVALID_PARAMETER, FALSE);
    }
    // The value -1 is no window but PeekQueue's filter for messages without one, so it must not go
    // through the IsWindow check.
    const bool windowFilter = window != nullptr && window != reinterpret_cast<HWND>(static_cast<std::intptr_t>(-1));
    if (windowFilter && !IsWindow(window)) {
        return zq::win32::Fail(ERROR_INVALID_WINDOW_HANDLE, FALSE);
    }
    const DWORD threadId = zq::win32::CurrentThreadId();
    const std::lock_guard lock(zq::win32::Kernel().mutex);
    // Never waits: with nothing admitted it returns FALSE at once and leaves the last error alone.
    return zq::win32::PeekQueue(threadId, *msg, window, filterMin, filterMax, (removeFlags & PM_REMOVE) != 0) ? TRUE
                                                                                                              : FALSE;
}

LRESULT WINAPI DispatchMessageA(const MSG* msg) {
    // Messages without a window, WM_QUIT among them, have no procedure to go to.
    if (msg == nullptr || msg->hwnd == nullptr) {
        return 0;
    }
    if (!IsWindow(msg->hwnd)) {
        return zq::win32::Fail(ERROR_INVALID_WINDOW_HANDLE, LRESULT{0});
    }
    // WindowProcedure gives back the pointer and releases the table's lock, so the procedure may
    // itself call the window and message functions.
    const WNDPROC procedure = zq::win32::WindowProcedure(msg->hwnd);
    return procedure == nullptr ? 0 : procedure(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

}  // extern "C"
