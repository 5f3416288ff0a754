/*
 * Replays a recorded Direct3D 8 trace on a device bound to a host window and hands each presented
 * frame to a sink. The trace is opened and its back buffer size checked first, because window and
 * device are both made from it. DeliverFrame cannot end the replay itself, so it notes a refusal
 * in the FrameDelivery, and the frame loop acts on it once ReplayNextFrame returns. The overload
 * that fills a vector runs the same path with a sink that stores copies.
 */
#include "apps/zqcompare/software_replay.h"

#include "platform/d3d8/trace.h"
#include "platform/win32/host_window.h"

namespace {

// What the window hands each presented frame to.
struct FrameDelivery {
    const FrameSink* sink = nullptr;
    std::string error;
    bool stopped = false;
};

void DeliverFrame(void* context, const void* pixels, int pitch, int width, int height, uint32_t) {
    auto& delivery = *static_cast<FrameDelivery*>(context);
    // After a refusal, further frames are dropped, so the sink is not called again and its first
    // reason stays in error.
    if (!delivery.stopped) {
        delivery.stopped = !(*delivery.sink)(RgbaFromArgbFrame(pixels, pitch, width, height, false), &delivery.error);
    }
}

}  // namespace

bool ReplayOnSoftwareDevice(const std::string& tracePath, std::uint64_t memoryLimit, const FrameSink& sink,
                            std::string* error) {
    zq::d3d8::TraceReplayer replayer;
    replayer.SetMemoryLimit(memoryLimit);
    if (!replayer.Open(tracePath.c_str())) {
        *error = "refused " + tracePath + ": " + replayer.RefusalReason();
        return false;
    }
    const auto backBuffer = replayer.BackBuffer();
    if (!backBuffer || backBuffer->width == 0 || backBuffer->height == 0 ||
        backBuffer->width > zq::d3d8::MaxTraceBackBufferSide || backBuffer->height > zq::d3d8::MaxTraceBackBufferSide) {
        *error = "refused " + tracePath + ": the trace makes no device of a usable size (1 to " +
                 std::to_string(zq::d3d8::MaxTraceBackBufferSide) + " a side)";
        return false;
    }
    FrameDelivery delivery;
    delivery.sink = &sink;
    HWND window = CreateHostWindow(static_cast<int>(backBuffer->width), static_cast<int>(backBuffer->height),
                                   DeliverFrame, &delivery);
    IDirect3D8* direct3d = Direct3DCreate8(D3D_SDK_VERSION);
    IDirect3DDevice8* device = nullptr;
    D3DPRESENT_PARAMETERS parameters = zq::d3d8::PresentParametersFor(*backBuffer, window);
    // Without a Direct3D object CreateDevice is skipped and device stays null; the loop then does
    // not run, but the cleanup below still does.
    bool ok = direct3d != nullptr &&
              SUCCEEDED(direct3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                                               D3DCREATE_SOFTWARE_VERTEXPROCESSING, &parameters, &device));
    if (!ok) {
        *error = "no software device";
    }
    for (size_t frame = 0; ok && frame < replayer.FrameCount(); ++frame) {
        const HRESULT result = replayer.ReplayNextFrame(device);
        // Tested before the result, so the sink's own reason is reported even when the replay call
        // failed as well.
        if (delivery.stopped) {
            *error = delivery.error;
            ok = false;
        } else if (FAILED(result)) {
            *error = "frame " + std::to_string(frame) + ": " + replayer.LastFailedOperation() + " failed";
            ok = false;
        }
    }
    // Reached after failures too, and kept ahead of the device's Release.
    replayer.Rewind();
    if (device != nullptr) {
        device->Release();
    }
    if (direct3d != nullptr) {
        direct3d->Release();
    }
    DestroyHostWindow(window);
    return ok;
}

bool ReplayOnSoftwareDevice(const std::string& tracePath, std::vector<RgbaImage>* frames, std::string* error) {
    frames->clear();
    return ReplayOnSoftwareDevice(
        tracePath, zq::d3d8::DefaultTraceMemoryLimit,
        [frames](const RgbaImage& frame, std::string*) {
            frames->push_back(frame);
            return true;
        },
        error);
}
