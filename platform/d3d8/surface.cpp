/*
 * Keeps one surface's pixels in a zero-filled byte vector and lends them out through one lock at a
 * time. Lock checks its arguments, returns a pointer into that memory and remembers the region and
 * flags; Unlock reads these back to decide whether to record the written bytes and tell the
 * listener. LockRect and UnlockRect put an injected fault in front of the same pair. A surface
 * with a container passes its references on to it, while one without counts its own and keeps the
 * device referenced until it is deleted.
 */
#include "platform/d3d8/surface.h"

#include "platform/d3d8/device.h"
#include "platform/d3d8/fault_points.h"

namespace zq::d3d8 {
namespace {

// Lock refuses a call that sets a bit outside this set; D3DLOCK_DISCARD has further conditions
// there.
constexpr DWORD SurfaceLockFlags = D3DLOCK_READONLY | D3DLOCK_NOSYSLOCK | D3DLOCK_NO_DIRTY_UPDATE | D3DLOCK_DISCARD;

// A rectangle's edges on the format's block grid: inner edges on block boundaries, outer edges
// on a boundary or at the surface's edge.
bool OnBlockGrid(LONG low, LONG high, UINT block, UINT extent) {
    // The casts need edges that are not negative, which CheckLockRect makes sure of first. With
    // blocks of 4 and an extent of 10, edges 4 to 8 and 8 to 10 pass, but 4 to 6 fails.
    const auto lo = static_cast<UINT>(low);
    const auto hi = static_cast<UINT>(high);
    return lo % block == 0 && (hi % block == 0 || hi == extent);
}

}  // namespace

// A contained surface starts with no references of its own, since its container owns it; a
// standalone one starts with its creator's. ResourceCreated is paired with ResourceReleased in
// Release, both given the same pool.
Surface::Surface(Device& device, IUnknown* container, const Description& description, const SurfaceLayout& layout,
                 SurfaceListener* listener)
    : device_(&device), container_(container), description_(description), layout_(layout), listener_(listener),
      memory_(layout.sizeBytes, BYTE{0}), ownRefs_(container == nullptr ? 1 : 0) {
    if (container_ == nullptr) {
        device_->AddRef();
        device_->ResourceCreated(description_.pool);
    }
}

Surface::~Surface() = default;

HRESULT Surface::QueryInterface(REFIID, void** object) {
    if (object != nullptr) {
        *object = nullptr;
    }
    return E_NOINTERFACE;
}

ULONG Surface::AddRef() {
    // The surface's own count is kept even when a container holds the real one, so that
    // OutstandingReferences can tell how many references went to this surface. The caller gets the
    // container's count in that case.
    const ULONG own = ownRefs_.fetch_add(1, std::memory_order_relaxed) + 1;
    return container_ != nullptr ? container_->AddRef() : own;
}

ULONG Surface::Release() {
    // The own count drops first, because no member may be touched once the container's Release has
    // run. The acquire-release order lets the thread that reaches zero see the other threads'
    // writes before it deletes.
    const ULONG own = ownRefs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (container_ != nullptr) {
        return container_->Release();  // the container may end this surface with itself
    }
    if (own == 0) {
        if (Recording()) {
            Record(Operation::Release, D3D_OK, {TracedId()});
        }
        // The pointer is copied out because the member is gone after the delete. The device's
        // reference is dropped last, so the device outlives both the notice and the destructor.
        Device* device = device_;
        device->ResourceReleased(description_.pool);
        delete this;
        device->Release();
    }
    return own;
}

HRESULT Surface::GetDevice(IDirect3DDevice8** device) {
    if (device == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    // The reference added here belongs to the caller.
    device_->AddRef();
    *device = device_;
    return D3D_OK;
}

HRESULT Surface::GetContainer(REFIID, void** container) {
    // Interfaces are not identified by IID on this platform, so no container can be asked for.
    if (container != nullptr) {
        *container = nullptr;
    }
    return E_NOINTERFACE;
}

void Surface::Describe(D3DSURFACE_DESC& desc) const {
    desc.Format = description_.format;
    desc.Type = D3DRTYPE_SURFACE;
    desc.Usage = description_.usage;
    desc.Pool = description_.pool;
    // The size is pitch times block rows, so it includes the padding at the end of each row.
    desc.Size = layout_.sizeBytes;
    desc.MultiSampleType = D3DMULTISAMPLE_NONE;
    desc.Width = layout_.width;
    desc.Height = layout_.height;
}

HRESULT Surface::GetDesc(D3DSURFACE_DESC* desc) {
    // The fault comes before the argument check, so it is returned even for a null desc.
    if (const HRESULT fault = InjectedFault(Operation::GetDesc); FAILED(fault)) {
        return fault;
    }
    if (desc == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    Describe(*desc);
    return D3D_OK;
}

HRESULT Surface::LockRect(D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) {
    if (const HRESULT fault = InjectedFault(Operation::LockRect); FAILED(fault)) {
        return fault;
    }
    return Lock(lockedRect, rect, flags);
}

HRESULT Surface::UnlockRect() {
    if (const HRESULT fault = InjectedFault(Operation::UnlockRect); FAILED(fault)) {
        return fault;
    }
    return Unlock();
}

HRESULT Surface::CheckLockRect(const RECT& rect) const {
    // Negative and empty rectangles are refused before the casts are evaluated: left >= 0 and left
    // < right make right positive, so its cast to UINT keeps its value.
    if (rect.left < 0 || rect.top < 0 || rect.left >= rect.right || rect.top >= rect.bottom ||
        static_cast<UINT>(rect.right) > layout_.width || static_cast<UINT>(rect.bottom) > layout_.height) {
        return D3DERR_INVALIDCALL;
    }
    const FormatLayout& format = layout_.format;
    if (!OnBlockGrid(rect.left, rect.right, format.blockWidth, layout_.width) ||
        !OnBlockGrid(rect.top, rect.bottom, format.blockHeight, layout_.height)) {
        return D3DERR_INVALIDCALL;
    }
    return D3D_OK;
}

HRESULT Surface::Lock(D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) {
    // A refused lock changes neither the surface nor lockedRect, since both are written only after
    // the last check. A second lock is refused until the first is unlocked, even for a separate
    // region.
    if (lockedRect == nullptr || !description_.lockable || locked_ || (flags & ~SurfaceLockFlags) != 0) {
        return D3DERR_INVALIDCALL;
    }
    // Only dynamic textures may be discarded, and a discarded lock cannot be read-only.
    if ((flags & D3DLOCK_DISCARD) != 0 &&
        ((description_.usage & D3DUSAGE_DYNAMIC) == 0 || (flags & D3DLOCK_READONLY) != 0)) {
        return D3DERR_INVALIDCALL;
    }
    RECT region{0, 0, static_cast<LONG>(layout_.width), static_cast<LONG>(layout_.height)};
    if (rect != nullptr) {
        if (const HRESULT check = CheckLockRect(*rect); FAILED(check)) {
            return check;
        }
        region = *rect;
    }
    // This runs after the checks, so a refused lock never reaches the device's FinishDrawing.
    if (description_.kind == Kind::BackBuffer) {
        device_->FinishDrawing();
    }
    const FormatLayout& format = layout_.format;
    // Dividing first counts whole blocks. With 4x4 blocks of 8 bytes and a pitch of 128, a region
    // at left 8, top 4 starts at 1 * 128 + 2 * 8 = 144.
    const size_t offset = static_cast<size_t>(region.top) / format.blockHeight * layout_.pitch +
                          static_cast<size_t>(region.left) / format.blockWidth * format.bytesPerBlock;
    lockedRect->Pitch = static_cast<INT>(layout_.pitch);
    lockedRect->pBits = memory_.data() + offset;
    locked_ = true;
    lockedRect_ = region;
    lockFlags_ = flags;
    return D3D_OK;
}

HRESULT Surface::Unlock() {
    if (!locked_) {
        return D3DERR_INVALIDCALL;
    }
    locked_ = false;
    // A read-only lock ends here: nothing is recorded and the listener is not told.
    if ((lockFlags_ & D3DLOCK_READONLY) != 0) {
        return D3D_OK;
    }
    if (description_.recordWrites && Recording()) {
        RecordWrite();
    }
    // The listener learns only the level, not the region that was locked.
    if (listener_ != nullptr) {
        listener_->SurfaceWritten(description_.level);
    }
    return D3D_OK;
}

void Surface::RecordWrite() const {
    // The rows are packed without the pitch's padding. For columns 2 to 6 and rows 0 to 3 of a
    // format with 1x1 blocks of 4 bytes, each row gives bytes 8 to 24, so 48 bytes are recorded.
    const BlockSpan span = BlocksOfRect(layout_.format, lockedRect_);
    RecordedCall call = CallRecord(Operation::UnlockRect, D3D_OK);
    call.arguments = {container_ != nullptr ? ObjectId(container_) : TracedId(),
                      description_.level,
                      static_cast<DWORD>(lockedRect_.left),
                      static_cast<DWORD>(lockedRect_.top),
                      static_cast<DWORD>(lockedRect_.right),
                      static_cast<DWORD>(lockedRect_.bottom)};
    call.data.reserve(static_cast<size_t>(span.PackedBytes()));
    for (UINT row = span.firstRow; row < span.endRow; ++row) {
        const BYTE* begin = memory_.data() + static_cast<size_t>(row) * layout_.pitch;
        call.data.insert(call.data.end(), begin + span.firstByte, begin + span.endByte);
    }
    Record(std::move(call));
}

}  // namespace zq::d3d8
