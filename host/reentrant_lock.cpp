#include "host/reentrant_lock.h"

void ReentrantLock::Lock() {
    const DWORD self = GetCurrentThreadId();
    if (owner_.load(std::memory_order_relaxed) == self) {
        ++depth_;
        return;
    }
    DWORD expected = 0;
    // The holder may be waiting a frame or more for the render thread to end: yield the processor.
    while (!owner_.compare_exchange_strong(expected, self, std::memory_order_acquire, std::memory_order_relaxed)) {
        expected = 0;
        Sleep(1);
    }
    depth_ = 1;
}

void ReentrantLock::Unlock() {
    if (--depth_ == 0) {
        owner_.store(0, std::memory_order_release);
    }
}
