/*
 * Hands frames from the presenting thread to a reader one at a time, without copying pixels.
 * Deliver parks the presenting thread while the caller of WaitForFrame reads, and a generation
 * counter raised by Hold, Release and Open wakes it.
 */
#include "apps/zqvis/frame_gate.h"

void FrameGate::Sink(void* context, const void* pixels, int pitch, int width, int height, uint32_t /*format*/) {
    static_cast<FrameGate*>(context)->Deliver({pixels, pitch, width, height});
}

void FrameGate::Deliver(const FrameView& frame) {
    std::unique_lock<std::mutex> hold(mutex_);
    if (!holding_) {
        return;
    }
    // A frame parked at generation 4 leaves once the count is 5, even if a newer frame has set
    // waiting_ again by then.
    const unsigned long arrived = generation_;
    frame_ = frame;
    waiting_ = true;
    changed_.notify_all();
    // The pixels belong to the device until this returns, so the frame waits here while read.
    changed_.wait(hold, [&] { return generation_ != arrived; });
}

void FrameGate::Hold() {
    std::lock_guard<std::mutex> hold(mutex_);
    holding_ = true;
    ++generation_;
    waiting_ = false;
    changed_.notify_all();
}

void FrameGate::Release() {
    std::lock_guard<std::mutex> hold(mutex_);
    ++generation_;
    waiting_ = false;
    changed_.notify_all();
}

void FrameGate::Open() {
    std::lock_guard<std::mutex> hold(mutex_);
    holding_ = false;
    ++generation_;
    waiting_ = false;
    changed_.notify_all();
}

bool FrameGate::WaitForFrame(std::chrono::milliseconds limit, FrameView* view) {
    std::unique_lock<std::mutex> hold(mutex_);
    if (!changed_.wait_for(hold, limit, [&] { return waiting_; })) {
        // On a timeout *view is left as it was.
        return false;
    }
    *view = frame_;
    return true;
}
