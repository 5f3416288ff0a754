// How the triangle filter works, for tests that hold its ways against each other (the results
// are the same). The wide (AVX) kernels are taken when the processor has them; turning them off
// selects the portable ones.
#pragma once

#include <cstddef>

void UseWideTriangleKernels(bool wanted);

// The most accumulator memory a strip of destination rows takes (64 MiB unless set); a strip
// holds at least four rows whatever the limit.
void LimitTriangleStrips(std::size_t accumulatorBytes);
