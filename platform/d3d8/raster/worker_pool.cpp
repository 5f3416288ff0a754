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

constexpr std::uint64_t Range(unsigned front, unsigned back) { return std::uint64_t{back} << 32 | front; }
constexpr unsigned Front(std::uint64_t range) { return static_cast<unsigned>(range); }
constexpr unsigned Back(std::uint64_t range) { return static_cast<unsigned>(range >> 32); }

}  // namespace

WorkerPool::WorkerPool(unsigned participants) : shares_(std::make_unique<Share[]>(std::max(participants, 1u))) {
    for (unsigned i = 1; i < participants; ++i) threads_.emplace_back([this, i] { WorkerLoop(i); });
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_.store(true);
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
}

unsigned WorkerPool::ShareStart(unsigned participant, unsigned jobCount) const {
    return static_cast<unsigned>(std::uint64_t{jobCount} * participant / Participants());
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

bool WorkerPool::Claim(unsigned participant, unsigned& index) {
    const unsigned count = Participants();
    for (unsigned k = 0; k < count; ++k) {
        const bool own = k == 0;
        std::atomic<std::uint64_t>& range = shares_[(participant + k) % count].range;
        std::uint64_t seen = range.load(std::memory_order_relaxed);
        while (Front(seen) < Back(seen)) {
            const std::uint64_t taken = own ? Range(Front(seen) + 1, Back(seen)) : Range(Front(seen), Back(seen) - 1);
            // Acquire: a job taken belongs to the stage that Run published with this range.
            if (range.compare_exchange_weak(seen, taken, std::memory_order_acquire, std::memory_order_relaxed)) {
                index = own ? Front(seen) : Back(seen) - 1;
                untaken_.fetch_sub(1, std::memory_order_relaxed);
                return true;
            }
        }
    }
    return false;
}

void WorkerPool::Work(unsigned participant) {
    for (unsigned index = 0; Claim(participant, index);) {
        (*job_)(index);
        if (unfinished_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            std::lock_guard<std::mutex> lock(mutex_);
            finished_.notify_one();
        }
    }
}

void WorkerPool::WorkerLoop(unsigned participant) {
    for (;;) {
        Await(wake_, [&] { return stopping_.load() || untaken_.load(std::memory_order_relaxed) != 0; });
        if (stopping_.load())
            return;
        Work(participant);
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
    unfinished_.store(jobCount, std::memory_order_relaxed);
    untaken_.store(jobCount, std::memory_order_relaxed);
    for (unsigned p = 0; p < Participants(); ++p) {
        shares_[p].range.store(Range(ShareStart(p, jobCount), ShareStart(p + 1, jobCount)), std::memory_order_release);
    }
    { std::lock_guard<std::mutex> lock(mutex_); }  // a worker about to sleep sees the jobs or is woken
    // Wake no more workers than there are jobs besides the caller's first; polling ones take
    // jobs without being woken.
    const auto helpers = std::min<std::size_t>(jobCount - 1, threads_.size());
    if (helpers == threads_.size()) {
        wake_.notify_all();
    } else {
        for (std::size_t i = 0; i < helpers; ++i) wake_.notify_one();
    }
    Work(0);
    Await(finished_, [&] { return unfinished_.load(std::memory_order_acquire) == 0; });
    job_ = nullptr;
}

}  // namespace zq::raster
