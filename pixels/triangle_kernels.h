// Which inner loops the triangle filter uses. The wide (AVX) kernels are taken when the
// processor has them; turning them off selects the portable SSE2 ones, with the same results,
// so that tests can hold the two against each other.
#pragma once

void UseWideTriangleKernels(bool wanted);
