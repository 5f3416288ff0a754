/*
 * Holds each thread's last error, which starts out as ERROR_SUCCESS.
 */
#include "platform/win32/last_error.h"

namespace {
thread_local DWORD lastError = ERROR_SUCCESS;
}

extern "C" {

DWORD WINAPI GetLastError(void) { return lastError; }

void WINAPI SetLastError(DWORD error) { lastError = error; }

}  // extern "C"
