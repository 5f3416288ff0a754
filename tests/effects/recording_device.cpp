/*
 * Implements Direct3D 8 test doubles that log the calls made on them instead of drawing. Device
 * methods build their entries through Record or RecordCall, and vertex buffers report to the
 * device that created them, so one list holds both kinds of call in the order they happened. The
 * same funnel looks the method name up in a table of forced results, which is how a test makes a
 * chosen call fail. Buffers keep a raw pointer to the device, so the device must outlive them. The
 * separate Direct3D object logs nothing and refuses whatever it is asked for.
 */
#include "tests/effects/recording_device.h"

#include <bit>
#include <utility>

namespace {

// Reduces a pointer argument to 1 or 0 so it fits in the DWORD argument list. A test can see that
// a pointer was passed, but not what it pointed to.
DWORD IsSet(const void* pointer) { return pointer != nullptr ? 1u : 0u; }

}  // namespace

// ---- vertex buffer ---------------------------------------------------------------------------

RecordingVertexBuffer::RecordingVertexBuffer(RecordingDevice* owner, UINT length) : device_(owner), storage_(length) {}

HRESULT RecordingVertexBuffer::QueryInterface(REFIID, void** object) {
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG RecordingVertexBuffer::AddRef() { return ++references_; }

ULONG RecordingVertexBuffer::Release() {
    // The new count is kept in a local because the member is gone once the object deletes itself.
    const ULONG left = --references_;
    // Logged before the deletion, while device_ can still be read. The returned HRESULT is
    // dropped, so a forced result for this name changes nothing. After the last release the logged
    // object pointer serves only as an identity and must not be dereferenced.
    device_->RecordCall({"VertexBuffer::Release", {left}, this, {}, {}});
    if (left == 0) {
        device_->VertexBufferDestroyed();
        delete this;
    }
    return left;
}

// Adds no reference to the device, which fits a device whose AddRef and Release keep no count. The
// pointer is handed out even when a failure is forced.
HRESULT RecordingVertexBuffer::GetDevice(IDirect3DDevice8** owner) {
    *owner = device_;
    return device_->RecordCall({"VertexBuffer::GetDevice", {}, this, {}, {}});
}

DWORD RecordingVertexBuffer::SetPriority(DWORD) { return 0; }

DWORD RecordingVertexBuffer::GetPriority() { return 0; }

void RecordingVertexBuffer::PreLoad() {}

D3DRESOURCETYPE RecordingVertexBuffer::GetType() { return D3DRTYPE_VERTEXBUFFER; }

HRESULT RecordingVertexBuffer::Lock(UINT offsetToLock, UINT sizeToLock, BYTE** data, DWORD flags) {
    *data = nullptr;
    // The attempt is logged before any check, so refused locks also appear in the list with their
    // offset, size and flags.
    const HRESULT result = device_->RecordCall({"VertexBuffer::Lock", {offsetToLock, sizeToLock, flags}, this, {}, {}});
    // With LocksWithoutMemory on, the caller gets a success code together with a null pointer,
    // which exercises code that trusts the HRESULT alone.
    if (FAILED(result) || device_->LocksWithoutMemory()) {
        return result;
    }
    // Subtracting after the offset check avoids wraparound. In a 64-byte buffer, offset 8 with
    // size 4294967292 would add up to 4 in 32 bits and pass, but compared with the remaining 56 it
    // is rejected. Offset 16 with size 48 just fits. A size of 0 passes and yields the pointer at
    // the offset.
    if (offsetToLock > storage_.size() || sizeToLock > storage_.size() - offsetToLock) {
        return D3DERR_INVALIDCALL;
    }
    *data = storage_.data() + offsetToLock;
    return result;
}

HRESULT RecordingVertexBuffer::Unlock() {
    // Passes the buffer contents along with the call, so a test can inspect what was written
    // between Lock and Unlock.
    return device_->RecordCall({"VertexBuffer::Unlock", {}, this, {}, storage_});
}

HRESULT RecordingVertexBuffer::GetDesc(D3DVERTEXBUFFER_DESC* desc) {
    *desc = {};
    // Only the size is filled in; the other description fields stay zero.
    desc->Size = static_cast<UINT>(storage_.size());
    return device_->RecordCall({"VertexBuffer::GetDesc", {}, this, {}, {}});
}

// ---- device ----------------------------------------------------------------------------------

void RecordingDevice::FailCall(const std::string& method, HRESULT result) { failures_[method] = result; }

// A forced result stays in force for every later call of that name until it is erased here.
// Erasing a name that was never set does nothing.
void RecordingDevice::StopFailing(const std::string& method) { failures_.erase(method); }

std::vector<std::string> RecordingDevice::Methods() const {
    std::vector<std::string> methods;
    for (const RecordedCall& call : calls_) {
        methods.push_back(call.method);
    }
    return methods;
}

// Returns matches in call order, and an empty list if the method was not called. Names must match
// exactly, including the "VertexBuffer::" prefix that buffer calls carry.
std::vector<RecordedCall> RecordingDevice::CallsOf(const std::string& method) const {
    std::vector<RecordedCall> found;
    for (const RecordedCall& call : calls_) {
        if (call.method == method) {
            found.push_back(call);
        }
    }
    return found;
}

HRESULT RecordingDevice::RecordCall(RecordedCall call) {
    // The lookup has to come before the move below, which may leave call.method empty.
    const auto failure = failures_.find(call.method);
    calls_.push_back(std::move(call));
    return failure == failures_.end() ? S_OK : failure->second;
}

HRESULT RecordingDevice::Record(const char* method, std::vector<DWORD> args, const void* object) {
    return RecordCall({method, std::move(args), object, {}, {}});
}

HRESULT RecordingDevice::QueryInterface(REFIID, void** object) {
    *object = nullptr;
    return E_NOINTERFACE;
}

// The test owns the device; counting is not needed.
ULONG RecordingDevice::AddRef() { return 1; }

ULONG RecordingDevice::Release() { return 1; }

HRESULT RecordingDevice::TestCooperativeLevel() { return Record("TestCooperativeLevel", {}); }

UINT RecordingDevice::GetAvailableTextureMem() {
    Record("GetAvailableTextureMem", {});
    return 0;
}

HRESULT RecordingDevice::GetDirect3D(IDirect3D8** direct3d) {
    *direct3d = nullptr;
    // The result of Record is ignored here and in the other methods that end in E_NOTIMPL, so the
    // call is logged but a forced result cannot replace that code.
    Record("GetDirect3D", {});
    return E_NOTIMPL;
}

HRESULT RecordingDevice::GetDeviceCaps(D3DCAPS8* caps) {
    *caps = {};
    return Record("GetDeviceCaps", {});
}

HRESULT RecordingDevice::GetDisplayMode(D3DDISPLAYMODE* mode) {
    *mode = {};
    return Record("GetDisplayMode", {});
}

HRESULT RecordingDevice::GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* parameters) {
    *parameters = {};
    return Record("GetCreationParameters", {});
}

