// Frames written as PNG files on threads of their own, so that rendering does not wait for the
// compression: a bounded queue holds rendering back only when the writers fall behind, no frame
// is dropped, and the first failure is kept and reported.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "apps/zqvis/frame_gate.h"

class PngWriterPool {
public:
    // `threads` writers (at least one), at most `queued` frames waiting (at least one).
    PngWriterPool(unsigned threads, std::size_t queued);
    // Waits for what is queued; a failure that nobody asked Finish about is lost.
    ~PngWriterPool();
    PngWriterPool(const PngWriterPool&) = delete;
    PngWriterPool& operator=(const PngWriterPool&) = delete;

    // Copies the X8R8G8B8 frame and queues it for `path`, waiting while the queue is full. False
    // with the first failure once a write has failed; nothing more is queued then.
    bool Add(const std::string& path, const FrameView& frame, std::string* error);
    // Waits until every queued frame is written; false with the first failure.
    bool Finish(std::string* error);

    // The writers a machine can spare beside the renderer.
    static unsigned DefaultThreads();

private:
    struct Job {
        std::string path;
        int width = 0;
        int height = 0;
        std::vector<uint8_t> pixels;  // rows of width x 4 bytes
    };

    void Work();
    void Stop();

    std::size_t limit_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Job> jobs_;
    std::size_t busy_ = 0;
    bool stopping_ = false;
    std::string failure_;
    std::vector<std::thread> writers_;
};
