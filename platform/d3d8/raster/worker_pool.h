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
    // Waits until `done` holds: first by polling for a short while, since a frame's stages
    // follow each other closely and waking a sleeping thread takes far longer, then asleep on
    // `signal`, which is notified under the mutex whenever `done` may have become true.
    template <class Done>
    void Await(std::condition_variable& signal, const Done& done);

    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable finished_;
    std::atomic<std::uint64_t> generation_{0};  // a new one publishes job_ and jobCount_
    std::atomic<unsigned> busy_{0};             // workers not yet through the current generation
    std::atomic<bool> stopping_{false};
    const std::function<void(unsigned)>* job_ = nullptr;
    unsigned jobCount_ = 0;
    // Taken by every participant for every job: on a cache line of its own, so claiming a job
    // does not take the line holding what the others read away from them.
    alignas(64) std::atomic<unsigned> next_{0};
};

}  // namespace zq::raster
