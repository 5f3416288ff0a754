#include "apps/zqvis/offline_visual.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>

#include "platform/win32/host_window.h"

namespace {

constexpr auto FrameWaitLimit = std::chrono::seconds(10);

std::string NoFrame(int effect) { return "effect " + std::to_string(effect) + " drew no frame within 10 seconds"; }

// The effects make the executable's folder the process's current one while they start; the
// host's own folder comes back once the effect runs, so its relative paths keep working.
class CurrentFolderKeeper {
public:
    CurrentFolderKeeper() : folder_(open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
    ~CurrentFolderKeeper() {
        if (folder_ >= 0) {
            [[maybe_unused]] const int restored = fchdir(folder_);
            close(folder_);
        }
    }
    CurrentFolderKeeper(const CurrentFolderKeeper&) = delete;
    CurrentFolderKeeper& operator=(const CurrentFolderKeeper&) = delete;

private:
    int folder_;
};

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
    // The render thread must be free to take the stop request. The gate holds before the start,
    // so the effect draws exactly one frame (the one it draws as it starts, passed over here)
    // before the first data: effects that follow their data frame by frame then start from the
    // same state on every run.
    gate_.Open();
    if (!session_->StopEffect(error)) {
        return false;
    }
    gate_.Hold();
    const CurrentFolderKeeper keeper;
    if (!session_->StartEffect(kind, bytes, error)) {
        return false;
    }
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
