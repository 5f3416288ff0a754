// The module driven one frame at a time on the virtual clock, as offline rendering needs it:
// each Draw sets the clock, feeds one pair of blocks and returns exactly the frame the module
// drew from them, while the render thread waits between two frames instead of redrawing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "apps/zqvis/frame_gate.h"
#include "apps/zqvis/module_library.h"
#include "apps/zqvis/visual_session.h"

class OfflineVisual {
public:
    explicit OfflineVisual(ModuleLibrary& module) : module_(module) {}
    ~OfflineVisual() { End(); }
    OfflineVisual(const OfflineVisual&) = delete;
    OfflineVisual& operator=(const OfflineVisual&) = delete;

    // Creates a window of width x height, switches the process to the virtual clock (at 0) and
    // starts the module's render thread.
    bool Begin(int width, int height, std::string* error);
    // The window's new client size; an effect takes it when it next starts.
    void Resize(int width, int height);
    // Stops the running effect, if any, and starts effect `kind` with blocks of `bytes` bytes;
    // the frames it draws before the first Draw are passed over. The process's current folder
    // is the same afterwards.
    bool StartEffect(int kind, uint32_t bytes, std::string* error);
    // Sets the clock to `ms`, feeds the blocks and waits for the frame drawn from them. The
    // view stays valid until the next Draw, StartEffect or End.
    bool Draw(const uint8_t* first, const uint8_t* second, uint32_t ms, FrameView* frame, std::string* error);
    // Stops the module and the virtual clock and destroys the window; safe to call twice.
    void End();

    bool Begun() const { return session_ != nullptr; }
    // The running effect's kind, or -1.
    int Effect() const { return session_ != nullptr ? session_->Effect() : -1; }

private:
    ModuleLibrary& module_;
    FrameGate gate_;
    HWND window_ = nullptr;
    std::unique_ptr<VisualSession> session_;
};