HRESULT RecordingDevice::Reset(D3DPRESENT_PARAMETERS* presentationParameters) {
    // Logs only whether parameters were given. Live vertex buffers are neither checked nor
    // released.
    return Record("Reset", {IsSet(presentationParameters)});
}

HRESULT RecordingDevice::Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                                 const RGNDATA* dirtyRegion) {
    return Record("Present", {IsSet(sourceRect), IsSet(destRect), IsSet(destWindowOverride), IsSet(dirtyRegion)});
}

HRESULT RecordingDevice::GetBackBuffer(UINT backBuffer, D3DBACKBUFFER_TYPE type,
                                       IDirect3DSurface8** backBufferSurface) {
    *backBufferSurface = nullptr;
    Record("GetBackBuffer", {backBuffer, static_cast<DWORD>(type)});
    return E_NOTIMPL;
}

HRESULT RecordingDevice::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                                       D3DPOOL pool, IDirect3DTexture8** texture) {
    *texture = nullptr;
    Record("CreateTexture", {width, height, levels, usage, static_cast<DWORD>(format), static_cast<DWORD>(pool)});
    return E_NOTIMPL;
}

HRESULT RecordingDevice::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                            IDirect3DVertexBuffer8** vertexBuffer) {
    *vertexBuffer = nullptr;
    RecordingVertexBuffer* created = nullptr;
    const auto failure = failures_.find("CreateVertexBuffer");
    // Any entry in the table suppresses creation, even one holding a success code; the caller then
    // receives that code and a null buffer.
    if (failure == failures_.end()) {
        created = new RecordingVertexBuffer(this, length);
        // Counts buffers not yet destroyed; the final Release of each one reports back through
        // VertexBufferDestroyed.
        ++liveVertexBuffers_;
    }
    // Creation comes first so that the log entry can carry the new buffer's address, letting a
    // test match later calls to it.
    const HRESULT result = Record("CreateVertexBuffer", {length, usage, fvf, static_cast<DWORD>(pool)}, created);
    *vertexBuffer = created;
    return result;
}

