// Waits for handles while keeping the calling (player's) thread's window messages flowing.
#pragma once

#include "platform/win32.h"

// Returns 1 when a WM_QUIT was removed from the queue (it is neither dispatched nor posted
// again), 0 when a handle was signalled or the wait failed.
int WaitPumpingMessages(const HANDLE* handles, DWORD count);
