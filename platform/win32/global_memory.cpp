// Fixed global memory blocks. Every block is recorded, so freeing a block twice or freeing
// something that is no block fails as on the platform instead of corrupting the heap.
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <unordered_set>

#include "platform/win32/last_error.h"

namespace {

struct GlobalBlocks {
    std::mutex mutex;
    std::unordered_set<void*> live;
};

GlobalBlocks& Blocks() {
    static auto* blocks = new GlobalBlocks;
    return *blocks;
}

}  // namespace

extern "C" {

HGLOBAL WINAPI GlobalAlloc(UINT flags, SIZE_T bytes) {
    // Movable blocks would need GlobalLock, which nothing here uses.
    if ((flags & ~(GMEM_FIXED | GMEM_ZEROINIT)) != 0) {
        return zq::win32::Fail(ERROR_INVALID_PARAMETER, HGLOBAL{nullptr});
    }
    // No object may be larger than the pointer difference can span.
    if (bytes > static_cast<SIZE_T>(PTRDIFF_MAX)) {
        return zq::win32::Fail(ERROR_NOT_ENOUGH_MEMORY, HGLOBAL{nullptr});
    }
    // A zero-byte block is still a distinct block.
    const SIZE_T size = bytes == 0 ? 1 : bytes;
    void* block = (flags & GMEM_ZEROINIT) != 0 ? std::calloc(size, 1) : std::malloc(size);
    if (block == nullptr) {
        return zq::win32::Fail(ERROR_NOT_ENOUGH_MEMORY, HGLOBAL{nullptr});
    }
    GlobalBlocks& blocks = Blocks();
    const std::lock_guard lock(blocks.mutex);
    blocks.live.insert(block);
    return block;
}

HGLOBAL WINAPI GlobalFree(HGLOBAL memory) {
    if (memory == nullptr) {
        return nullptr;
    }
    GlobalBlocks& blocks = Blocks();
    {
        const std::lock_guard lock(blocks.mutex);
        if (blocks.live.erase(memory) == 0) {
            return zq::win32::Fail(ERROR_INVALID_HANDLE, memory);
        }
    }
    std::free(memory);
    return nullptr;
}

}  // extern "C"