HRESULT RecordingDevice::CreateImageSurface(UINT width, UINT height, D3DFORMAT format, IDirect3DSurface8** surface) {
    *surface = nullptr;
    Record("CreateImageSurface", {width, height, static_cast<DWORD>(format)});
    return E_NOTIMPL;
}

HRESULT RecordingDevice::UpdateTexture(IDirect3DBaseTexture8* sourceTexture,
                                       IDirect3DBaseTexture8* destinationTexture) {
    return Record("UpdateTexture", {IsSet(sourceTexture), IsSet(destinationTexture)});
}

HRESULT RecordingDevice::BeginScene() { return Record("BeginScene", {}); }

HRESULT RecordingDevice::EndScene() { return Record("EndScene", {}); }

HRESULT RecordingDevice::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) {
    // Depth is stored as its raw float bits, because a numeric conversion would turn 0.5 into 0. A
    // z of 1.0 is logged as 0x3F800000, so expected values need the same bit cast.
    return Record("Clear", {count, IsSet(rects), flags, color, std::bit_cast<DWORD>(z), stencil});
}

HRESULT RecordingDevice::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
    // Built by hand because Record has no parameter for a matrix. A null matrix leaves that member
    // as the empty braces set it.
    RecordedCall call{"SetTransform", {static_cast<DWORD>(state)}, nullptr, {}, {}};
    if (matrix != nullptr) {
        call.matrix = *matrix;
    }
    return RecordCall(std::move(call));
}

HRESULT RecordingDevice::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) {
    *matrix = {};
    return Record("GetTransform", {static_cast<DWORD>(state)});
}

HRESULT RecordingDevice::SetViewport(const D3DVIEWPORT8* viewport) { return Record("SetViewport", {IsSet(viewport)}); }

HRESULT RecordingDevice::GetViewport(D3DVIEWPORT8* viewport) {
    *viewport = {};
    return Record("GetViewport", {});
}

HRESULT RecordingDevice::SetMaterial(const D3DMATERIAL8* material) { return Record("SetMaterial", {IsSet(material)}); }

HRESULT RecordingDevice::GetMaterial(D3DMATERIAL8* material) {
    *material = {};
    return Record("GetMaterial", {});
}

HRESULT RecordingDevice::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
    return Record("SetRenderState", {static_cast<DWORD>(state), value});
}

// Set calls are logged but not remembered as state, so this yields 0 whatever was set before. Code
// that saves and later restores state through the getters will therefore write back zeros or null.
HRESULT RecordingDevice::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
    *value = 0;
    return Record("GetRenderState", {static_cast<DWORD>(state)});
}

