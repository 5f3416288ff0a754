// A fixed set of threads that run numbered jobs together with the calling thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace zq::raster {

class WorkerPool {
public:
    explicit WorkerPool(unsigned participants);  // the caller counts as one
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    unsigned Participants() const { return static_cast<unsigned>(threads_.size()) + 1; }

    // Calls job(i) once for every i below jobCount, spread over all participants; returns
    // when all have finished.
    void Run(unsigned jobCount, const std::function<void(unsigned)>& job);

private:
    void WorkerLoop();
    void Work();

    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::uint64_t generation_ = 0;
    unsigned busy_ = 0;
    bool stopping_ = false;
    const std::function<void(unsigned)>* job_ = nullptr;
    unsigned jobCount_ = 0;
    std::atomic<unsigned> next_{0};
};

}  // namespace zq::raster
