// Takes the module's frames one by one for offline rendering. While holding, every presented
// frame waits inside the window's sink (on the render thread) until the player lets it go, so
// the render thread cannot redraw old data on its own between two frames of the player's, and
// the frame the player reads is exactly the one drawn from the data it fed last.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

struct FrameView {
    const void* pixels = nullptr;  // X8R8G8B8 rows
    int pitch = 0;
    int width = 0;
    int height = 0;
};

class FrameGate {
public:
    // The window's sink; `context` is the gate.
    static void Sink(void* context, const void* pixels, int pitch, int width, int height, uint32_t format);

    // Frames presented from now on wait in the sink until Release or Open.
    void Hold();
    // Lets the waiting frame go; the next frame taken is one that reached the sink after this.
    void Release();
    // Lets every frame pass without waiting, now and until the next Hold.
    void Open();

    // Waits up to `limit` for a frame that reached the sink after the last Hold or Release. The
    // view stays valid until the next Release or Open.
    bool WaitForFrame(std::chrono::milliseconds limit, FrameView* view);

private:
    void Deliver(const FrameView& frame);

    std::mutex mutex_;
    std::condition_variable changed_;
    bool holding_ = false;
    unsigned long generation_ = 0;  // counts Hold, Release and Open calls
    bool waiting_ = false;          // a frame of the current generation sits in the sink
    FrameView frame_;
};
