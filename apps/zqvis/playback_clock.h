// Which sample the listener hears now. The sound card asks for a buffer of `bufferFrames` while
// it starts playing the one before, so at the moment of a request for the samples up to
// `handedOut`, the samples being heard begin two buffers back, and the moment advances in real
// time from there until the next request.
#pragma once

#include <cstddef>

std::ptrdiff_t HeardFrame(std::ptrdiff_t handedOut, int bufferFrames, double secondsSinceRequest, int sampleRate);
