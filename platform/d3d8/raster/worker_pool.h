// A fixed set of threads that run numbered jobs together with the calling thread.
#pragma once

#include <atomic>
#include <condition_variable>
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

    // Calls job(i) once for every i below jobCount, spread over all participants, each taking
    // the lowest i not yet taken; returns when all have finished. The caller starts at once and
    // waits only for jobs that others took, never for a worker that has not woken yet.
    void Run(unsigned jobCount, const std::function<void(unsigned)>& job);

private:
    void WorkerLoop();
    // Takes the next job of the current stage; false when none is left.
    bool Claim(unsigned& index);
    void Work();
    // Waits until `ready` holds: polling for a few microseconds, since the stages of one frame
    // follow each other closely, then asleep on `signal`, which is notified under the mutex
    // whenever `ready` may have become true.
    template <class Ready>
    void Await(std::condition_variable& signal, const Ready& ready);

    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable wake_;      // jobs left, or stopping
    std::condition_variable finished_;  // the stage's last job done
    std::atomic<bool> stopping_{false};
    // The current stage, written by Run before it publishes the stage's jobs in `left_`, and read
    // only by a participant that has taken one of them: the stage cannot end, and so cannot be
    // replaced, before that job is done.
    const std::function<void(unsigned)>* job_ = nullptr;
    unsigned jobCount_ = 0;
    // Jobs of the current stage not yet done; the one who does the last notifies `finished_`.
    std::atomic<unsigned> unfinished_{0};
    // Jobs not yet taken. Taken by every participant for every job: on a cache line of its own,
    // so taking a job does not take the line holding what the others read away from them.
    alignas(64) std::atomic<unsigned> left_{0};
};

}  // namespace zq::raster
