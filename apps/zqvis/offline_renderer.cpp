/*
 * Drives the module through a fixed sequence: create the window, InitVisual, SetEffect, then
 * MakeVisual until the effect runs, and after that one MakeVisual for each image. Before each
 * image the virtual clock and the generated audio are set to the same moment. Frames come back on
 * another thread through FrameCatcher, whose mutex guards the newest image and a running count;
 * Render compares counts to tell a new frame from an old one.
 */
#include "apps/zqvis/offline_renderer.h"

#include <array>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "apps/zqvis/generated_audio.h"
#include "platform/win32/host_window.h"

namespace {

constexpr int StateRunning = 2;
constexpr auto FrameWaitLimit = std::chrono::seconds(10);

// Receives presented frames on the render thread and hands the newest one to the player thread.
class FrameCatcher {
public:
    static void Sink(void* context, const void* pixels, int pitch, int width, int height, uint32_t) {
        auto* self = static_cast<FrameCatcher*>(context);
        // Converted before the lock is taken, so the player thread is not held up by the pixel
        // work.
        RgbaImage image = RgbaFromArgbFrame(pixels, pitch, width, height, false);
        std::lock_guard<std::mutex> hold(self->mutex_);
        self->latest_ = std::move(image);
        ++self->count_;
        self->arrived_.notify_all();
    }

    unsigned long Count() {
        std::lock_guard<std::mutex> hold(mutex_);
        return count_;
    }

    // Waits for a frame after the `seen`-th one and takes it.
    bool TakeFrameAfter(unsigned long seen, RgbaImage* frame) {
        std::unique_lock<std::mutex> hold(mutex_);
        // The count, not the wake-up, decides: a frame that came before the wait began is taken at
        // once, and a spurious wake-up goes back to waiting.
        if (!arrived_.wait_for(hold, FrameWaitLimit, [&] { return count_ > seen; })) {
            return false;
        }
        *frame = latest_;
        return true;
    }

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    RgbaImage latest_;
    unsigned long count_ = 0;
};

std::array<unsigned char, 64> HostRecord(HWND window) {
    std::array<unsigned char, 64> record{};
    const auto handle = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window));
    // The window handle goes in at byte 32 as four bytes; the rest of the record stays zero.
    std::memcpy(record.data() + 32, &handle, sizeof handle);
    return record;
}

}  // namespace

bool OfflineRenderer::Render(const OfflineRenderRequest& request, std::vector<RgbaImage>* frames,
                             const std::function<void(int, int)>& progress, std::string* error) {
    FrameCatcher catcher;
    UseVirtualClock(1);
    SetVirtualTime(0);
    HWND window = CreateHostWindow(request.width, request.height, &FrameCatcher::Sink, &catcher);
    if (window == nullptr) {
        *error = "cannot create a window of the requested size";
        return false;
    }
    const auto host = HostRecord(window);
    GeneratedAudio audio(request.bands);
    audio.Render(0);

    bool ok = true;
    // Every return after the window exists goes through here, while the catcher that the window's
    // frames are sent to is still alive.
    auto finish = [&] {
        module_.ReleaseEffect();
        module_.ReleaseVisual();
        DestroyHostWindow(window);
        UseVirtualClock(0);
    };
    if (module_.InitVisual(host.data()) != 1) {
        *error = "the module could not start its render thread";
        finish();
        return false;
    }
    int result = -1;
    if (module_.SetEffect(host.data(), "offline", request.effect, request.bands, request.bands, &result) != 1) {
        *error = "the module could not allocate its data buffers";
        finish();
        return false;
    }
    // Wait for the effect to run: MakeVisual reports the state.
    int state = 0;
    // Up to 500 tries 10 ms apart, so about five seconds.
    for (int attempt = 0; attempt < 500; ++attempt) {
        state = module_.MakeVisual(audio.Spectrum().data(), audio.Waveform().data());
        if (state == StateRunning) {
            break;
        }
        Sleep(10);
    }
    if (state != StateRunning) {
        *error = "effect " + std::to_string(request.effect) + " did not start (state " + std::to_string(state) + ")";
        finish();
        return false;
    }

    // The frame drawn at the start may still be on its way; let it pass.
    RgbaImage startFrame;
    catcher.TakeFrameAfter(0, &startFrame);
    Sleep(2 * 40);

    frames->clear();
    for (int f = 0; f < request.frames && ok; ++f) {
        // Frame 3 at 40 ms a frame is drawn for moment 120.
        const uint32_t moment = static_cast<uint32_t>(f) * request.frameMilliseconds;
        SetVirtualTime(moment);
        audio.Render(moment);
        // Read before MakeVisual: if the frame arrived between the call and a later count, it
        // would pass for an old one and the wait would run out.
        const unsigned long seen = catcher.Count();
        module_.MakeVisual(audio.Spectrum().data(), audio.Waveform().data());
        RgbaImage frame;
        if (!catcher.TakeFrameAfter(seen, &frame)) {
            *error = "no frame arrived within 10 seconds";
            ok = false;
            break;
        }
        frames->push_back(std::move(frame));
        progress(f + 1, request.frames);
    }
    finish();
    return ok;
}
