// Millisecond clocks, the virtual clock that offline rendering sets, and Sleep.
#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>

#include "platform/win32/host_window.h"
#include "platform/win32/win32_api.h"

namespace {

std::atomic<bool> virtualClockEnabled{false};
std::atomic<std::uint32_t> virtualTime{0};

// Milliseconds since the system started, as the platform counts them, wrapping at 32 bits.
DWORD MonotonicMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const auto ms = static_cast<std::uint64_t>(now.tv_sec) * 1000u + static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
    return static_cast<DWORD>(ms);
}

}  // namespace

extern "C" {

DWORD WINAPI timeGetTime(void) { return virtualClockEnabled.load() ? virtualTime.load() : MonotonicMilliseconds(); }

DWORD WINAPI GetTickCount(void) { return MonotonicMilliseconds(); }

void UseVirtualClock(int enabled) { virtualClockEnabled.store(enabled != 0); }

void SetVirtualTime(uint32_t ms) { virtualTime.store(ms); }

void WINAPI Sleep(DWORD milliseconds) {
    if (milliseconds == 0) {
        std::this_thread::yield();
        return;
    }
    if (milliseconds == INFINITE) {
        for (;;) {
            std::this_thread::sleep_for(std::chrono::hours(24));
        }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // extern "C"
