/*
 * Copies frames into a bounded queue and turns them into PNG files on writer threads. The caller
 * queues jobs with Add, a writer takes the oldest one in Work, and Finish waits for both the queue
 * and the writes under way. One mutex guards the queue, the busy count, the stop flag and the
 * first failure, and one condition variable wakes whoever waits on them.
 */
#include "apps/zqvis/png_writer_pool.h"

#include <algorithm>
#include <cstring>

#include "apps/common/png_image.h"

PngWriterPool::PngWriterPool(unsigned threads, std::size_t queued) : limit_(std::max<std::size_t>(1, queued)) {
    for (unsigned i = 0; i < std::max(1u, threads); ++i) {
        writers_.emplace_back([this] { Work(); });
    }
}

PngWriterPool::~PngWriterPool() { Stop(); }

// hardware_concurrency may return 0, which becomes 1 here; 8 gives 2, and 16 or more gives 4.
unsigned PngWriterPool::DefaultThreads() { return std::clamp(std::thread::hardware_concurrency() / 4, 1u, 4u); }

bool PngWriterPool::Add(const std::string& path, const FrameView& frame, std::string* error) {
    if (frame.pixels == nullptr || frame.width <= 0 || frame.height <= 0 || frame.pitch < frame.width * 4) {
        *error = "cannot write " + path + ": the frame has no pixels";
        return false;
    }
    Job job;
    job.path = path;
    job.width = frame.width;
    job.height = frame.height;
    const auto rowBytes = static_cast<std::size_t>(frame.width) * 4;
    job.pixels.resize(rowBytes * static_cast<std::size_t>(frame.height));
    const auto* rows = static_cast<const uint8_t*>(frame.pixels);
    for (int y = 0; y < frame.height; ++y) {
        std::memcpy(job.pixels.data() + rowBytes * static_cast<std::size_t>(y),
                    rows + static_cast<std::ptrdiff_t>(y) * frame.pitch, rowBytes);
    }
    std::unique_lock<std::mutex> hold(mutex_);
    // With limit_ at 2 and two frames waiting, a third Add sleeps here until a writer takes one or
    // a write fails. A frame being written no longer counts.
    changed_.wait(hold, [this] { return jobs_.size() < limit_ || !failure_.empty(); });
    if (!failure_.empty()) {
        *error = failure_;
        return false;
    }
    jobs_.push_back(std::move(job));
    changed_.notify_all();
    return true;
}

bool PngWriterPool::Finish(std::string* error) {
    std::unique_lock<std::mutex> hold(mutex_);
    // An empty queue is not enough, since a writer takes its job out before writing it; busy_
    // covers that time.
    changed_.wait(hold, [this] { return (jobs_.empty() && busy_ == 0) || !failure_.empty(); });
    if (!failure_.empty()) {
        *error = failure_;
        return false;
    }
    return true;
}

void PngWriterPool::Work() {
    std::unique_lock<std::mutex> hold(mutex_);
    for (;;) {
        changed_.wait(hold, [this] { return !jobs_.empty() || stopping_; });
        // Stopping ends a writer only once the queue is empty, so jobs already queued are still
        // taken.
        if (jobs_.empty()) {
            return;
        }
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        ++busy_;
        // After a failure the remaining jobs are taken out but not written.
        const bool skip = !failure_.empty();
        changed_.notify_all();
        hold.unlock();
        std::string error;
        const bool written = skip ||
                             WritePng(job.path,
                                      RgbaFromArgbFrame(job.pixels.data(), job.width * 4, job.width, job.height, false),
                                      &error, PngCompression::Fast);
        hold.lock();
        --busy_;
        if (!written && failure_.empty()) {
            failure_ = error;
        }
        changed_.notify_all();
    }
}

void PngWriterPool::Stop() {
    {
        std::lock_guard<std::mutex> hold(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    for (std::thread& writer : writers_) {
        writer.join();
    }
    writers_.clear();
}
