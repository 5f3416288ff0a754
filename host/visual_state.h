// VisualState: what the module is doing, as MakeVisual reports it to the player.
#pragma once

#include <atomic>
#include <cstdint>

enum VisualStateValue : int32_t {
    VisualStateFailed = 0,    // no thread, no device, or the last effect could not be created
    VisualStateStarting = 1,  // creating the device or an effect
    VisualStateRunning = 2,   // an effect draws frames; only now does MakeVisual take data
    VisualStateIdle = 3,      // no effect runs
};

// One word, written whole by the render thread (and by InitVisual on failure), read whole by
// MakeVisual.
extern std::atomic<int32_t> VisualState;
