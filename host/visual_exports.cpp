// The six exports. They run on the player's thread; the render thread does all drawing.
#include "host/visual_exports.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "host/frame_data.h"
#include "host/module_lifetime.h"
#include "host/render_thread.h"
#include "host/shared_state.h"
#include "host/visual_state.h"
#include "host/wait_pumping_messages.h"

namespace {

constexpr int EffectCount = 7;

BYTE* AllocateZeroed(DWORD size) { return static_cast<BYTE*>(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, size)); }

void FreeBuffer(BYTE* buffer) {
    if (buffer != nullptr) {
        GlobalFree(buffer);
    }
}

// Allocates a zero-filled buffer of `size` bytes where none exists; false when that fails.
bool EnsureBuffer(BYTE*& buffer, DWORD& allocatedSize, DWORD size) {
    if (buffer != nullptr) {
        return true;
    }
    BYTE* fresh = AllocateZeroed(size);
    if (fresh == nullptr) {
        return false;
    }
    ScopedDataBufferLock hold(DataBuffers);
    buffer = fresh;
    allocatedSize = size;
    return true;
}

// Copies the effect's name, cut to what the record holds and always terminated.
void CopyEffectName(char (&target)[256], const char* name) {
    std::size_t length = 0;
    if (name != nullptr) {
        while (length < MaxEffectNameLength && name[length] != '\0') {
            ++length;
        }
        std::memcpy(target, name, length);
    }
    target[length] = '\0';
}

}  // namespace

extern "C" {

int InitVisual(const void* host) {
    if (Module.renderThread != nullptr) {
        return 1;
    }
    // A module loaded without its events could neither wake nor end a render thread.
    if (!ModuleEventsExist()) {
        VisualState.store(VisualStateFailed);
        return 0;
    }
    ResetEvent(Module.events.quit);
    ResetEvent(Module.events.newData);
    ResetEvent(Module.events.stopEffect);
    ResetEvent(Module.events.startEffect);
    {
        ScopedDataBufferLock hold(DataBuffers);
        std::memset(&Module.params, 0, sizeof Module.params);
        Module.params.window = host != nullptr ? WindowFromHostInfo(host) : nullptr;
    }

    DWORD threadId = 0;
    HANDLE thread = CreateThread(nullptr, 0, RenderThreadMain, &Module.params, CREATE_SUSPENDED, &threadId);
    if (thread == nullptr) {
        VisualState.store(VisualStateFailed);
        return 0;
    }
    HANDLE duplicate = nullptr;
    const HANDLE process = GetCurrentProcess();
    if (DuplicateHandle(process, thread, process, &duplicate, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
        Module.renderThread = duplicate;
        ResumeThread(thread);
        CloseHandle(thread);
    } else {
        // Keep the creator's handle rather than lose track of a running thread.
        Module.renderThread = thread;
        ResumeThread(thread);
    }
    return 1;
}

void ReleaseVisual(void) {
    if (Module.renderThread == nullptr) {
        return;
    }
    SetEvent(Module.events.quit);
    // A WM_QUIT that arrives meanwhile is the player's, not ours: keep waiting (the thread ends
    // within one frame of the quit request, and its code may still be running while the module
    // is unloaded otherwise), then give the message back.
    bool quitSeen = false;
    WPARAM quitCode = 0;
    while (WaitPumpingMessages(&Module.renderThread, 1, &quitCode) == 1) {
        quitSeen = true;
    }
    CloseHandle(Module.renderThread);
    Module.renderThread = nullptr;
    if (quitSeen) {
        PostQuitMessage(static_cast<int>(quitCode));
    }
}

int MakeVisual(const void* first, const void* second) {
    if (VisualState.load() == VisualStateRunning) {
        {
            ScopedDataBufferLock hold(DataBuffers);
            // A failed SetEffect may have left a buffer of another size than the remembered one.
            if (Module.dataBuffer1 != nullptr && first != nullptr) {
                std::memcpy(Module.dataBuffer1, first, std::min(Module.rememberedSize1, Module.allocatedSize1));
            }
            if (Module.dataBuffer2 != nullptr && second != nullptr) {
                std::memcpy(Module.dataBuffer2, second, std::min(Module.rememberedSize2, Module.allocatedSize2));
            }
        }
        SetEvent(Module.events.newData);
    }
    return VisualState.load();
}

int GetVisualCount(void) { return EffectCount; }

int SetEffect(const void* host, const char* name, int index, UINT size1, UINT size2, int* result) {
    // Without the start event no request could reach a render thread: refuse it untouched.
    if (!ModuleEventsExist()) {
        return 0;
    }
    // Buffers of a new size are taken out under the lock and freed outside it, so the render
    // thread never waits for the allocator.
    BYTE* stale1 = nullptr;
    BYTE* stale2 = nullptr;
    {
        ScopedDataBufferLock hold(DataBuffers);
        if (size1 != Module.rememberedSize1 && Module.dataBuffer1 != nullptr) {
            stale1 = std::exchange(Module.dataBuffer1, nullptr);
            Module.allocatedSize1 = 0;
        }
        if (size2 != Module.rememberedSize2 && Module.dataBuffer2 != nullptr) {
            stale2 = std::exchange(Module.dataBuffer2, nullptr);
            Module.allocatedSize2 = 0;
        }
    }
    FreeBuffer(stale1);
    FreeBuffer(stale2);

    // A first buffer allocated here stays even when the second cannot be had.
    if (!EnsureBuffer(Module.dataBuffer1, Module.allocatedSize1, size1) ||
        !EnsureBuffer(Module.dataBuffer2, Module.allocatedSize2, size2)) {
        return 0;
    }

    {
        ScopedDataBufferLock hold(DataBuffers);
        RenderThreadParams& params = Module.params;
        params.dataBuffer2 = Module.dataBuffer2;
        params.dataBuffer1 = Module.dataBuffer1;
        params.effectIndex = index;
        params.window = host != nullptr ? WindowFromHostInfo(host) : nullptr;
        params.dataSize2 = size2;
        params.dataSize1 = size1;
        CopyEffectName(params.effectName, name);
    }
    SetEvent(Module.events.startEffect);

    Module.rememberedSize1 = size1;
    Module.rememberedSize2 = size2;
    if (result != nullptr) {
        *result = 0;
    }
    return 1;
}

void ReleaseEffect(void) {
    SetEvent(Module.events.stopEffect);
    BYTE* second = nullptr;
    BYTE* first = nullptr;
    {
        ScopedDataBufferLock hold(DataBuffers);
        second = std::exchange(Module.dataBuffer2, nullptr);
        first = std::exchange(Module.dataBuffer1, nullptr);
        Module.allocatedSize2 = 0;
        Module.allocatedSize1 = 0;
        // Nothing may find the freed blocks through the record either.
        Module.params.dataBuffer2 = nullptr;
        Module.params.dataBuffer1 = nullptr;
    }
    FreeBuffer(second);
    FreeBuffer(first);
}

}  // extern "C"
