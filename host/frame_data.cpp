/*
 * Spins on an atomic flag to guard the data buffers and, while holding it, copies both into
 * vectors that grow but never shrink, so smaller frames reuse their storage.
 */
#include "host/frame_data.h"

#include <algorithm>
#include <cstring>

#include "host/shared_state.h"

DataBufferLock DataBuffers;

void DataBufferLock::Lock() {
    while (locked_.test_and_set(std::memory_order_acquire)) {
        Sleep(0);
    }
}

void DataBufferLock::Unlock() { locked_.clear(std::memory_order_release); }

namespace {

void CopyPadded(std::vector<BYTE>& copy, const BYTE* buffer, DWORD size, DWORD readSize) {
    const std::size_t present = buffer != nullptr ? size : 0;
    const std::size_t wanted = std::max({present, std::size_t{readSize}, MinimumFrameBytes});
    if (copy.size() < wanted) {
        copy.resize(wanted);
    }
    if (present > 0) {
        std::memcpy(copy.data(), buffer, present);
    }
    // Clears to the vector's end, not just to wanted: after a 1024-byte frame, a 300-byte one must
    // zero bytes 300 to 1023.
    std::fill(copy.begin() + static_cast<std::ptrdiff_t>(present), copy.end(), BYTE{0});
}

}  // namespace

void FrameSnapshot::Capture() {
    ScopedDataBufferLock hold(DataBuffers);
    CopyPadded(first_, Module.dataBuffer1, Module.allocatedSize1, runningSize1_);
    CopyPadded(second_, Module.dataBuffer2, Module.allocatedSize2, 0);
}
