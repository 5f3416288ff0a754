#include "tests/effects/nothrow_allocation.h"

#include <atomic>
#include <cstddef>
#include <new>

namespace {

std::atomic<unsigned> allocations{0};
std::atomic<unsigned> failFrom{0};  // counted from the arming; 0: none fail
std::atomic<unsigned> sinceArming{0};

}  // namespace

namespace effect_testing {

void FailNothrowAllocationsFrom(unsigned nth) {
    sinceArming = 0;
    failFrom = nth;
}

unsigned NothrowAllocations() { return allocations; }

void ForgetNothrowAllocations() { allocations = 0; }

}  // namespace effect_testing

// Forwards to the throwing form, so that what it hands out is freed by the ordinary delete.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    ++allocations;
    const unsigned nth = ++sinceArming;
    const unsigned from = failFrom;
    if (from != 0 && nth >= from) {
        return nullptr;
    }
    try {
        return ::operator new(size);
    } catch (...) {
        return nullptr;
    }
}