HRESULT RecordingDevice::GetTexture(DWORD stage, IDirect3DBaseTexture8** texture) {
    *texture = nullptr;
    return Record("GetTexture", {stage});
}

HRESULT RecordingDevice::SetTexture(DWORD stage, IDirect3DBaseTexture8* texture) {
    // The texture travels as the call's object, not as an argument, so tests can compare its exact
    // address. No reference is taken on it.
    return Record("SetTexture", {stage}, texture);
}

HRESULT RecordingDevice::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) {
    *value = 0;
    return Record("GetTextureStageState", {stage, static_cast<DWORD>(type)});
}

HRESULT RecordingDevice::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
    return Record("SetTextureStageState", {stage, static_cast<DWORD>(type), value});
}

HRESULT RecordingDevice::DrawPrimitive(D3DPRIMITIVETYPE primitiveType, UINT startVertex, UINT primitiveCount) {
    return Record("DrawPrimitive", {static_cast<DWORD>(primitiveType), startVertex, primitiveCount});
}

HRESULT RecordingDevice::DrawPrimitiveUP(D3DPRIMITIVETYPE primitiveType, UINT primitiveCount,
                                         const void* vertexStreamZeroData, UINT vertexStreamZeroStride) {
    // Only the address of the vertices is logged, not their contents, so it may be stale by the
    // time a test reads the entry.
    return Record("DrawPrimitiveUP", {static_cast<DWORD>(primitiveType), primitiveCount, vertexStreamZeroStride},
                  vertexStreamZeroData);
}

HRESULT RecordingDevice::SetVertexShader(DWORD handle) { return Record("SetVertexShader", {handle}); }

HRESULT RecordingDevice::GetVertexShader(DWORD* handle) {
    *handle = 0;
    return Record("GetVertexShader", {});
}

HRESULT RecordingDevice::SetStreamSource(UINT streamNumber, IDirect3DVertexBuffer8* streamData, UINT stride) {
    // As with textures, the buffer is logged as the object and its reference count is left alone.
    return Record("SetStreamSource", {streamNumber, stride}, streamData);
}

HRESULT RecordingDevice::GetStreamSource(UINT streamNumber, IDirect3DVertexBuffer8** streamData, UINT* stride) {
    *streamData = nullptr;
    *stride = 0;
    return Record("GetStreamSource", {streamNumber});
}

// ---- Direct3D object -------------------------------------------------------------------------

HRESULT InertDirect3D::QueryInterface(REFIID, void** object) {
    *object = nullptr;
    return E_NOINTERFACE;
}

// Zero modes means a caller that loops over the count never reaches EnumAdapterModes, which would
// refuse anyway.
UINT InertDirect3D::GetAdapterModeCount(UINT) { return 0; }

HRESULT InertDirect3D::EnumAdapterModes(UINT, UINT, D3DDISPLAYMODE*) { return D3DERR_INVALIDCALL; }

HRESULT InertDirect3D::GetAdapterDisplayMode(UINT, D3DDISPLAYMODE*) { return D3DERR_INVALIDCALL; }

HRESULT InertDirect3D::CheckDeviceType(UINT, D3DDEVTYPE, D3DFORMAT, D3DFORMAT, BOOL) { return D3DERR_NOTAVAILABLE; }

HRESULT InertDirect3D::CheckDeviceFormat(UINT, D3DDEVTYPE, D3DFORMAT, DWORD, D3DRESOURCETYPE, D3DFORMAT) {
    return D3DERR_NOTAVAILABLE;
}

HRESULT InertDirect3D::GetDeviceCaps(UINT, D3DDEVTYPE, D3DCAPS8*) { return D3DERR_INVALIDCALL; }

HRESULT InertDirect3D::CreateDevice(UINT, D3DDEVTYPE, HWND, DWORD, D3DPRESENT_PARAMETERS*,
                                    IDirect3DDevice8** returnedDevice) {
    *returnedDevice = nullptr;
    return D3DERR_NOTAVAILABLE;
}
