// Closing and duplicating handles.
#include "platform/win32/handle_table.h"
#include "platform/win32/last_error.h"

namespace {

bool IsThisProcess(HANDLE process) {
    return dynamic_cast<zq::win32::ProcessObject*>(zq::win32::LookupHandle(process).get()) != nullptr;
}

}  // namespace

extern "C" {

HANDLE WINAPI GetCurrentProcess(void) { return zq::win32::CurrentProcessPseudoHandle(); }

BOOL WINAPI CloseHandle(HANDLE object) {
    if (object == zq::win32::CurrentProcessPseudoHandle()) {
        return TRUE;
    }
    const std::lock_guard lock(zq::win32::Kernel().mutex);
    if (!zq::win32::RemoveHandle(object)) {
        return zq::win32::Fail(ERROR_INVALID_HANDLE, FALSE);
    }
    return TRUE;
}

BOOL WINAPI DuplicateHandle(HANDLE sourceProcess, HANDLE source, HANDLE targetProcess, LPHANDLE target, DWORD, BOOL,
                            DWORD options) {
    const std::lock_guard lock(zq::win32::Kernel().mutex);
    if (!IsThisProcess(sourceProcess) || !IsThisProcess(targetProcess)) {
        return zq::win32::Fail(ERROR_INVALID_HANDLE, FALSE);
    }
    std::shared_ptr<zq::win32::KernelObject> object = zq::win32::LookupHandle(source);
    // The source is closed whatever else happens, as the platform does.
    if ((options & DUPLICATE_CLOSE_SOURCE) != 0) {
        zq::win32::RemoveHandle(source);
    }
    if (object == nullptr) {
        return zq::win32::Fail(ERROR_INVALID_HANDLE, FALSE);
    }
    // Without a place for the new handle there is nothing to make; it would only leak.
    if (target != nullptr) {
        *target = zq::win32::InsertHandle(std::move(object));
    }
    return TRUE;
}

}  // extern "C"
