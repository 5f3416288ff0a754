// The effects allocate through the non-throwing operator new. The test program replaces it with
// one that counts its calls and can be told to fail, so that the out-of-memory paths can be
// reached and record recycling can be seen.
#pragma once

namespace effect_testing {

// From now on, the nth non-throwing allocation (1: the next) and every one after it fail;
// 0 lets them all succeed again.
void FailNothrowAllocationsFrom(unsigned nth);
// Non-throwing allocations since the last ForgetNothrowAllocations (or the start).
unsigned NothrowAllocations();
void ForgetNothrowAllocations();

// Fails allocations for its lifetime and forgets them afterwards, so a failing check cannot
// leave later code without memory.
class FailingAllocations {
public:
    explicit FailingAllocations(unsigned nth) { FailNothrowAllocationsFrom(nth); }
    ~FailingAllocations() { FailNothrowAllocationsFrom(0); }
    FailingAllocations(const FailingAllocations&) = delete;
    FailingAllocations& operator=(const FailingAllocations&) = delete;
};

}  // namespace effect_testing
