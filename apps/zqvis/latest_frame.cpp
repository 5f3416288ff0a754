/*
 * Copies each usable frame into tightly packed rows under a mutex and numbers it, so a reader can
 * tell a new frame from one it has had. A newer frame overwrites one not yet taken.
 */
#include "apps/zqvis/latest_frame.h"

#include <cstring>

void LatestFrame::Sink(void* context, const void* pixels, int pitch, int width, int height, uint32_t /*format*/) {
    auto* self = static_cast<LatestFrame*>(context);
    if (pixels == nullptr || width <= 0 || height <= 0 || pitch < width * 4) {
        return;
    }
    const auto rowBytes = static_cast<std::size_t>(width) * 4;
    std::lock_guard<std::mutex> hold(self->mutex_);
    self->pixels_.resize(rowBytes * static_cast<std::size_t>(height));
    // Copied row by row because pitch may exceed the row: width 100 with pitch 512 copies 400
    // bytes and skips 112.
    for (int y = 0; y < height; ++y) {
        std::memcpy(self->pixels_.data() + rowBytes * static_cast<std::size_t>(y),
                    static_cast<const uint8_t*>(pixels) + static_cast<std::ptrdiff_t>(y) * pitch, rowBytes);
    }
    self->width_ = width;
    self->height_ = height;
    ++self->count_;
}

bool LatestFrame::TakeIfNew(std::vector<uint8_t>* pixels, int* width, int* height) {
    std::lock_guard<std::mutex> hold(mutex_);
    if (count_ == taken_) {
        return false;
    }
    // With count_ 5 and taken_ 2 this call returns frame five, and the next returns false.
    taken_ = count_;
    pixels->assign(pixels_.begin(), pixels_.end());
    *width = width_;
    *height = height_;
    return true;
}

unsigned long LatestFrame::Count() {
    std::lock_guard<std::mutex> hold(mutex_);
    return count_;
}
