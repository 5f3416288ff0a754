/*
 * Keeps a vertex buffer as ordinary bytes in system memory. Create checks the arguments and builds
 * the object, Lock hands out a pointer straight into those bytes, and Unlock ends the lock and
 * reports the bytes it covered. Lock stores its range and flags in members that Unlock reads back,
 * so only one lock can be open at a time.
 */
#include "platform/d3d8/vertex_buffer.h"

#include <algorithm>
#include <new>

#include "platform/d3d8/device_call.h"
#include "platform/d3d8/fault_points.h"
#include "platform/d3d8/surface_layout.h"
#include "platform/d3d8/vertex_format.h"

namespace zq::d3d8 {
namespace {

constexpr DWORD BufferUsages = D3DUSAGE_WRITEONLY | D3DUSAGE_SOFTWAREPROCESSING | D3DUSAGE_DONOTCLIP | D3DUSAGE_POINTS |
                               D3DUSAGE_RTPATCHES | D3DUSAGE_NPATCHES | D3DUSAGE_DYNAMIC;
constexpr DWORD BufferLockFlags = D3DLOCK_READONLY | D3DLOCK_NOSYSLOCK | D3DLOCK_NOOVERWRITE | D3DLOCK_DISCARD |
                                  D3DLOCK_NO_DIRTY_UPDATE;

// What a discarded buffer holds until it is written: code that reads it back sees nonsense,
// as it would on a device that hands out fresh memory.
constexpr BYTE DiscardedByte = 0xCD;

}  // namespace

VertexBuffer::VertexBuffer(Device& device, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool)
    : Resource(device, pool, D3DRTYPE_VERTEXBUFFER), usage_(usage), fvf_(fvf), memory_(length, BYTE{0}) {}

HRESULT VertexBuffer::Create(Device& device, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, VertexBuffer** buffer) {
    if (length == 0 || (usage & ~BufferUsages) != 0) {
        return D3DERR_INVALIDCALL;
    }
    if (pool != D3DPOOL_DEFAULT && pool != D3DPOOL_MANAGED && pool != D3DPOOL_SYSTEMMEM) {
        return D3DERR_INVALIDCALL;
    }
    if ((usage & D3DUSAGE_DYNAMIC) != 0 && pool == D3DPOOL_MANAGED) {
        return D3DERR_INVALIDCALL;
    }
    // A zero code means no declared layout, so no size check applies. Otherwise one whole vertex
    // must fit: position plus diffuse takes 16 bytes, so a length of 15 is refused. The length
    // need not be a multiple of the vertex size.
    if (fvf != 0) {
        const UINT vertexSize = VertexSize(fvf);
        if (vertexSize == 0 || length < vertexSize) {
            return D3DERR_INVALIDCALL;
        }
    }
    if (length > MaxSurfaceBytes) {
        return pool == D3DPOOL_DEFAULT ? D3DERR_OUTOFVIDEOMEMORY : E_OUTOFMEMORY;
    }
    // Catches failure of both the object's and the byte vector's allocation, so no exception
    // reaches the caller; *buffer is written only on success.
    try {
        *buffer = new VertexBuffer(device, length, usage, fvf, pool);
    } catch (const std::bad_alloc&) {
        return pool == D3DPOOL_DEFAULT ? D3DERR_OUTOFVIDEOMEMORY : E_OUTOFMEMORY;
    }
    return D3D_OK;
}

HRESULT VertexBuffer::Lock(UINT offsetToLock, UINT sizeToLock, BYTE** data, DWORD flags) {
    // Cleared before any check, so a refused lock never leaves a stale pointer with the caller.
    if (data != nullptr) {
        *data = nullptr;
    }
    if (const HRESULT fault = InjectedFault(Operation::Lock); FAILED(fault)) {
        return fault;
    }
    if (data == nullptr || locked_ || (flags & ~BufferLockFlags) != 0) {
        return D3DERR_INVALIDCALL;
    }
    // Discarding and not overwriting exclude each other, and neither makes sense for a read-only
    // lock.
    const DWORD rewriteFlags = flags & (D3DLOCK_DISCARD | D3DLOCK_NOOVERWRITE);
    if (rewriteFlags == (D3DLOCK_DISCARD | D3DLOCK_NOOVERWRITE) ||
        (rewriteFlags != 0 && (flags & D3DLOCK_READONLY) != 0)) {
        return D3DERR_INVALIDCALL;
    }
    const UINT total = Length();
    // Must come before the subtractions below, which would wrap for an offset past the end.
    if (offsetToLock > total) {
        return D3DERR_INVALIDCALL;
    }
    // Size 0 means the rest of the buffer: with 100 bytes and offset 40 it gives 60, while an
    // explicit 61 is refused. Offset 100 leaves nothing to lock and is refused too.
    const UINT size = sizeToLock == 0 ? total - offsetToLock : sizeToLock;
    if (size > total - offsetToLock || size == 0) {
        return D3DERR_INVALIDCALL;
    }
    // Discarding is a promise of dynamic buffers; elsewhere the flag is ignored, as Direct3D does.
    if ((flags & D3DLOCK_DISCARD) != 0 && (usage_ & D3DUSAGE_DYNAMIC) != 0) {
        // Overwrites the whole buffer, not just the locked range.
        std::fill(memory_.begin(), memory_.end(), DiscardedByte);
    }
    locked_ = true;
    lockOffset_ = offsetToLock;
    lockSize_ = size;
    lockFlags_ = flags;
    *data = memory_.data() + offsetToLock;
    return D3D_OK;
}

HRESULT VertexBuffer::Unlock() {
    // Only an unlock that could have written is recorded, with the bytes the lock covered.
    const DeviceCall call(Operation::Unlock);
    // An injected fault returns with the lock still open, so Unlock can be called again.
    if (FAILED(call.Fault())) {
        return call.Fault();
    }
    if (!locked_) {
        return D3DERR_INVALIDCALL;
    }
    locked_ = false;
    if ((lockFlags_ & D3DLOCK_READONLY) != 0) {
        return D3D_OK;
    }
    return call.Finish(D3D_OK, {TracedId(), lockOffset_, lockSize_},
                       std::span<const BYTE>(memory_.data() + lockOffset_, lockSize_));
}

HRESULT VertexBuffer::GetDesc(D3DVERTEXBUFFER_DESC* desc) {
    if (const HRESULT fault = InjectedFault(Operation::GetDesc); FAILED(fault)) {
        return fault;
    }
    if (desc == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    desc->Format = D3DFMT_VERTEXDATA;
    desc->Type = D3DRTYPE_VERTEXBUFFER;
    desc->Usage = usage_;
    desc->Pool = Pool();
    desc->Size = Length();
    desc->FVF = fvf_;
    return D3D_OK;
}

}  // namespace zq::d3d8
