// The module driven through its six exports as a player drives it: start the render thread on a
// window, choose effects, feed data, stop. Every wait has a time limit and every failure says
// what went wrong.
#pragma once

#include <cstdint>
#include <string>

#include "apps/zqvis/module_library.h"

class VisualSession {
public:
    VisualSession(ModuleLibrary& module, HWND window) : module_(module), window_(window) {}
    ~VisualSession() { End(); }
    VisualSession(const VisualSession&) = delete;
    VisualSession& operator=(const VisualSession&) = delete;

    // Starts the render thread and waits until its device is ready.
    bool Begin(std::string* error);
    // Stops the running effect, if any, and starts effect `kind` with blocks of `bytes` bytes;
    // false with the reason when it does not come up.
    bool StartEffect(int kind, uint32_t bytes, std::string* error);
    // Stops the running effect; the render thread stays.
    bool StopEffect(std::string* error);
    // Hands one frame of data to the module; returns the module's state.
    int Feed(const uint8_t* first, const uint8_t* second) { return module_.MakeVisual(first, second); }
    // Stops everything; safe to call twice.
    void End();

    int Effect() const { return effect_; }

private:
    bool WaitForState(int wanted, int orFailed, int* reached);

    ModuleLibrary& module_;
    HWND window_;
    bool begun_ = false;
    int effect_ = -1;
};
