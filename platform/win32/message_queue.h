// Each thread's queue of posted messages, guarded by the kernel lock so that a message wait sees
// queue and objects together.
#pragma once

#include "platform/win32/kernel_objects.h"

namespace zq::win32 {

// The calling thread's identifier; a thread that was not made by CreateThread gets one (and a
// queue) on its first call here.
DWORD CurrentThreadId();
DWORD NewThreadId();
// A thread made by CreateThread takes the identifier (and queue) made for it beforehand.
void SetCurrentThreadIdentity(DWORD id);

// Called with the kernel lock held.
void CreateMessageQueue(DWORD threadId);
void DestroyMessageQueue(DWORD threadId);
// False when the thread has no queue (never known, or ended).
bool PostToQueue(DWORD threadId, const MSG& message);
bool PostQuitToQueue(DWORD threadId, int exitCode);
// Finds the first message the filter admits; a pending quit comes after every posted message.
bool PeekQueue(DWORD threadId, MSG& message, HWND window, UINT filterMin, UINT filterMax, bool remove);
// Whether any message in the queue is of a kind `wakeMask` wakes on.
bool QueueHasInput(DWORD threadId, DWORD wakeMask);

}  // namespace zq::win32
