#include "platform/d3d8/raster/worker_pool.h"

namespace zq::raster {

WorkerPool::WorkerPool(unsigned participants) {
    for (unsigned i = 1; i < participants; ++i) threads_.emplace_back([this] { WorkerLoop(); });
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
}

void WorkerPool::Work() {
    for (unsigned i = next_.fetch_add(1, std::memory_order_relaxed); i < jobCount_;
         i = next_.fetch_add(1, std::memory_order_relaxed)) {
        (*job_)(i);
    }
}

void WorkerPool::WorkerLoop() {
    std::uint64_t seen = 0;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
            if (stopping_) return;
            seen = generation_;
        }
        Work();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (--busy_ == 0) done_.notify_one();
        }
    }
}

void WorkerPool::Run(unsigned jobCount, const std::function<void(unsigned)>& job) {
    if (jobCount == 0) return;
    if (threads_.empty() || jobCount == 1) {
        for (unsigned i = 0; i < jobCount; ++i) job(i);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        job_ = &job;
        jobCount_ = jobCount;
        next_.store(0, std::memory_order_relaxed);
        busy_ = static_cast<unsigned>(threads_.size());
        ++generation_;
    }
    wake_.notify_all();
    Work();
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [&] { return busy_ == 0; });
    job_ = nullptr;
}

}  // namespace zq::raster
