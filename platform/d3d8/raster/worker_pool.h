// A fixed set of threads that run numbered jobs together with the calling thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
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

    unsigned Participants() const { return participants_; }

    // How many participants a stage of `work` units is worth, at one per `unitsEach` units:
    // waking a thread costs more than a little work gains from it.
    unsigned SharersFor(std::uint64_t work, std::uint64_t unitsEach) const;

    // With `sharers` participants sharing `jobCount` jobs, participant p's share is
    // [ShareStart(p), ShareStart(p + 1)); the caller is participant 0, and each worker keeps its
    // number for the pool's life. Participants from `sharers` on have none.
    unsigned ShareStart(unsigned participant, unsigned jobCount, unsigned sharers) const;

    // Calls job(i) once for every i below jobCount and returns when all have finished. The jobs
    // are shared among the first `sharers` participants (at least the caller, at most all), and
    // only their workers are woken. Each participant takes the jobs of its own share in rising
    // order, then the last ones left in the others' shares, so a stage of the same shape as the
    // last finds most of its memory in the same thread's cache, and the cheapest jobs of a share
    // are the ones handed on. The caller starts at once and waits only for jobs that others took,
    // never for a worker that has not woken yet.
    void Run(unsigned jobCount, const std::function<void(unsigned)>& job, unsigned sharers);
    void Run(unsigned jobCount, const std::function<void(unsigned)>& job) { Run(jobCount, job, Participants()); }

private:
    // The jobs of one share not yet taken, [front, back), in one word: the owner takes the front,
    // the others the back.
    struct alignas(64) Share {
        std::atomic<std::uint64_t> range{0};
    };
    // A worker sleeps until its count of calls changes.
    struct alignas(64) Call {
        std::atomic<std::uint32_t> count{0};
    };

    void WorkerLoop(unsigned participant);
    // Takes a job of the current stage, its own share's first; false when none is left.
    bool Claim(unsigned participant, unsigned& index);
    void Work(unsigned participant);
    // Polls `ready` for a few microseconds, since the stages of one frame follow each other
    // closely; false when it did not come true.
    template <class Ready>
    static bool PollFor(const Ready& ready);

    // Fixed before the first worker starts: workers read it while the constructor still adds
    // threads to `threads_`.
    const unsigned participants_;
    std::vector<std::thread> threads_;
    std::unique_ptr<Share[]> shares_;  // one per participant
    std::unique_ptr<Call[]> calls_;    // one per participant; the caller's is unused
    std::mutex mutex_;
    std::condition_variable finished_;  // the stage's last job done
    std::atomic<bool> stopping_{false};
    // The current stage's job, written by Run before it publishes the shares, and read only by a
    // participant that has taken a job: the stage cannot end, and so cannot be replaced, before
    // that job is done.
    const std::function<void(unsigned)>* job_ = nullptr;
    // Jobs of the current stage not yet done; the one who does the last notifies `finished_`.
    std::atomic<unsigned> unfinished_{0};
    // Jobs not yet taken, lowered just after each is taken: what a polling worker looks for.
    std::atomic<unsigned> untaken_{0};
};

}  // namespace zq::raster
