// A Direct3D 8 device for tests that draws nothing: it records every call with its arguments,
// in order, and makes the calls a test chooses fail.
#pragma once

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/d3d8.h"

// One entry of the device's log. Only the fields that a call has something for are filled, and the
// rest keep their empty defaults, so read `matrix` or `bytes` only on the calls named beside them.
struct RecordedCall {
    std::string method;            // "SetRenderState", "VertexBuffer::Lock", ...
    // Floats are kept as bits so that they compare exactly, such as std::bit_cast<DWORD>(1.0f) for
    // Clear's depth. Pointers shrink to 0 or 1 because addresses differ from run to run.
    std::vector<DWORD> args;       // integers as passed, floats as their bits, pointers as 0/1
    // Good for comparing identity only: it owns nothing and may name a buffer that has since been
    // destroyed.
    const void* object = nullptr;  // the object argument or result (vertex buffer, stream source)
    D3DMATRIX matrix{};            // SetTransform's matrix
    // A copy rather than a view, so later locks, writes or the buffer's release do not change what
    // an earlier frame is seen to have uploaded.
    std::vector<BYTE> bytes;       // VertexBuffer::Unlock: the buffer's contents at that moment
};

class RecordingDevice;

// The interfaces are destroyed through Release, never through a base pointer.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#endif

// A vertex buffer backed by ordinary memory, which reports to the device that made it. It holds a
// plain pointer to that device, so the device has to outlive its buffers.
class RecordingVertexBuffer final : public IDirect3DVertexBuffer8 {
public:
    RecordingVertexBuffer(RecordingDevice* owner, UINT length);

    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetDevice(IDirect3DDevice8** device) override;
    DWORD SetPriority(DWORD priority) override;
    DWORD GetPriority() override;
    void PreLoad() override;
    D3DRESOURCETYPE GetType() override;
    HRESULT Lock(UINT offsetToLock, UINT sizeToLock, BYTE** data, DWORD flags) override;
    HRESULT Unlock() override;
    HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) override;

private:
    // Private, so code outside the class can neither delete a buffer nor put one on the stack;
    // giving up the last reference through Release is the way to end it.
    ~RecordingVertexBuffer() = default;

    RecordingDevice* device_;
    // Starts at one because, as usual with COM objects, the creator already holds the first
    // reference.
    ULONG references_ = 1;
    std::vector<BYTE> storage_;
};

// The log, the chosen failures and the count of live buffers are separate pieces of state. A test
// arms failures by name, runs the code under test, then reads the log through Methods and CallsOf.
class RecordingDevice final : public IDirect3DDevice8 {
public:
    RecordingDevice() = default;
    // Not copyable, because its buffers point back at this very object: a copy would start with a
    // count of buffers that report to someone else.
    RecordingDevice(const RecordingDevice&) = delete;
    RecordingDevice& operator=(const RecordingDevice&) = delete;

    // From now on every call of `method` returns `result` (and creates nothing).
    void FailCall(const std::string& method, HRESULT result = E_FAIL);
    // Takes the name in the form the log uses, so a buffer's method needs its prefix, as in
    // "VertexBuffer::Lock".
    void StopFailing(const std::string& method);
    // While set, a vertex buffer's Lock succeeds but gives no memory (a null pointer).
    void LockWithoutMemory(bool on) { locksWithoutMemory_ = on; }
    // The switch sits on the device, so one setting can cover buffers that already exist as well
    // as later ones.
    bool LocksWithoutMemory() const { return locksWithoutMemory_; }
    // Empties the log alone. Armed failures, the null-lock switch and the live buffer count stay
    // as they were, so a test can clear the calls made during setup and keep its conditions.
    void ForgetCalls() { calls_.clear(); }

    std::vector<std::string> Methods() const;
    // Returns copies, which remain valid after ForgetCalls or further recording. The result is
    // empty if the method was not called, so check that before indexing.
    std::vector<RecordedCall> CallsOf(const std::string& method) const;
    // Zero after an effect's Release shows that it gave back every buffer it created.
    int LiveVertexBuffers() const { return liveVertexBuffers_; }

