#include "apps/zqvis/offline_visual.h"

#include <chrono>

#include "platform/win32/host_window.h"

namespace {

constexpr auto FrameWaitLimit = std::chrono::seconds(10);

std::string NoFrame(int effect) { return "effect " + std::to_string(effect) + " drew no frame within 10 seconds"; }

}  // namespace

bool OfflineVisual::Begin(int width, int height, std::string* error) {
    End();
    window_ = CreateHostWindow(width, height, &FrameGate::Sink, &gate_);
    if (window_ == nullptr) {
        *error = "cannot create a window of " + std::to_string(width) + "x" + std::to_string(height);
        return false;
    }
    UseVirtualClock(1);
    SetVirtualTime(0);
    session_ = std::make_unique<VisualSession>(module_, window_);
    if (!session_->Begin(error)) {
        End();
        return false;
    }
    return true;
}

void OfflineVisual::Resize(int width, int height) {
    if (window_ != nullptr) {
        ResizeHostWindow(window_, width, height);
    }
}

bool OfflineVisual::StartEffect(int kind, uint32_t bytes, std::string* error) {
    if (session_ == nullptr) {
        *error = "the module is not started";
        return false;
    }
    // The render thread must be free to take the stop and start requests; afterwards every
    // frame waits for its data, and the frames drawn before the first data are passed over.
    gate_.Open();
    if (!session_->StartEffect(kind, bytes, error)) {
        return false;
    }
    gate_.Hold();
    FrameView frame;
    if (!gate_.WaitForFrame(FrameWaitLimit, &frame)) {
        *error = NoFrame(kind);
        return false;
    }
    return true;
}

bool OfflineVisual::Draw(const uint8_t* first, const uint8_t* second, uint32_t ms, FrameView* frame,
                         std::string* error) {
    if (session_ == nullptr || session_->Effect() < 0) {
        *error = "no effect is running";
        return false;
    }
    SetVirtualTime(ms);
    session_->Feed(first, second);
    gate_.Release();
    if (!gate_.WaitForFrame(FrameWaitLimit, frame)) {
        *error = NoFrame(session_->Effect());
        return false;
    }
    return true;
}

void OfflineVisual::End() {
    gate_.Open();
    if (session_ != nullptr) {
        session_->End();
        session_.reset();
    }
    if (window_ != nullptr) {
        DestroyHostWindow(window_);
        window_ = nullptr;
        UseVirtualClock(0);
    }
}
