// The six exports. They run on the player's thread; the render thread does all drawing.
#include "host/visual_exports.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "effects/effect_kind.h"
#include "host/frame_data.h"
#include "host/module_lifetime.h"
#include "host/reentrant_lock.h"
#include "host/render_thread.h"
#include "host/shared_state.h"
#include "host/visual_state.h"
#include "host/wait_pumping_messages.h"

namespace {

BYTE* AllocateZeroed(DWORD size) { return static_cast<BYTE*>(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, size)); }

void FreeBuffer(BYTE* buffer) {
    if (buffer != nullptr) {
        GlobalFree(buffer);
    }
}

// Keeps the players' threads apart when they start and end the render thread, so there is only
// ever one and its handle is closed once.
ReentrantLock RenderThreadLifecycle;

// One data buffer and the sizes kept for it; the caller holds the data buffer lock.
struct BufferSlot {
    BYTE*& buffer;
    DWORD& allocatedSize;
    DWORD rememberedSize;
};

// Takes out a buffer whose size is to change (to be freed by the caller outside the lock), then
// allocates a zero-filled one where none exists; false when that fails.
bool PrepareBuffer(BufferSlot slot, DWORD size, BYTE*& stale) {
    if (size != slot.rememberedSize && slot.buffer != nullptr) {
        stale = std::exchange(slot.buffer, nullptr);
        slot.allocatedSize = 0;
    }
    if (slot.buffer != nullptr) {
        return true;
    }
    BYTE* fresh = AllocateZeroed(size);
    if (fresh == nullptr) {
        return false;
    }
    slot.buffer = fresh;
    slot.allocatedSize = size;
    return true;
}

// The number of a new start or stop request.
uint64_t NextRequest() { return Module.requests.Latest() + 1; }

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
    ScopedReentrantLock lifecycle(RenderThreadLifecycle);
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
        Module.requests = EffectRequests{};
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
    ScopedReentrantLock lifecycle(RenderThreadLifecycle);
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
    // A window procedure may have called ReleaseVisual while this one waited.
    if (Module.renderThread != nullptr) {
        CloseHandle(std::exchange(Module.renderThread, nullptr));
    }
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

int GetVisualCount(void) { return EffectKindCount; }

int SetEffect(const void* host, const char* name, int index, UINT size1, UINT size2, int* result) {
    // Without the start event no request could reach a render thread: refuse it untouched.
    if (!ModuleEventsExist()) {
        return 0;
    }
    // The whole update under the lock, so calls from several threads neither lose a block nor
    // mix their sizes; replaced blocks are freed outside it.
    BYTE* stale1 = nullptr;
    BYTE* stale2 = nullptr;
    bool accepted = false;
    {
        ScopedDataBufferLock hold(DataBuffers);
        // A first buffer allocated here stays even when the second cannot be had.
        accepted = PrepareBuffer({Module.dataBuffer1, Module.allocatedSize1, Module.rememberedSize1}, size1, stale1) &&
                   PrepareBuffer({Module.dataBuffer2, Module.allocatedSize2, Module.rememberedSize2}, size2, stale2);
        if (accepted) {
            RenderThreadParams& params = Module.params;
            params.dataBuffer2 = Module.dataBuffer2;
            params.dataBuffer1 = Module.dataBuffer1;
            params.effectIndex = index;
            params.window = host != nullptr ? WindowFromHostInfo(host) : nullptr;
            params.dataSize2 = size2;
            params.dataSize1 = size1;
            CopyEffectName(params.effectName, name);
            Module.requests.latestStart = NextRequest();
            Module.rememberedSize1 = size1;
            Module.rememberedSize2 = size2;
        }
    }
    FreeBuffer(stale1);
    FreeBuffer(stale2);
    if (!accepted) {
        return 0;
    }
    SetEvent(Module.events.startEffect);
    if (result != nullptr) {
        *result = 0;
    }
    return 1;
}

void ReleaseEffect(void) {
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
        Module.requests.latestStop = NextRequest();
    }
    // Set only once the request is numbered: the render thread reads the numbers after it has
    // reset the event, so it cannot miss this one.
    SetEvent(Module.events.stopEffect);
    FreeBuffer(second);
    FreeBuffer(first);
}

}  // extern "C"
