/*
 * Turns the module's state reports into blocking steps: a step makes its request, then polls until
 * the wanted state, a failure or the time limit. An effect is started from idle, so StartEffect
 * goes through StopEffect first. The field begun_ tells whether there is a render thread to
 * release, and effect_ holds the current effect, or -1 for none.
 */
#include "apps/zqvis/visual_session.h"

#include <array>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

constexpr int StateFailed = 0;
constexpr int StateRunning = 2;
constexpr int StateIdle = 3;
constexpr auto StateWaitLimit = std::chrono::seconds(10);
constexpr auto StatePollInterval = std::chrono::milliseconds(2);

// The player's record: the module reads only the 32-bit window handle at byte 32.
std::array<unsigned char, 64> HostRecord(HWND window) {
    std::array<unsigned char, 64> record{};
    const auto handle = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window));
    std::memcpy(record.data() + 32, &handle, sizeof handle);
    return record;
}

}  // namespace

// MakeVisual without data reports the state; while an effect runs it also asks for a redraw,
// which is harmless here.
bool VisualSession::WaitForState(int wanted, int orFailed, int* reached) {
    // The state is read before the deadline is tested, so there is at least one poll, and after a
    // timeout the caller still has the last state for its message.
    const auto deadline = std::chrono::steady_clock::now() + StateWaitLimit;
    for (;;) {
        *reached = module_.MakeVisual(nullptr, nullptr);
        if (*reached == wanted || *reached == orFailed) {
            return *reached == wanted;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(StatePollInterval);
    }
}

bool VisualSession::Begin(std::string* error) {
    const auto host = HostRecord(window_);
    if (module_.InitVisual(host.data()) != 1) {
        *error = "the module could not start its render thread";
        return false;
    }
    // Set before the wait, so that End releases the render thread even when the device fails.
    begun_ = true;
    int state = 0;
    if (!WaitForState(StateIdle, StateFailed, &state)) {
        *error = "the module could not create its drawing device (state " + std::to_string(state) + ")";
        return false;
    }
    return true;
}

bool VisualSession::StopEffect(std::string* error) {
    if (effect_ < 0) {
        return true;
    }
    module_.ReleaseEffect();
    // Cleared before the wait, so a timeout does not lead StopEffect to release the same effect
    // twice.
    effect_ = -1;
    int state = 0;
    // StateFailed does not end this wait; a 0 is polled past until idle or the limit.
    if (!WaitForState(StateIdle, -1, &state)) {
        *error = "the module did not stop its effect (state " + std::to_string(state) + ")";
        return false;
    }
    return true;
}

bool VisualSession::StartEffect(int kind, uint32_t bytes, std::string* error) {
    // Only from the idle state is a failure after SetEffect this effect's own.
    if (!StopEffect(error)) {
        return false;
    }
    const auto host = HostRecord(window_);
    int result = -1;
    if (module_.SetEffect(host.data(), "zqvis", kind, bytes, bytes, &result) != 1) {
        *error = "the module could not allocate its data buffers for effect " + std::to_string(kind);
        return false;
    }
    // Recorded before the effect is known to run, so the next StopEffect also clears one that
    // failed to start.
    effect_ = kind;
    int state = 0;
    if (!WaitForState(StateRunning, StateFailed, &state)) {
        *error = state == StateFailed ? "effect " + std::to_string(kind) + " failed to start"
                                      : "effect " + std::to_string(kind) + " did not start within 10 seconds";
        return false;
    }
    return true;
}

void VisualSession::End() {
    if (!begun_) {
        return;
    }
    module_.ReleaseEffect();
    module_.ReleaseVisual();
    begun_ = false;
    effect_ = -1;
}
