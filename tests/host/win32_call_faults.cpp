/*
 * Each replacement that can fail asks FailureDue first and returns null when the armed fault
 * covers the call; otherwise it forwards to the definition found by Next. Successful allocations,
 * frees and events are recorded for the tests to read. ClearCallFaults also resets those records,
 * so a test clears first and then arms with FailCall. Mutexes and an atomic count let several
 * threads make these calls at once.
 */
#include "win32_call_faults.h"

#include <dlfcn.h>

#include <atomic>
#include <mutex>

namespace {

// The enumerators of FaultableCall index the array, so a new one needs this raised and an entry in
// ClearCallFaults.
constexpr int FaultableCallCount = 3;

struct Fault {
    std::mutex mutex;
    unsigned firstFailing = 0;  // call number of the first failure; 0 when none is armed
    unsigned lastFailing = 0;   // call number of the last one; 0 for no end
    unsigned calls = 0;         // calls since the fault was armed
};

Fault faults[FaultableCallCount];

std::atomic<long> globalBlocksHeld{0};

std::mutex eventsMutex;
std::vector<HANDLE> eventsMade;

Fault& FaultOf(FaultableCall call) { return faults[static_cast<int>(call)]; }

// Calls are counted only while a fault is armed. With FailCall(call, 2, 3) the failing range is 2
// to 4: call 1 passes, 2, 3 and 4 fail, and 5 passes.
bool FailureDue(FaultableCall call, DWORD error) {
    Fault& fault = FaultOf(call);
    {
        const std::lock_guard lock(fault.mutex);
        if (fault.firstFailing == 0) {
            return false;
        }
        const unsigned number = ++fault.calls;
        if (number < fault.firstFailing || (fault.lastFailing != 0 && number > fault.lastFailing)) {
            return false;
        }
    }
    SetLastError(error);
    return true;
}

// The platform library's own definition of `name`.
template <typename Function>
Function Next(const char* name) {
    // RTLD_NEXT skips the definition in this executable; calling by plain name would recurse.
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

void FailCall(FaultableCall call, unsigned nthCall, unsigned times) {
    Fault& fault = FaultOf(call);
    const std::lock_guard lock(fault.mutex);
    fault.firstFailing = nthCall;
    fault.lastFailing = times == 0 || nthCall == 0 ? 0 : nthCall + times - 1;
    fault.calls = 0;
}

void ClearCallFaults() {
    for (const FaultableCall call :
         {FaultableCall::GlobalAlloc, FaultableCall::CreateEventA, FaultableCall::GetModuleHandleA}) {
        FailCall(call, 0);
    }
    // A block allocated before this reset and freed after it takes the count below zero.
    globalBlocksHeld.store(0);
    const std::lock_guard lock(eventsMutex);
    eventsMade.clear();
}

long GlobalBlocksHeld() { return globalBlocksHeld.load(); }

std::vector<HANDLE> EventsMade() {
    const std::lock_guard lock(eventsMutex);
    return eventsMade;
}

extern "C" {

HGLOBAL WINAPI GlobalAlloc(UINT flags, SIZE_T bytes) {
    if (FailureDue(FaultableCall::GlobalAlloc, ERROR_NOT_ENOUGH_MEMORY)) {
        return nullptr;
    }
    static const auto Real = Next<HGLOBAL (*)(UINT, SIZE_T)>("GlobalAlloc");
    HGLOBAL block = Real(flags, bytes);
    if (block != nullptr) {
        globalBlocksHeld.fetch_add(1);
    }
    return block;
}

HGLOBAL WINAPI GlobalFree(HGLOBAL memory) {
    static const auto Real = Next<HGLOBAL (*)(HGLOBAL)>("GlobalFree");
    HGLOBAL failed = Real(memory);
    // GlobalFree returns null on success, but also for a null argument, which must not lower the
    // count.
    if (memory != nullptr && failed == nullptr) {
        globalBlocksHeld.fetch_sub(1);
    }
    return failed;
}

HANDLE WINAPI CreateEventA(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState, LPCSTR name) {
    if (FailureDue(FaultableCall::CreateEventA, ERROR_NOT_ENOUGH_MEMORY)) {
        return nullptr;
    }
    static const auto Real = Next<HANDLE (*)(LPSECURITY_ATTRIBUTES, BOOL, BOOL, LPCSTR)>("CreateEventA");
    HANDLE event = Real(attributes, manualReset, initialState, name);
    if (event != nullptr) {
        const std::lock_guard lock(eventsMutex);
        eventsMade.push_back(event);
    }
    return event;
}

HMODULE WINAPI GetModuleHandleA(LPCSTR moduleName) {
    // Null is tested first, so lookups of the executable's own handle do not use up call numbers.
    if (moduleName != nullptr && FailureDue(FaultableCall::GetModuleHandleA, ERROR_MOD_NOT_FOUND)) {
        return nullptr;
    }
    static const auto Real = Next<HMODULE (*)(LPCSTR)>("GetModuleHandleA");
    return Real(moduleName);
}

}  // extern "C"
