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
constexpr auto PollPeriod = std::chrono::microseconds(5);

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

WorkerPool::WorkerPool(unsigned participants)
    : participants_(std::max(participants, 1u)), shares_(std::make_unique<Share[]>(participants_)),
      calls_(std::make_unique<Call[]>(participants_)) {
    for (unsigned i = 1; i < participants_; ++i) {
        threads_.emplace_back([this, i] { WorkerLoop(i); });
    }
}

WorkerPool::~WorkerPool() {
    stopping_.store(true);
    for (unsigned p = 1; p < Participants(); ++p) {
        calls_[p].count.fetch_add(1, std::memory_order_release);
        calls_[p].count.notify_one();
    }
    for (std::thread& t : threads_) {
        t.join();
    }
}

unsigned WorkerPool::SharersFor(std::uint64_t work, std::uint64_t unitsEach) const {
    const std::uint64_t wanted = work / std::max<std::uint64_t>(unitsEach, 1) + 1;
    return static_cast<unsigned>(std::min<std::uint64_t>(wanted, Participants()));
}

unsigned WorkerPool::ShareStart(unsigned participant, unsigned jobCount, unsigned sharers) const {
    const unsigned count = std::clamp(sharers, 1u, Participants());
    return static_cast<unsigned>(std::uint64_t{jobCount} * std::min(participant, count) / count);
}

template <class Ready>
bool WorkerPool::PollFor(const Ready& ready) {
    const auto until = std::chrono::steady_clock::now() + PollPeriod;
    for (int polls = 0; !ready(); ++polls) {
        // The clock is read now and then only: it costs more than a poll.
        if (polls % 16 == 15 && std::chrono::steady_clock::now() > until) {
            return false;
        }
        Relax();
    }
    return true;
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
    std::atomic<std::uint32_t>& calls = calls_[participant].count;
    std::uint32_t seen = 0;
    for (;;) {
        // A polling worker joins any stage; a sleeping one only those it is called to.
        const bool busy = PollFor([&] {
            return untaken_.load(std::memory_order_relaxed) != 0 || calls.load(std::memory_order_relaxed) != seen;
        });
        if (!busy) {
            calls.wait(seen, std::memory_order_acquire);
        }
        seen = calls.load(std::memory_order_acquire);
        if (stopping_.load()) {
            return;
        }
        Work(participant);
    }
}

void WorkerPool::Run(unsigned jobCount, const std::function<void(unsigned)>& job, unsigned sharers) {
    if (jobCount == 0) {
        return;
    }
    const unsigned count = std::min(std::clamp(sharers, 1u, Participants()), jobCount);
    if (count == 1) {
        for (unsigned i = 0; i < jobCount; ++i) {
            job(i);
        }
        return;
    }
    // Every job of the last stage is done, so no participant reads these while they change.
    job_ = &job;
    unfinished_.store(jobCount, std::memory_order_relaxed);
    // Before the shares: whoever takes a job lowers it, and must find it raised.
    untaken_.store(jobCount, std::memory_order_relaxed);
    for (unsigned p = 0; p < Participants(); ++p) {
        const std::uint64_t share = Range(ShareStart(p, jobCount, count), ShareStart(p + 1, jobCount, count));
        shares_[p].range.store(share, std::memory_order_release);
    }
    for (unsigned p = 1; p < count; ++p) {
        calls_[p].count.fetch_add(1, std::memory_order_release);
        calls_[p].count.notify_one();
    }
    Work(0);
    const auto done = [&] { return unfinished_.load(std::memory_order_acquire) == 0; };
    if (!PollFor(done)) {
        std::unique_lock<std::mutex> lock(mutex_);
        finished_.wait(lock, done);
    }
    job_ = nullptr;
}

}  // namespace zq::raster
