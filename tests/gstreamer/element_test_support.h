// What the element's tests share: GStreamer set up once with the built plugin, short signals
// made here, and a look at the frames that come out.
#pragma once

#include <gst/check/gstharness.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct BufferUnref {
    void operator()(GstBuffer* buffer) const { gst_buffer_unref(buffer); }
};
struct HarnessTeardown {
    void operator()(GstHarness* harness) const { gst_harness_teardown(harness); }
};
using BufferPtr = std::unique_ptr<GstBuffer, BufferUnref>;
using HarnessPtr = std::unique_ptr<GstHarness, HarnessTeardown>;
using Frames = std::vector<BufferPtr>;

enum class Signal { Silence, Noise, Bass };

struct AudioFormat {
    std::string format = "S16LE";  // S16LE or F32LE
    int channels = 2;
    int rate = 44100;

    std::string Caps() const;
};

// `frames` sample frames of `signal` starting at sample `first` (which sets the time stamp).
GstBuffer* MakeAudio(const AudioFormat& audio, uint64_t first, std::size_t frames, Signal signal);

// Pushes `seconds` of `signal` from sample `first` on in buffers of `bufferFrames`; returns the
// sample after the last one pushed.
uint64_t PushAudio(GstHarness* harness, const AudioFormat& audio, uint64_t first, double seconds, Signal signal,
                   std::size_t bufferFrames = 1024);

// Every buffer the element has pushed so far.
Frames PullAll(GstHarness* harness);

// The share of a BGRx or RGBx frame's pixels brighter than black (a channel above 8).
double LitShare(GstBuffer* buffer, int width, int height);
inline double LitShare(const BufferPtr& buffer, int width, int height) { return LitShare(buffer.get(), width, height); }

// The mean of a BGRx or RGBx frame's colour channels, 0 (black) to 1 (white).
double Brightness(GstBuffer* buffer, int width, int height);
inline double Brightness(const BufferPtr& buffer, int width, int height) {
    return Brightness(buffer.get(), width, height);
}

// A harness around a new zqvisual with `effect`, audio caps `audio` and video caps `video`.
HarnessPtr NewHarness(int effect, const AudioFormat& audio, const std::string& video);

// The first message of `type` waiting on the bus, or null: the element posts as it goes.
GstMessage* PopMessage(GstBus* bus, GstMessageType type);
// The text of an error or warning message: its message and its debug detail.
std::string MessageText(GstMessage* message);
