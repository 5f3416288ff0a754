// The software device: its objects, its state, and the drawing it hands to the renderer.
#pragma once

#include <array>
#include <atomic>
#include <memory>

#include "platform/d3d8/call_recorder.h"
#include "platform/d3d8/device_drawing.h"
#include "platform/d3d8/device_state.h"

// Like the platform's interfaces, these objects have no virtual destructor: they end in Release.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

namespace zq::d3d8 {

// Named here without their headers because device_resource.h, which gives such objects their
// common base, itself includes this header. Only pointers and references to them are used below,
// so code that deletes or calls one needs its full header.
class Factory;
class Surface;
class Texture;
class VertexBuffer;

// One reference count decides how long the device lives, and both the application and its
// resources hold shares in it. A DeviceResource takes a device reference when it is made and gives
// it back when its own count reaches zero, so the device can outlast the application's last
// Release on it. DeviceState holds plain values, the bound objects sit beside it, and
// DeviceDrawing turns both into pixels.
class Device final : public IDirect3DDevice8, public TracedObject {
public:
    // Checks the creation arguments, fills in the present parameters as created and makes the
    // device (one reference for the caller).
    static HRESULT Create(Factory& factory, D3DDEVTYPE deviceType, HWND focusWindow, DWORD behaviorFlags,
                          D3DPRESENT_PARAMETERS& parameters, Device** device);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    // DeviceResource::Release calls this as its last step and touches no member afterwards, since
    // the device, and through its unbinding the resource too, may be gone on return.
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE TestCooperativeLevel() override;
    UINT STDMETHODCALLTYPE GetAvailableTextureMem() override;
    HRESULT STDMETHODCALLTYPE GetDirect3D(IDirect3D8** direct3d) override;
    HRESULT STDMETHODCALLTYPE GetDeviceCaps(D3DCAPS8* caps) override;
    HRESULT STDMETHODCALLTYPE GetDisplayMode(D3DDISPLAYMODE* mode) override;
    HRESULT STDMETHODCALLTYPE GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* parameters) override;
    HRESULT STDMETHODCALLTYPE Reset(D3DPRESENT_PARAMETERS* presentationParameters) override;
    HRESULT STDMETHODCALLTYPE Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                                      const RGNDATA* dirtyRegion) override;
    HRESULT STDMETHODCALLTYPE GetBackBuffer(UINT backBuffer, D3DBACKBUFFER_TYPE type,
                                            IDirect3DSurface8** backBufferSurface) override;
    HRESULT STDMETHODCALLTYPE CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                                            D3DPOOL pool, IDirect3DTexture8** texture) override;
    HRESULT STDMETHODCALLTYPE CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                                 IDirect3DVertexBuffer8** vertexBuffer) override;
    HRESULT STDMETHODCALLTYPE CreateImageSurface(UINT width, UINT height, D3DFORMAT format,
                                                 IDirect3DSurface8** surface) override;
    HRESULT STDMETHODCALLTYPE UpdateTexture(IDirect3DBaseTexture8* sourceTexture,
                                            IDirect3DBaseTexture8* destinationTexture) override;
    HRESULT STDMETHODCALLTYPE BeginScene() override;
    HRESULT STDMETHODCALLTYPE EndScene() override;
    HRESULT STDMETHODCALLTYPE Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                                    DWORD stencil) override;
    HRESULT STDMETHODCALLTYPE SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
    HRESULT STDMETHODCALLTYPE GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override;
    HRESULT STDMETHODCALLTYPE SetViewport(const D3DVIEWPORT8* viewport) override;
    HRESULT STDMETHODCALLTYPE GetViewport(D3DVIEWPORT8* viewport) override;
    HRESULT STDMETHODCALLTYPE SetMaterial(const D3DMATERIAL8* material) override;
    HRESULT STDMETHODCALLTYPE GetMaterial(D3DMATERIAL8* material) override;
    HRESULT STDMETHODCALLTYPE SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    HRESULT STDMETHODCALLTYPE GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
    // A texture that the application has fully released can come back through here while it is
    // still bound. DeviceResource::AddRef sees the count rise from 0 and then takes a device
    // reference and calls ResourceCreated again.
    HRESULT STDMETHODCALLTYPE GetTexture(DWORD stage, IDirect3DBaseTexture8** texture) override;
    HRESULT STDMETHODCALLTYPE SetTexture(DWORD stage, IDirect3DBaseTexture8* texture) override;
    HRESULT STDMETHODCALLTYPE GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) override;
    HRESULT STDMETHODCALLTYPE SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
    HRESULT STDMETHODCALLTYPE DrawPrimitive(D3DPRIMITIVETYPE primitiveType, UINT startVertex,
                                            UINT primitiveCount) override;
    HRESULT STDMETHODCALLTYPE DrawPrimitiveUP(D3DPRIMITIVETYPE primitiveType, UINT primitiveCount,
                                              const void* vertexStreamZeroData, UINT vertexStreamZeroStride) override;
    HRESULT STDMETHODCALLTYPE SetVertexShader(DWORD handle) override;
    HRESULT STDMETHODCALLTYPE GetVertexShader(DWORD* handle) override;
    HRESULT STDMETHODCALLTYPE SetStreamSource(UINT streamNumber, IDirect3DVertexBuffer8* streamData,
                                              UINT stride) override;
    HRESULT STDMETHODCALLTYPE GetStreamSource(UINT streamNumber, IDirect3DVertexBuffer8** streamData,
                                              UINT* stride) override;

    // For the device's objects.
    Factory& OwnerFactory() const { return *factory_; }
    // Counts application holds, not allocations: DeviceResource calls it on construction and again
    // when a released but still bound object is taken back.
    void ResourceCreated(D3DPOOL pool);
    // Runs when a resource's application count reaches zero, even if a binding keeps its contents
    // alive. It comes before the resource's Release on the device, because that call may end the
    // device.
    void ResourceReleased(D3DPOOL pool);
    // Waits for queued drawing, before the back buffer's memory is read or written directly.
    void FinishDrawing();

