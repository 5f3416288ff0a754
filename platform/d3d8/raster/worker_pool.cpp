#include "platform/d3d8/raster/worker_pool.h"

#include <algorithm>
#include <chrono>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace zq::raster {
namespace {

// About the longest the caller spends between two stages of one frame; a wait longer than this
// sleeps, so a pool between frames or with too little work for everyone costs no core.
constexpr auto kPollFor = std::chrono::microseconds(5);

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

template <class Ready>
void WorkerPool::Await(std::condition_variable& signal, const Ready& ready) {
    const auto until = std::chrono::steady_clock::now() + kPollFor;
    for (int polls = 0; !ready(); ++polls) {
        // The clock is read now and then only: it costs more than a poll.
        if (polls % 16 == 15 && std::chrono::steady_clock::now() > until) {
            std::unique_lock<std::mutex> lock(mutex_);
            signal.wait(lock, ready);
            return;
        }
        Relax();
    }
}

bool WorkerPool::Claim(unsigned& index) {
    unsigned left = left_.load(std::memory_order_relaxed);
    while (left != 0) {
        // Acquire: a successful claim sees the stage that Run published with this count.
        if (left_.compare_exchange_weak(left, left - 1, std::memory_order_acquire, std::memory_order_relaxed)) {
            index = jobCount_ - left;
            return true;
        }
    }
    return false;
}

void WorkerPool::Work() {
    for (unsigned index = 0; Claim(index);) {
        (*job_)(index);
        if (unfinished_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            std::lock_guard<std::mutex> lock(mutex_);
            finished_.notify_one();
        }
    }
}

void WorkerPool::WorkerLoop() {
    for (;;) {
        Await(wake_, [&] { return stopping_.load() || left_.load(std::memory_order_relaxed) != 0; });
        if (stopping_.load())
            return;
        Work();
    }
}

void WorkerPool::Run(unsigned jobCount, const std::function<void(unsigned)>& job) {
    if (jobCount == 0)
        return;
    if (threads_.empty() || jobCount == 1) {
        for (unsigned i = 0; i < jobCount; ++i) job(i);
        return;
    }
    // Every job of the last stage is done, so no participant reads these while they change.
    job_ = &job;
    jobCount_ = jobCount;
    unfinished_.store(jobCount, std::memory_order_relaxed);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        left_.store(jobCount, std::memory_order_release);
    }
    // Wake no more workers than there are jobs besides the caller's first; polling ones take
    // jobs without being woken.
    const auto helpers = std::min<std::size_t>(jobCount - 1, threads_.size());
    if (helpers == threads_.size()) {
        wake_.notify_all();
    } else {
        for (std::size_t i = 0; i < helpers; ++i) wake_.notify_one();
    }
    Work();
    Await(finished_, [&] { return unfinished_.load(std::memory_order_acquire) == 0; });
    job_ = nullptr;
}

}  // namespace zq::raster
