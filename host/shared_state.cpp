#include "host/shared_state.h"

#include <cstring>

#include "host/visual_state.h"

ModuleState Module;
std::atomic<int32_t> VisualState{VisualStateIdle};

HWND WindowFromHostInfo(const void* host) {
    // The player's record holds a 32-bit handle; widen it to this build's HWND.
    uint32_t handle = 0;
    std::memcpy(&handle, static_cast<const BYTE*>(host) + HostWindowOffset, sizeof handle);
    return reinterpret_cast<HWND>(static_cast<uintptr_t>(handle));
}
