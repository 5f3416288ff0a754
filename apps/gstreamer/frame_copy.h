// The module's frames into video buffers. The module presents X8R8G8B8 pixels, in memory blue,
// green, red and an unused byte: BGRx as it is, RGBx with red and blue swapped.
#pragma once

#include <cstdint>

#include "apps/zqvis/frame_gate.h"

enum class VideoLayout { Bgrx, Rgbx };

struct VideoPlane {
    uint8_t* pixels = nullptr;  // the first row
    int stride = 0;             // bytes between rows
    int width = 0;
    int height = 0;
};

// Copies the part of `frame` that fits into `plane`; what it does not cover turns black.
void CopyFrame(const FrameView& frame, VideoLayout layout, const VideoPlane& plane);
// Fills the plane with black.
void ClearPlane(const VideoPlane& plane);
