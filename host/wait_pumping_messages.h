// Waits for handles while keeping the calling (player's) thread's window messages flowing.
#pragma once

#include "platform/win32.h"

// Returns 1 when a WM_QUIT was removed from the queue (it is not dispatched; its exit code goes
// to *quitCode when that is given), 0 when a handle was signalled or the wait failed.
int WaitPumpingMessages(const HANDLE* handles, DWORD count, WPARAM* quitCode = nullptr);
