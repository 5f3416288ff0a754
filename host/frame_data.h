// Keeps the player's writes into the data buffers apart from the render thread's reads.
//
// The exports copy into, free and replace the buffers while the render thread may be drawing,
// so every such step, and the render thread's read, happens under one short lock. The render
// thread never reads the player's buffers outside it: it takes a private, zero-padded copy of the
// frame and hands that to the effect, so neither side ever waits for the other's drawing, and an
// effect that reads a fixed number of bytes never reads past a smaller buffer.
//
// What the two buffers hold is the player's to fill (effects/frame_blocks.h names them): the
// first is the spectrum of the moment, one unsigned byte per frequency band, 0 for silence,
// which every effect reads; the second is the waveform of the same moment, the latest samples
// as unsigned bytes with 128 for silence, which is carried to the effects but read by none.
#pragma once

#include <atomic>
#include <cstddef>
#include <vector>

#include "effects/frame_blocks.h"
#include "host/scoped_lock.h"
#include "platform/win32.h"

// A lock held only for the length of a copy or a pointer swap. It spins with Sleep(0), which both
// builds offer, because the C++ runtime of the Windows build has no mutex of its own.
class DataBufferLock {
public:
    void Lock();
    void Unlock();

private:
    std::atomic_flag locked_ = ATOMIC_FLAG_INIT;
};

using ScopedDataBufferLock = ScopedLock<DataBufferLock>;

extern DataBufferLock DataBuffers;

// Effects that are not told the buffer size read this many bytes of the first buffer.
inline constexpr std::size_t MinimumFrameBytes = 264;

// The render thread's copy of one frame.
class FrameSnapshot {
public:
    // The running effect reads as many bytes of the first buffer as it was started with, also
    // after a failed SetEffect has left a smaller buffer behind: the copy is made at least that
    // long. Set when an effect starts, cleared (0) when none runs.
    void SetRunningSize(DWORD firstSize) { runningSize1_ = firstSize; }

    // Copies both module buffers (absent ones read as zeros) under the lock. The first copy
    // holds at least max(buffer, running size, MinimumFrameBytes) bytes, the second at least
    // max(buffer, MinimumFrameBytes); the bytes past a buffer's end are zeros.
    void Capture();
    const BYTE* First() const { return first_.data(); }
    const BYTE* Second() const { return second_.data(); }
    // The copy as the effects take it: the first buffer is the spectrum, the second the waveform.
    FrameBlocks Blocks() const { return {First(), Second()}; }
    std::size_t FirstSize() const { return first_.size(); }
    std::size_t SecondSize() const { return second_.size(); }

private:
    std::vector<BYTE> first_;
    std::vector<BYTE> second_;
    DWORD runningSize1_ = 0;
};
