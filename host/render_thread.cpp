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

// The player's requests and the start parameters, read together under the lock so a SetEffect in
// progress is never half-seen and the parameters belong to the latest start.
struct PlayerRequests {
    EffectRequests numbers;
    RenderThreadParams start;
};

PlayerRequests ReadRequests(const RenderThreadParams& shared) {
    PlayerRequests copy;
    ScopedDataBufferLock hold(DataBuffers);
    copy.numbers = Module.requests;
    std::memcpy(&copy.start, &shared, sizeof copy.start);
    return copy;
}

void ReportHandled(uint64_t request) {
    ScopedDataBufferLock hold(DataBuffers);
    Module.requests.handled = request;
}

// What the thread draws with and on, alive from its start to its end.
struct RenderResources {
    EffectManager& manager;
    IDirect3D8* direct3d;
    IDirect3DDevice8* device;
    FrameSnapshot& frame;
};

void StopEffect(RenderResources& render) {
    VisualState.store(VisualStateIdle);
    render.manager.ReleaseCurrentEffect();
    render.frame.SetRunningSize(0);
}

// Starts the requested effect; on success `frame` copies at least the first size it was given.
bool StartEffect(RenderResources& render, const RenderThreadParams& start) {
    VisualState.store(VisualStateStarting);
    render.manager.ReleaseCurrentEffect();
    render.frame.SetRunningSize(0);
    ResetRenderDevice(render.direct3d, render.device);  // a failed reset leaves the outcome to the effect
    if (!render.manager.StartEffect(render.direct3d, render.device, start.window, start.effectName, start.effectIndex,
                                    start.dataSize1, start.dataSize2)) {
        VisualState.store(VisualStateFailed);
        return false;
    }
    render.frame.SetRunningSize(start.dataSize1);
    VisualState.store(VisualStateRunning);
    return true;
}

// Acts on the start and stop requests made after `handled`, in the order the player made them: a
// stop before the latest start is handled first, a start that a later stop cancelled is skipped,
// so the thread settles on the player's last request. Both events are reset before the numbers
// are read, so a request made meanwhile wakes the thread again. Returns whether a frame is due.
bool HandleRequests(RenderResources& render, const RenderThreadParams& shared, uint64_t& handled) {
    ResetEvent(Module.events.stopEffect);
    ResetEvent(Module.events.startEffect);
    const PlayerRequests requests = ReadRequests(shared);
    const EffectRequests& numbers = requests.numbers;
    const bool stopDue = numbers.latestStop > handled;
    const bool startDue = numbers.latestStart > handled && numbers.latestStart > numbers.latestStop;
    if (!stopDue && !startDue) {  // already handled when the event was seen
        return VisualState.load() == VisualStateRunning;
    }
    if (stopDue) {
        StopEffect(render);
    }
    const bool started = startDue && StartEffect(render, requests.start);
    handled = numbers.Latest();
    ReportHandled(handled);
    return started;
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
    if (FAILED(CreateRenderDevice(&direct3d, &device, ReadRequests(params).start.window))) {
        VisualState.store(VisualStateFailed);
        delete manager;
        ReleaseRenderDevice(&direct3d, &device);
        return 1;
    }
    VisualState.store(VisualStateIdle);

    FrameSnapshot frame;
    RenderResources render{*manager, direct3d, device, frame};
    uint64_t handled = 0;
    for (;;) {
        const DWORD passStart = timeGetTime();
        const DWORD woken = WaitForMultipleObjects(WaitCount, waits, FALSE, RenderWaitMilliseconds);
        bool drawFrame = false;
        switch (woken) {
        case WAIT_OBJECT_0 + StopIndex:
        case WAIT_OBJECT_0 + StartIndex: drawFrame = HandleRequests(render, params, handled); break;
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
            manager->UpdateEffect(frame.Blocks());
            manager->RenderEffect(frameTime);
            frameTime = timeGetTime() - passStart;
        }
    }
}
