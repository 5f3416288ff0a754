// Makes chosen Win32 calls fail. The test executable defines them in front of the platform
// library's own, which they call whenever no failure is due; an executable that exports them
// reaches the calls of a module it loads too.
#pragma once

#include <vector>

#include "platform/win32.h"

// GetModuleHandleA fails only lookups by name, as for a module whose file the player renamed;
// the executable's own handle is always found.
enum class FaultableCall { GlobalAlloc, CreateEventA, GetModuleHandleA };

// Calls number nthCall, nthCall + 1, ..., nthCall + times - 1 of `call` from now on (1 is the
// next call) fail, with the last error set; `times` 0 means every call from the n-th on.
// Re-arming replaces the earlier fault.
void FailCall(FaultableCall call, unsigned nthCall, unsigned times = 1);
void ClearCallFaults();

// Blocks GlobalAlloc handed out since the last ClearCallFaults less those GlobalFree took back
// (GlobalFree is counted, never failed).
long GlobalBlocksHeld();

// The events CreateEventA handed out since the last ClearCallFaults, in order.
std::vector<HANDLE> EventsMade();
