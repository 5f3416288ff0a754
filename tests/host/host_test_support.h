// Shared pieces of the host tests: a player window that counts the frames it is shown, the
// player's record, and a way back to the state the module has just after loading.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>

#include "effects/effect_kind.h"
#include "host/module_lifetime.h"
#include "host/shared_state.h"
#include "host/visual_exports.h"
#include "host/visual_state.h"
#include "platform/win32.h"
#include "platform/win32/host_window.h"

struct PlayerWindow {
    std::atomic<int> framesShown{0};
    std::atomic<uint32_t> lastCentrePixel{0};
    HWND window = nullptr;

    PlayerWindow(int width, int height) { window = CreateHostWindow(width, height, &PlayerWindow::ShowFrame, this); }
    ~PlayerWindow() { DestroyHostWindow(window); }
    PlayerWindow(const PlayerWindow&) = delete;
    PlayerWindow& operator=(const PlayerWindow&) = delete;

    // The player's record: 64 bytes, the window handle at byte offset 32.
    std::array<unsigned char, 64> HostInfo() const {
        std::array<unsigned char, 64> record{};
        const auto handle = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window));
        std::memcpy(record.data() + 32, &handle, sizeof handle);
        return record;
    }

    static void ShowFrame(void* context, const void* pixels, int pitch, int width, int height, uint32_t) {
        auto* self = static_cast<PlayerWindow*>(context);
        const auto* row = static_cast<const unsigned char*>(pixels) + static_cast<std::ptrdiff_t>(pitch) * (height / 2);
        uint32_t centre = 0;
        std::memcpy(&centre, row + 4 * (width / 2), sizeof centre);
        self->lastCentrePixel.store(centre);
        self->framesShown.fetch_add(1);
    }
};

// Waits (a few seconds at most) until `condition` holds; returns whether it did.
template <typename Condition>
bool Eventually(Condition condition, DWORD limitMs = 5000) {
    const DWORD start = GetTickCount();
    while (!condition()) {
        if (GetTickCount() - start > limitMs) {
            return false;
        }
        Sleep(2);
    }
    return true;
}

inline bool EventIsSet(HANDLE event) { return WaitForSingleObject(event, 0) == WAIT_OBJECT_0; }

// Puts the module back as it is right after loading: no thread, no buffers, state 3.
inline void ReturnToLoadState() {
    ReleaseVisual();
    ReleaseEffect();
    DestroyModuleEvents();
    CreateModuleEvents();
    std::memset(&Module.params, 0, sizeof Module.params);
    Module.rememberedSize1 = NoRememberedSize;
    Module.rememberedSize2 = NoRememberedSize;
    VisualState.store(VisualStateIdle);
}