    // Used by RecordingVertexBuffer.
    HRESULT RecordCall(RecordedCall call);
    // Changes the count without touching the log, so the count holds across ForgetCalls.
    void VertexBufferDestroyed() { --liveVertexBuffers_; }

    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT TestCooperativeLevel() override;
    UINT GetAvailableTextureMem() override;
    HRESULT GetDirect3D(IDirect3D8** direct3d) override;
    HRESULT GetDeviceCaps(D3DCAPS8* caps) override;
    HRESULT GetDisplayMode(D3DDISPLAYMODE* mode) override;
    HRESULT GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* parameters) override;
    HRESULT Reset(D3DPRESENT_PARAMETERS* presentationParameters) override;
    HRESULT Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                    const RGNDATA* dirtyRegion) override;
    HRESULT GetBackBuffer(UINT backBuffer, D3DBACKBUFFER_TYPE type, IDirect3DSurface8** backBufferSurface) override;
    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture8** texture) override;
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                               IDirect3DVertexBuffer8** vertexBuffer) override;
    HRESULT CreateImageSurface(UINT width, UINT height, D3DFORMAT format, IDirect3DSurface8** surface) override;
    HRESULT UpdateTexture(IDirect3DBaseTexture8* sourceTexture, IDirect3DBaseTexture8* destinationTexture) override;
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) override;
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override;
    HRESULT SetViewport(const D3DVIEWPORT8* viewport) override;
    HRESULT GetViewport(D3DVIEWPORT8* viewport) override;
    HRESULT SetMaterial(const D3DMATERIAL8* material) override;
    HRESULT GetMaterial(D3DMATERIAL8* material) override;
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
    HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture8** texture) override;
    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture8* texture) override;
    HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) override;
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE primitiveType, UINT startVertex, UINT primitiveCount) override;
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE primitiveType, UINT primitiveCount, const void* vertexStreamZeroData,
                            UINT vertexStreamZeroStride) override;
    HRESULT SetVertexShader(DWORD handle) override;
    HRESULT GetVertexShader(DWORD* handle) override;
    HRESULT SetStreamSource(UINT streamNumber, IDirect3DVertexBuffer8* streamData, UINT stride) override;
    HRESULT GetStreamSource(UINT streamNumber, IDirect3DVertexBuffer8** streamData, UINT* stride) override;

private:
    // Takes no matrix or bytes; a call that has those to report needs a RecordedCall handed to
    // RecordCall.
    HRESULT Record(const char* method, std::vector<DWORD> args, const void* object = nullptr);

    std::vector<RecordedCall> calls_;
    // Keyed by method name with one result for each, so several methods can be failing at the same
    // time.
    std::map<std::string, HRESULT> failures_;
    int liveVertexBuffers_ = 0;
    bool locksWithoutMemory_ = false;
};

// A Direct3D object that the effects only keep: every call is refused.
class InertDirect3D final : public IDirect3D8 {
public:
    HRESULT QueryInterface(REFIID riid, void** object) override;
    // Nothing is counted: the object lives as long as the scope that declares it, and Release
    // never destroys it.
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    UINT GetAdapterCount() override { return 0; }
    UINT GetAdapterModeCount(UINT adapter) override;
    HRESULT EnumAdapterModes(UINT adapter, UINT mode, D3DDISPLAYMODE* displayMode) override;
    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* displayMode) override;
    HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT displayFormat, D3DFORMAT backBufferFormat,
                            BOOL windowed) override;
    HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat, DWORD usage,
                              D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) override;
    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE deviceType, D3DCAPS8* caps) override;
    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE deviceType, HWND focusWindow, DWORD behaviorFlags,
                         D3DPRESENT_PARAMETERS* presentationParameters, IDirect3DDevice8** returnedDevice) override;
};

#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

// The vertices the last VertexBuffer::Unlock left in its buffer; empty when nothing was unlocked.
template <typename Vertex>
std::vector<Vertex> LastUpload(const RecordingDevice& device) {
    // Held in a local because `bytes` below refers into it; CallsOf returns a temporary copy.
    const std::vector<RecordedCall> unlocks = device.CallsOf("VertexBuffer::Unlock");
    if (unlocks.empty()) {
        return {};
    }
    const std::vector<BYTE>& bytes = unlocks.back().bytes;
    // Whole vertices only, as the division drops a trailing part: 4224 bytes of 16-byte vertices
    // give 264, and a buffer smaller than one vertex gives none.
    std::vector<Vertex> vertices(bytes.size() / sizeof(Vertex));
    // Copying the bytes avoids reading them through a Vertex pointer, but it requires Vertex to be
    // a plain, trivially copyable type.
    std::memcpy(vertices.data(), bytes.data(), vertices.size() * sizeof(Vertex));
    return vertices;
}
