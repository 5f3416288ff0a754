#include "host/render_thread.h"

#include <cstring>
#include <new>

#include "effects/effect_manager.h"
#include "host/frame_data.h"
#include "host/render_device.h"
#include "host/shared_state.h"
#include "host/visual_state.h"

namespace {

enum WaitIndex : DWORD { StopIndex = 0, StartIndex = 1, QuitIndex = 2, NewDataIndex = 3, WaitCount = 4 };

// The start parameters, read whole under the lock so a SetEffect in progress is never half-seen.
RenderThreadParams ReadStartParameters(const RenderThreadParams& shared) {
    RenderThreadParams copy;
    ScopedDataBufferLock hold(DataBuffers);
    std::memcpy(&copy, &shared, sizeof copy);
    return copy;
}

// Starts the requested effect; on success `frame` copies at least the first size it was given.
bool StartRequestedEffect(EffectManager& manager, IDirect3D8* direct3d, IDirect3DDevice8* device,
                          const RenderThreadParams& shared, FrameSnapshot& frame) {
    const RenderThreadParams start = ReadStartParameters(shared);
    if (!manager.StartEffect(direct3d, device, start.window, start.effectName, start.effectIndex, start.dataSize1,
                             start.dataSize2)) {
        return false;
    }
    frame.SetRunningSize(start.dataSize1);
    return true;
}

}  // namespace

DWORD WINAPI RenderThreadMain(LPVOID parameter) {
    const RenderThreadParams& params = *static_cast<const RenderThreadParams*>(parameter);
    const HANDLE waits[WaitCount] = {Module.events.stopEffect, Module.events.startEffect, Module.events.quit,
                                     Module.events.newData};
    DWORD frameTime = RenderWaitMilliseconds;
    VisualState.store(VisualStateStarting);

    EffectManager* manager = new (std::nothrow) EffectManager();
    if (manager == nullptr) {
        VisualState.store(VisualStateFailed);
        return 1;
    }
    IDirect3D8* direct3d = nullptr;
    IDirect3DDevice8* device = nullptr;
    if (FAILED(CreateRenderDevice(&direct3d, &device, ReadStartParameters(params).window))) {
        VisualState.store(VisualStateFailed);
        delete manager;
        ReleaseRenderDevice(&direct3d, &device);
        return 1;
    }
    VisualState.store(VisualStateIdle);

    FrameSnapshot frame;
    for (;;) {
        const DWORD passStart = timeGetTime();
        const DWORD woken = WaitForMultipleObjects(WaitCount, waits, FALSE, RenderWaitMilliseconds);
        bool drawFrame = false;
        switch (woken) {
        case WAIT_OBJECT_0 + StopIndex:
            ResetEvent(Module.events.stopEffect);
            VisualState.store(VisualStateIdle);
            manager->ReleaseCurrentEffect();
            frame.SetRunningSize(0);
            break;
        case WAIT_OBJECT_0 + StartIndex:
            VisualState.store(VisualStateStarting);
            ResetEvent(Module.events.startEffect);
            manager->ReleaseCurrentEffect();
            frame.SetRunningSize(0);
            ResetRenderDevice(direct3d, device);  // a failed reset leaves the outcome to the effect
            if (!StartRequestedEffect(*manager, direct3d, device, params, frame)) {
                VisualState.store(VisualStateFailed);
                continue;
            }
            VisualState.store(VisualStateRunning);
            drawFrame = true;
            break;
        case WAIT_OBJECT_0 + QuitIndex:
            ResetEvent(Module.events.quit);
            delete manager;
            ReleaseRenderDevice(&direct3d, &device);
            return 0;
        case WAIT_OBJECT_0 + NewDataIndex:
            ResetEvent(Module.events.newData);
            drawFrame = VisualState.load() == VisualStateRunning;
            break;
        default:  // time limit reached, or the wait failed
            drawFrame = VisualState.load() == VisualStateRunning;
            break;
        }
        if (drawFrame) {
            frame.Capture();
            manager->UpdateEffect(frame.First(), frame.Second());
            manager->RenderEffect(frameTime);
            frameTime = timeGetTime() - passStart;
        }
    }
}
