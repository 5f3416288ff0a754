// The newest frame the module presented, kept for the screen: the render thread leaves it, the
// window's thread takes it when it draws.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

class LatestFrame {
public:
    // The window's sink; `context` is the LatestFrame.
    static void Sink(void* context, const void* pixels, int pitch, int width, int height, uint32_t format);

    // Copies the frame into *pixels (rows of width x 4 bytes) when one arrived since the last
    // call; false otherwise.
    bool TakeIfNew(std::vector<uint8_t>* pixels, int* width, int* height);
    unsigned long Count();

private:
    std::mutex mutex_;
    std::vector<uint8_t> pixels_;
    int width_ = 0;
    int height_ = 0;
    unsigned long count_ = 0;
    unsigned long taken_ = 0;
};