private:
    Device(Factory& factory, D3DDEVTYPE deviceType, HWND focusWindow, DWORD behaviorFlags);
    // Has to be defined where Surface is complete, because backBuffer_ deletes one. A bound object
    // whose application count is already zero is deleted only by its last Unbind.
    ~Device();

    HRESULT ApplyPresentParameters(D3DPRESENT_PARAMETERS& parameters);
    void RestoreDefaultState();
    // Replacing a binding can delete the old texture: Unbind does so when it drops the last
    // binding of a texture the application has already released.
    void BindTexture(DWORD stage, Texture* texture);
    void BindStream(VertexBuffer* buffer, UINT stride);
    // The vertex count depends on the type as well as on primitiveCount: in Direct3D, ten
    // triangles take 30 vertices as a list but 12 as a strip.
    HRESULT CheckDrawable(D3DPRIMITIVETYPE type, UINT primitiveCount, UINT& vertexCount) const;
    // StreamData is a pointer with its size, stride and vertex format, so it can describe a vertex
    // buffer's memory or memory passed in by the caller equally well.
    HRESULT DrawFrom(D3DPRIMITIVETYPE type, const StreamData& stream, UINT startVertex, UINT primitiveCount);

    // OwnerFactory dereferences this without a check, so it must stay valid for the device's whole
    // life.
    Factory* factory_;
    D3DDEVTYPE deviceType_;
    HWND focusWindow_;
    DWORD behaviorFlags_;
    HWND presentWindow_ = nullptr;
    D3DPRESENT_PARAMETERS parameters_{};
    std::unique_ptr<Surface> backBuffer_;
    DeviceState state_;
    // Null marks a stage without a texture. A binding is not a reference: it keeps a released
    // texture's contents but does not hold the device, so the two cannot keep each other alive in
    // a circle.
    std::array<Texture*, TextureStageCount> textures_{};
    VertexBuffer* stream0_ = nullptr;
    UINT stream0Stride_ = 0;
    bool inScene_ = false;
    // Direct3D 8 expects the application to release its default-pool resources before a Reset,
    // which is why these are counted apart from other pools.
    ULONG defaultPoolResources_ = 0;
    std::atomic<ULONG> refs_{1};
    // Declared last and so destroyed first: the renderer is given a raw pointer to its target's
    // pixels, and backBuffer_ still exists while the renderer shuts down.
    DeviceDrawing drawing_;
};

}  // namespace zq::d3d8

#pragma GCC diagnostic pop
