// A lock that the thread holding it may take again, for the exports that start and end the
// render thread: ReleaseVisual dispatches the caller's messages while it waits for the thread,
// and a window procedure may call the exports once more.
#pragma once

#include <atomic>

#include "host/scoped_lock.h"
#include "platform/win32.h"

class ReentrantLock {
public:
    void Lock();
    void Unlock();

private:
    std::atomic<DWORD> owner_{0};  // the holding thread's id; 0 when free (no thread has id 0)
    unsigned depth_ = 0;           // touched only by the holder
};

using ScopedReentrantLock = ScopedLock<ReentrantLock>;
