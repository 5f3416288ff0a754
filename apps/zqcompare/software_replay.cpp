/*
 * Plays a trace on a software device and collects what it presents. The trace is opened first
 * because its back buffer gives the size and format for the window and device; frames then reach
 * the caller's vector through KeepFrame, which the window is given as its callback. What was
 * created is released on one shared path at the end, whether or not a frame failed.
 */
#include "apps/zqcompare/software_replay.h"

#include "platform/d3d8/trace.h"
#include "platform/win32/host_window.h"

namespace {

// context is the caller's frames vector, handed over in CreateHostWindow, so it must outlive the
// window.
void KeepFrame(void* context, const void* pixels, int pitch, int width, int height, uint32_t) {
    static_cast<std::vector<RgbaImage>*>(context)->push_back(RgbaFromArgbFrame(pixels, pitch, width, height, false));
}

}  // namespace

bool ReplayOnSoftwareDevice(const std::string& tracePath, std::vector<RgbaImage>* frames, std::string* error) {
    zq::d3d8::TraceReplayer replayer;
    if (!replayer.Open(tracePath.c_str())) {
        *error = "cannot read the trace " + tracePath;
        return false;
    }
    const auto backBuffer = replayer.BackBuffer();
    if (!backBuffer) {
        *error = tracePath + " makes no device";
        return false;
    }
    frames->clear();
    HWND window = CreateHostWindow(static_cast<int>(backBuffer->width), static_cast<int>(backBuffer->height), KeepFrame,
                                   frames);
    IDirect3D8* direct3d = Direct3DCreate8(D3D_SDK_VERSION);
    IDirect3DDevice8* device = nullptr;
    D3DPRESENT_PARAMETERS parameters{};
    parameters.BackBufferWidth = backBuffer->width;
    parameters.BackBufferHeight = backBuffer->height;
    parameters.BackBufferFormat = backBuffer->format;
    parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
    parameters.Windowed = TRUE;
    bool ok = direct3d != nullptr &&
              SUCCEEDED(direct3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                                               D3DCREATE_SOFTWARE_VERTEXPROCESSING, &parameters, &device));
    if (!ok)
        *error = "no software device";
    // A failed CreateDevice leaves ok false, so the loop never runs without a device. A failing
    // frame ends it, and the frames kept before that stay in *frames.
    for (size_t frame = 0; ok && frame < replayer.FrameCount(); ++frame) {
        const HRESULT result = replayer.ReplayNextFrame(device);
        if (FAILED(result)) {
            *error = "frame " + std::to_string(frame) + ": " + replayer.LastFailedOperation() + " failed";
            ok = false;
        }
    }
    replayer.Rewind();
    if (device != nullptr)
        device->Release();
    if (direct3d != nullptr)
        direct3d->Release();
    DestroyHostWindow(window);
    return ok;
}
