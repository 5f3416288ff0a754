#include "effects/vertex_buffer_lock.h"

HRESULT VertexBufferLock::Lock(IDirect3DVertexBuffer8* buffer, UINT offset, UINT size, BYTE** locked, DWORD flags) {
    // The lock below decides whether the buffer is free again: on a device whose failed Unlock
    // did unlock it, this retry is refused and the lock still succeeds.
    if (unlockOwed_ && SUCCEEDED(buffer->Unlock())) {
        unlockOwed_ = false;
    }
    *locked = nullptr;
    const HRESULT result = buffer->Lock(offset, size, locked, flags);
    if (FAILED(result)) {
        *locked = nullptr;
        return result;
    }
    unlockOwed_ = false;
    if (*locked == nullptr) {
        Unlock(buffer);
        return E_FAIL;
    }
    return result;
}

HRESULT VertexBufferLock::Unlock(IDirect3DVertexBuffer8* buffer) {
    const HRESULT result = buffer->Unlock();
    unlockOwed_ = FAILED(result);
    return result;
}
