// Used only while the platform's Win32 library is not part of the build: the settable clock
// the effect tests drive, with the same names and meaning.
#include "platform/win32.h"
#include "platform/win32/host_window.h"

namespace {
bool virtualClock = false;
uint32_t virtualTime = 0;
} // namespace

extern "C" {

DWORD WINAPI timeGetTime(void) {
    return virtualClock ? virtualTime : 0;
}

void UseVirtualClock(int enabled) {
    virtualClock = enabled != 0;
}

void SetVirtualTime(uint32_t ms) {
    virtualTime = ms;
}

} // extern "C"
