// The waitable objects behind handles: events, threads and the process.
#pragma once

#include <condition_variable>
#include <mutex>

#include "platform/win32/win32_api.h"

namespace zq::win32 {

// One lock guards the state of every waitable object and every message queue, and one condition
// variable announces each change. A wait on several objects then needs no lock ordering, and a
// message wait sees objects and queue in one consistent state.
struct KernelLock {
    std::mutex mutex;
    std::condition_variable changed;
};

KernelLock& Kernel();

class KernelObject {
public:
    virtual ~KernelObject() = default;
    // Both are called with the kernel lock held.
    virtual bool IsSignalled() const = 0;
    // A wait that reports this object takes its signal (auto-reset events only).
    virtual void ConsumeSignal() {}
};

class EventObject final : public KernelObject {
public:
    EventObject(bool manualReset, bool signalled) : manualReset_(manualReset), signalled_(signalled) {}
    bool IsSignalled() const override { return signalled_; }
    void ConsumeSignal() override {
        if (!manualReset_) {
            signalled_ = false;
        }
    }
    void Set() { signalled_ = true; }
    void Reset() { signalled_ = false; }

private:
    bool manualReset_;
    bool signalled_;
};

class ThreadObject final : public KernelObject {
public:
    ThreadObject(DWORD threadId, LPTHREAD_START_ROUTINE routine, LPVOID routineParameter, DWORD initialSuspendCount)
        : id(threadId), start(routine), parameter(routineParameter), suspendCount(initialSuspendCount) {}
    bool IsSignalled() const override { return finished; }

    const DWORD id;
    const LPTHREAD_START_ROUTINE start;
    const LPVOID parameter;
    DWORD suspendCount;
    bool finished = false;
    DWORD exitCode = STILL_ACTIVE;
};

// The running process is never signalled.
class ProcessObject final : public KernelObject {
public:
    bool IsSignalled() const override { return false; }
};

}  // namespace zq::win32
