/*
 * Copies a presented frame into the top left corner of a video plane, row by row, and blackens the
 * rest of the plane. A null or empty frame gives a wholly black plane. Each side is stepped by its
 * own stride, so padded rows are fine.
 */
#include "apps/gstreamer/frame_copy.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace {

constexpr int BytesPerPixel = 4;

void ClearRows(const VideoPlane& plane, int firstRow, int firstColumn) {
    // Clamped at 0, as a negative count would turn into a huge size_t.
    const auto columns = static_cast<std::size_t>(std::max(0, plane.width - firstColumn));
    for (int row = firstRow; row < plane.height; ++row) {
        std::memset(plane.pixels + static_cast<std::ptrdiff_t>(row) * plane.stride + firstColumn * BytesPerPixel, 0,
                    columns * BytesPerPixel);
    }
}

void SwapRedBlue(const uint8_t* from, uint8_t* to, int pixels) {
    for (int x = 0; x < pixels; ++x, from += BytesPerPixel, to += BytesPerPixel) {
        to[0] = from[2];
        to[1] = from[1];
        to[2] = from[0];
        to[3] = from[3];
    }
}

}  // namespace

void ClearPlane(const VideoPlane& plane) { ClearRows(plane, 0, 0); }

void CopyFrame(const FrameView& frame, VideoLayout layout, const VideoPlane& plane) {
    if (frame.pixels == nullptr || frame.width <= 0 || frame.height <= 0) {
        ClearPlane(plane);
        return;
    }
    const int width = std::min(frame.width, plane.width);
    const int height = std::min(frame.height, plane.height);
    const auto* source = static_cast<const uint8_t*>(frame.pixels);
    for (int row = 0; row < height; ++row) {
        const uint8_t* from = source + static_cast<std::ptrdiff_t>(row) * frame.pitch;
        uint8_t* to = plane.pixels + static_cast<std::ptrdiff_t>(row) * plane.stride;
        if (layout == VideoLayout::Bgrx) {
            std::memcpy(to, from, static_cast<std::size_t>(width) * BytesPerPixel);
        } else {
            SwapRedBlue(from, to, width);
        }
        // A frame 100 wide in a plane 120 wide clears 80 bytes from offset 400; padding beyond the
        // plane's width is left alone.
        if (width < plane.width) {
            std::memset(to + width * BytesPerPixel, 0, static_cast<std::size_t>(plane.width - width) * BytesPerPixel);
        }
    }
    ClearRows(plane, height, 0);
}
