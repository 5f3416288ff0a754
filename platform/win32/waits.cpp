// Blocking waits on objects and, for a message wait, on the calling thread's queue.
#include <array>
#include <chrono>
#include <memory>
#include <optional>

#include "platform/win32/handle_table.h"
#include "platform/win32/last_error.h"
#include "platform/win32/message_queue.h"

namespace {

using zq::win32::KernelObject;

struct WaitRequest {
    DWORD count;
    const HANDLE* handles;
    bool waitAll;
    DWORD milliseconds;
    // Set for a message wait: the queue's kinds of input that end it.
    std::optional<DWORD> wakeMask;
};

using ObjectList = std::array<std::shared_ptr<KernelObject>, MAXIMUM_WAIT_OBJECTS>;

// With the kernel lock held: the result once the wait is satisfied, taking the signals it reports.
std::optional<DWORD> TrySatisfy(const WaitRequest& request, ObjectList& objects, DWORD threadId) {
    const bool input = request.wakeMask && zq::win32::QueueHasInput(threadId, *request.wakeMask);
    if (!request.waitAll) {
        // The lowest signalled index wins; only that object's signal is taken.
        for (DWORD i = 0; i < request.count; ++i) {
            if (objects[i]->IsSignalled()) {
                objects[i]->ConsumeSignal();
                return WAIT_OBJECT_0 + i;
            }
        }
        if (input) {
            return WAIT_OBJECT_0 + request.count;
        }
        return std::nullopt;
    }
    for (DWORD i = 0; i < request.count; ++i) {
        if (!objects[i]->IsSignalled()) {
            return std::nullopt;
        }
    }
    // A message wait for all objects also waits for input.
    if (request.wakeMask && !input) {
        return std::nullopt;
    }
    for (DWORD i = 0; i < request.count; ++i) {
        objects[i]->ConsumeSignal();
    }
    return WAIT_OBJECT_0;
}

bool HasRepeatedObject(const ObjectList& objects, DWORD count) {
    for (DWORD i = 0; i < count; ++i) {
        for (DWORD j = i + 1; j < count; ++j) {
            if (objects[i] == objects[j]) {
                return true;
            }
        }
    }
    return false;
}

DWORD Wait(const WaitRequest& request) {
    // A message wait keeps one slot of the platform's limit for the queue.
    const DWORD limit = request.wakeMask ? MAXIMUM_WAIT_OBJECTS - 1 : MAXIMUM_WAIT_OBJECTS;
    const bool nothingToWaitFor = request.count == 0 && !request.wakeMask;
    if (request.count > limit || nothingToWaitFor || (request.count != 0 && request.handles == nullptr)) {
        return zq::win32::Fail(ERROR_INVALID_PARAMETER, WAIT_FAILED);
    }
    const DWORD threadId = request.wakeMask ? zq::win32::CurrentThreadId() : 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(request.milliseconds);

    zq::win32::KernelLock& kernel = zq::win32::Kernel();
    std::unique_lock lock(kernel.mutex);
    ObjectList objects;
    for (DWORD i = 0; i < request.count; ++i) {
        objects[i] = zq::win32::LookupHandle(request.handles[i]);
        if (objects[i] == nullptr) {
            return zq::win32::Fail(ERROR_INVALID_HANDLE, WAIT_FAILED);
        }
    }
    // Waiting for all of one object twice would take an auto-reset signal twice.
    if (request.waitAll && HasRepeatedObject(objects, request.count)) {
        return zq::win32::Fail(ERROR_INVALID_PARAMETER, WAIT_FAILED);
    }
    for (;;) {
        if (const std::optional<DWORD> result = TrySatisfy(request, objects, threadId)) {
            return *result;
        }
        if (request.milliseconds == INFINITE) {
            kernel.changed.wait(lock);
        } else if (kernel.changed.wait_until(lock, deadline) == std::cv_status::timeout) {
            // One last look: the change may have come with the deadline.
            return TrySatisfy(request, objects, threadId).value_or(WAIT_TIMEOUT);
        }
    }
}

}  // namespace

extern "C" {

DWORD WINAPI WaitForSingleObject(HANDLE object, DWORD milliseconds) {
    return Wait({1, &object, false, milliseconds, std::nullopt});
}

DWORD WINAPI WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds) {
    return Wait({count, handles, waitAll != FALSE, milliseconds, std::nullopt});
}

DWORD WINAPI MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds,
                                       DWORD wakeMask) {
    return Wait({count, handles, waitAll != FALSE, milliseconds, wakeMask});
}

}  // extern "C"
