#include "platform/d3d8/raster/worker_pool.h"

#include <chrono>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace zq::raster {
namespace {

// Well above the time between two stages of one frame, well below the time between frames:
// a wait longer than this sleeps.
constexpr auto kPollFor = std::chrono::microseconds(50);

void Relax() {
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#else
    std::this_thread::yield();
#endif
}

}  // namespace

WorkerPool::WorkerPool(unsigned participants) {
    for (unsigned i = 1; i < participants; ++i) threads_.emplace_back([this] { WorkerLoop(); });
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_.store(true);
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
}

template <class Done>
void WorkerPool::Await(std::condition_variable& signal, const Done& done) {
    const auto until = std::chrono::steady_clock::now() + kPollFor;
    for (int polls = 0; !done(); ++polls) {
        // The clock is read now and then only: it costs more than a poll.
        if (polls % 64 == 63 && std::chrono::steady_clock::now() > until) {
            std::unique_lock<std::mutex> lock(mutex_);
            signal.wait(lock, done);
            return;
        }
        Relax();
    }
}

void WorkerPool::Work() {
    const std::function<void(unsigned)>& job = *job_;
    const unsigned count = jobCount_;
    for (unsigned i = next_.fetch_add(1, std::memory_order_relaxed); i < count;
         i = next_.fetch_add(1, std::memory_order_relaxed)) {
        job(i);
    }
}

void WorkerPool::WorkerLoop() {
    std::uint64_t seen = 0;
    for (;;) {
        Await(wake_, [&] { return stopping_.load() || generation_.load(std::memory_order_acquire) != seen; });
        if (stopping_.load())
            return;
        seen = generation_.load(std::memory_order_acquire);
        Work();
        if (busy_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            std::lock_guard<std::mutex> lock(mutex_);
            finished_.notify_one();
        }
    }
}

void WorkerPool::Run(unsigned jobCount, const std::function<void(unsigned)>& job) {
    if (jobCount == 0)
        return;
    if (threads_.empty() || jobCount == 1) {
        for (unsigned i = 0; i < jobCount; ++i) job(i);
        return;
    }
    // Every worker is through the last generation, so none reads these while they change.
    job_ = &job;
    jobCount_ = jobCount;
    next_.store(0, std::memory_order_relaxed);
    busy_.store(static_cast<unsigned>(threads_.size()), std::memory_order_relaxed);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        generation_.fetch_add(1, std::memory_order_release);
    }
    wake_.notify_all();
    Work();
    Await(finished_, [&] { return busy_.load(std::memory_order_acquire) == 0; });
    job_ = nullptr;
}

}  // namespace zq::raster
