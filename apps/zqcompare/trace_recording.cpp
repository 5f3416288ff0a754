/*
 * Records traces by drawing effects or small scenes on a device while trace writing is on. Both
 * recorders rest on TracedDevice, which opens the trace file, makes the device and keeps the first
 * failure of its setup. They draw only while Ok holds and then call Finish in every case, whose
 * result is the recorder's own.
 */
#include "apps/zqcompare/trace_recording.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "effects/effect_manager.h"
#include "host/render_device.h"
#include "platform/d3d8/trace.h"
#include "platform/win32/host_window.h"
#include "resources/module_pictures.h"

namespace {

// Frame f's spectrum: two moving peaks over a quiet floor, growing louder over the first frames.
std::vector<BYTE> Spectrum(int frame) {
    std::vector<BYTE> bands(576);
    // Frames 0 to 2 give 1, frames 3 to 5 give 2, and from frame 9 on it stays at 4, which is full
    // level.
    const int loudness = std::min(4, 1 + frame / 3);
    for (size_t band = 0; band < bands.size(); ++band) {
        const int i = static_cast<int>(band);
        const int near = std::abs((i + 13 * frame) % 192 - 96);
        const int far = std::abs((i * 3 + 29 * frame) % 288 - 144);
        // Ranges from 12 to 180, so full loudness still fits a byte. Band 96 of frame 0 has near 0
        // and far 144: level 12 + 96 + 0 = 108, stored as 108 * 1 / 4 = 27.
        const int level = 12 + std::max(0, 96 - near) + std::max(0, 72 - far / 2);
        bands[band] = static_cast<BYTE>(std::min(255, level * loudness / 4));
    }
    return bands;
}

void KeepFrame(void* context, const void* pixels, int pitch, int width, int height, uint32_t) {
    // A null context means the caller did not ask for the presented frames.
    if (context != nullptr) {
        static_cast<std::vector<RgbaImage>*>(context)->push_back(
            RgbaFromArgbFrame(pixels, pitch, width, height, false));
    }
}

// A window and a device on it, traced into a file from before the device was made (so the
// trace knows its back buffer) until Finish.
class TracedDevice {
public:
    TracedDevice(int width, int height, const std::string& path, std::string* error, std::vector<RgbaImage>* presented)
        : path_(path), error_(error) {
        window_ = CreateHostWindow(width, height, KeepFrame, presented);
        ok_ = zq::d3d8::StartTraceFile(path.c_str());
        *error_ = ok_ ? "" : "cannot write " + path;
        // The device is tried only once the trace file is open; a failure leaves the object
        // usable, with Ok false.
        if (ok_ && CreateRenderDevice(&direct3d_, &device_, window_) != S_OK) {
            Fail("no device");
        }
    }
    // Frees the window only, so Finish has to run first to release the device and close the trace.
    ~TracedDevice() { DestroyHostWindow(window_); }
    TracedDevice(const TracedDevice&) = delete;
    TracedDevice& operator=(const TracedDevice&) = delete;

    bool Ok() const { return ok_; }
    void Fail(const std::string& why) {
        ok_ = false;
        *error_ = why;
    }
    HWND Window() const { return window_; }
    IDirect3D8* Direct3D() const { return direct3d_; }
    IDirect3DDevice8* Device() const { return device_; }

    // Releases the device and closes the trace; false when anything went wrong.
    bool Finish() {
        // The device goes while the trace is still open. A write failure is reported only if
        // nothing failed earlier, so the first reason survives.
        ReleaseRenderDevice(&direct3d_, &device_);
        if (!zq::d3d8::StopTraceFile() && ok_) {
            Fail("writing " + path_ + " failed");
        }
        return ok_;
    }

private:
    std::string path_;
    std::string* error_;
    HWND window_ = nullptr;
    IDirect3D8* direct3d_ = nullptr;
    IDirect3DDevice8* device_ = nullptr;
    bool ok_ = false;
};

}  // namespace

EffectInputs ComparisonInputs(EffectKind kind, int frames) {
    EffectInputs inputs;
    inputs.width = TraceWidth;
    inputs.height = TraceHeight;
    inputs.frames = frames;
    inputs.millisecondsPerFrame = kind == SpinningLineKind ? 97 : 40;
    for (int f = 0; f < frames; ++f) {
        inputs.checked.push_back(f);
    }
    inputs.data = Spectrum;
    return inputs;
}

bool RecordEffectTrace(EffectKind kind, const EffectInputs& inputs, const std::string& path, std::string* error,
                       std::vector<RgbaImage>* presented) {
    StartReproducibleRun();
    const HMODULE pictures = RegisterModulePictures(nullptr);
    bool ok = false;
    {
        // This scope destroys the window before the module's resources are unregistered and the
        // run is ended.
        TracedDevice traced(inputs.width, inputs.height, path, error, presented);
        if (traced.Ok()) {
            // Lives only inside this block, so the manager is gone before Finish releases the
            // device it was started with.
            EffectManager manager;
            if (!manager.StartEffect(traced.Direct3D(), traced.Device(), traced.Window(), "compare", kind, 576, 576)) {
                traced.Fail("effect " + std::to_string(kind) + " does not start");
            }
            for (int f = 0; traced.Ok() && f < inputs.frames; ++f) {
                DriveEffectFrame(manager, inputs, f);
            }
        }
        ok = traced.Finish();
    }
    UnregisterModuleResources(pictures);
    EndReproducibleRun();
    return ok;
}

bool RecordSceneTrace(const DeviceScene& scene, const std::string& path, std::string* error,
                      std::vector<RgbaImage>* presented) {
    TracedDevice traced(TraceWidth, TraceHeight, path, error, presented);
    for (int f = 0; traced.Ok() && f < scene.frames; ++f) {
        scene.draw(traced.Device(), f);
    }
    // Also called when the constructor failed; it then returns false and leaves the constructor's
    // reason in place.
    return traced.Finish();
}
