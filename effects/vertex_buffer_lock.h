// Locks an effect's vertex buffer to write one frame's vertices. A failed Unlock may leave the
// buffer locked, and a locked buffer can neither be drawn from nor locked again: the frame that
// saw the failure draws nothing more from it, and the next Lock first unlocks it, so one failure
// costs one frame and not every frame until the effect is restarted.
#pragma once

#include "platform/d3d8.h"

class VertexBufferLock {
public:
    // The lock's result, E_FAIL when it gave no memory (nothing stays locked then); *locked is
    // null unless it succeeded.
    HRESULT Lock(IDirect3DVertexBuffer8* buffer, UINT offset, UINT size, BYTE** locked, DWORD flags);
    // The unlock's result. After a failure the buffer may still be locked: nothing may be drawn
    // from it this frame.
    HRESULT Unlock(IDirect3DVertexBuffer8* buffer);
    // The buffer was released; a new one starts unlocked.
    void Forget() { unlockOwed_ = false; }

private:
    bool unlockOwed_ = false;
};
