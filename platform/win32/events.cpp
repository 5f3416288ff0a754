// Manual- and auto-reset events.
#include <memory>

#include "platform/win32/handle_table.h"
#include "platform/win32/last_error.h"

namespace {

using zq::win32::EventObject;

// Applies `change` to the event behind `handle` and wakes every waiter to look again.
template <typename Change>
BOOL ChangeEvent(HANDLE handle, Change change) {
    zq::win32::KernelLock& kernel = zq::win32::Kernel();
    {
        const std::lock_guard lock(kernel.mutex);
        auto* event = dynamic_cast<EventObject*>(zq::win32::LookupHandle(handle).get());
        if (event == nullptr) {
            return zq::win32::Fail(ERROR_INVALID_HANDLE, FALSE);
        }
        change(*event);
    }
    kernel.changed.notify_all();
    return TRUE;
}

}  // namespace

extern "C" {

HANDLE WINAPI CreateEventA(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCSTR name) {
    // Named events would be shared between processes; nothing here needs that.
    if (name != nullptr) {
        return zq::win32::Fail(ERROR_NOT_SUPPORTED, HANDLE{nullptr});
    }
    auto event = std::make_shared<EventObject>(manualReset != FALSE, initialState != FALSE);
    const std::lock_guard lock(zq::win32::Kernel().mutex);
    return zq::win32::InsertHandle(std::move(event));
}

BOOL WINAPI SetEvent(HANDLE event) {
    return ChangeEvent(event, [](EventObject& object) { object.Set(); });
}

BOOL WINAPI ResetEvent(HANDLE event) {
    return ChangeEvent(event, [](EventObject& object) { object.Reset(); });
}

}  // extern "C"
