// The Direct3D 8 interfaces the module calls, for the Linux build: reference-counted objects
// with the platform's method names and argument lists. zq_d3d8 implements them in software.
#pragma once

#include "platform/d3d8/d3d8_caps.h"
#include "platform/d3d8/d3d8_types.h"

// What the device's libraries export: libzq_d3d8.so, the runtime the module loads, keeps only
// Direct3DCreate8 of it (d3d8_runtime.map); libzq_d3d8_instruments.so, the same device for
// tests, benchmarks, zqtex and zqcompare, keeps all.
#ifndef ZQ_D3D8_API
#define ZQ_D3D8_API __attribute__((visibility("default")))
#endif

// Interfaces are abstract classes; objects are destroyed only by their last Release.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#endif

// Declares the abstract interfaces through which a program reaches the device. Direct3DCreate8
// hands out an IDirect3D8, its CreateDevice makes a device, and the device creates the textures,
// vertex buffers and surfaces. Each interface derives from IUnknown, directly or through a base,
// so each object is kept alive by AddRef and given up by Release. Calls go through virtual tables,
// so the order and signatures of the methods are a binary contract: moving or inserting one breaks
// callers that were not rebuilt. There is no virtual destructor, so deleting through one of these
// pointers is undefined behaviour.
struct IUnknown {
    virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) = 0;
    virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
    virtual ULONG STDMETHODCALLTYPE Release() = 0;
};

// Declared ahead because the interfaces name one another: IDirect3D8 takes an IDirect3DDevice8**
// before that type is defined, and the device refers to textures and surfaces further down.
struct IDirect3D8;
struct IDirect3DDevice8;
struct IDirect3DResource8;
struct IDirect3DBaseTexture8;
struct IDirect3DTexture8;
struct IDirect3DSurface8;
struct IDirect3DVertexBuffer8;

// The adapter-level interface: it answers what an adapter and device type support before a device
// exists, and then creates one. A device hands it back from GetDirect3D and holds its own
// reference to it.
struct IDirect3D8 : IUnknown {
    virtual UINT STDMETHODCALLTYPE GetAdapterCount() = 0;
    virtual UINT STDMETHODCALLTYPE GetAdapterModeCount(UINT adapter) = 0;
    virtual HRESULT STDMETHODCALLTYPE EnumAdapterModes(UINT adapter, UINT mode, D3DDISPLAYMODE* displayMode) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* displayMode) = 0;
    virtual HRESULT STDMETHODCALLTYPE CheckDeviceType(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT displayFormat,
                                                      D3DFORMAT backBufferFormat, BOOL windowed) = 0;
    virtual HRESULT STDMETHODCALLTYPE CheckDeviceFormat(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat,
                                                        DWORD usage, D3DRESOURCETYPE resourceType,
                                                        D3DFORMAT checkFormat) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDeviceCaps(UINT adapter, D3DDEVTYPE deviceType, D3DCAPS8* caps) = 0;
    // The presentation parameters are not const because the device writes back what it settled on:
    // the back buffer's size, format and count.
    virtual HRESULT STDMETHODCALLTYPE CreateDevice(UINT adapter, D3DDEVTYPE deviceType, HWND focusWindow,
                                                   DWORD behaviorFlags, D3DPRESENT_PARAMETERS* presentationParameters,
                                                   IDirect3DDevice8** returnedDevice) = 0;
};

// The device keeps the state that its Set methods change and that the draws then use. Getters that
// hand out an object (GetDirect3D, GetBackBuffer, GetTexture, GetStreamSource) add a reference,
// which the caller must release.
struct IDirect3DDevice8 : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE TestCooperativeLevel() = 0;
    virtual UINT STDMETHODCALLTYPE GetAvailableTextureMem() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDirect3D(IDirect3D8** direct3d) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDeviceCaps(D3DCAPS8* caps) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDisplayMode(D3DDISPLAYMODE* mode) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* parameters) = 0;
    // Reset takes the same structure as CreateDevice and fills it in on success. It is refused
    // while default-pool resources or references to the back buffer are outstanding.
    virtual HRESULT STDMETHODCALLTYPE Reset(D3DPRESENT_PARAMETERS* presentationParameters) = 0;
    virtual HRESULT STDMETHODCALLTYPE Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                                              const RGNDATA* dirtyRegion) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetBackBuffer(UINT backBuffer, D3DBACKBUFFER_TYPE type,
                                                    IDirect3DSurface8** backBufferSurface) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                                                    D3DPOOL pool, IDirect3DTexture8** texture) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                                         IDirect3DVertexBuffer8** vertexBuffer) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateImageSurface(UINT width, UINT height, D3DFORMAT format,
                                                         IDirect3DSurface8** surface) = 0;
    // Takes the base texture type, so an implementation has to find out for itself whether both
    // arguments are textures it made.
    virtual HRESULT STDMETHODCALLTYPE UpdateTexture(IDirect3DBaseTexture8* sourceTexture,
                                                    IDirect3DBaseTexture8* destinationTexture) = 0;
    virtual HRESULT STDMETHODCALLTYPE BeginScene() = 0;
    virtual HRESULT STDMETHODCALLTYPE EndScene() = 0;
    virtual HRESULT STDMETHODCALLTYPE Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                                            DWORD stencil) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetViewport(const D3DVIEWPORT8* viewport) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetViewport(D3DVIEWPORT8* viewport) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetMaterial(const D3DMATERIAL8* material) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetMaterial(D3DMATERIAL8* material) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetRenderState(D3DRENDERSTATETYPE state, DWORD value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTexture(DWORD stage, IDirect3DBaseTexture8** texture) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetTexture(DWORD stage, IDirect3DBaseTexture8* texture) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type,
                                                           DWORD* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) = 0;
    virtual HRESULT STDMETHODCALLTYPE DrawPrimitive(D3DPRIMITIVETYPE primitiveType, UINT startVertex,
                                                    UINT primitiveCount) = 0;
    // Draws from the caller's memory instead of a bound vertex buffer. There is no start vertex,
    // so the data begins with the first vertex drawn, and a draw leaves stream 0 unset.
    virtual HRESULT STDMETHODCALLTYPE DrawPrimitiveUP(D3DPRIMITIVETYPE primitiveType, UINT primitiveCount,
                                                      const void* vertexStreamZeroData,
                                                      UINT vertexStreamZeroStride) = 0;
    // The handle is a DWORD rather than an object, so there is nothing to release. In this device
    // it is a vertex format code.
    virtual HRESULT STDMETHODCALLTYPE SetVertexShader(DWORD handle) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetVertexShader(DWORD* handle) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetStreamSource(UINT streamNumber, IDirect3DVertexBuffer8* streamData,
                                                      UINT stride) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetStreamSource(UINT streamNumber, IDirect3DVertexBuffer8** streamData,
                                                      UINT* stride) = 0;
};

// What textures and vertex buffers share. Surfaces do not derive from it, so a surface pointer
// cannot be passed where a resource is expected.
struct IDirect3DResource8 : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetDevice(IDirect3DDevice8** device) = 0;
    virtual DWORD STDMETHODCALLTYPE SetPriority(DWORD priority) = 0;
    virtual DWORD STDMETHODCALLTYPE GetPriority() = 0;
    virtual void STDMETHODCALLTYPE PreLoad() = 0;
    virtual D3DRESOURCETYPE STDMETHODCALLTYPE GetType() = 0;
};

// The type by which SetTexture, GetTexture and UpdateTexture pass textures. The pixel access
// methods are on IDirect3DTexture8, so code that got a texture from GetTexture must convert the
// pointer before it can lock a level.
struct IDirect3DBaseTexture8 : IDirect3DResource8 {
    virtual DWORD STDMETHODCALLTYPE SetLOD(DWORD lod) = 0;
    virtual DWORD STDMETHODCALLTYPE GetLOD() = 0;
    virtual DWORD STDMETHODCALLTYPE GetLevelCount() = 0;
};

// A two-dimensional texture with a chain of levels, level 0 being the largest. Methods that touch
// pixels or describe them take the level's index.
struct IDirect3DTexture8 : IDirect3DBaseTexture8 {
    virtual HRESULT STDMETHODCALLTYPE GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetSurfaceLevel(UINT level, IDirect3DSurface8** surfaceLevel) = 0;
    // Each lock is to be paired with UnlockRect on the same level. The device's UpdateTexture
    // refuses a texture that still has a locked level.
    virtual HRESULT STDMETHODCALLTYPE LockRect(UINT level, D3DLOCKED_RECT* lockedRect, const RECT* rect,
                                               DWORD flags) = 0;
    virtual HRESULT STDMETHODCALLTYPE UnlockRect(UINT level) = 0;
    virtual HRESULT STDMETHODCALLTYPE AddDirtyRect(const RECT* dirtyRect) = 0;
};

// One rectangle of pixels: a texture level, the back buffer or a standalone image. It derives
// straight from IUnknown and so declares GetDevice itself.
struct IDirect3DSurface8 : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetDevice(IDirect3DDevice8** device) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetContainer(REFIID riid, void** container) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDesc(D3DSURFACE_DESC* desc) = 0;
    virtual HRESULT STDMETHODCALLTYPE LockRect(D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) = 0;
    virtual HRESULT STDMETHODCALLTYPE UnlockRect() = 0;
};

// Vertex memory, addressed in bytes: an offset for vertex 10 at a stride of 24 is 240.
// DrawPrimitive refuses a buffer that is still locked, so Unlock must come before the draw.
struct IDirect3DVertexBuffer8 : IDirect3DResource8 {
    virtual HRESULT STDMETHODCALLTYPE Lock(UINT offsetToLock, UINT sizeToLock, BYTE** data, DWORD flags) = 0;
    virtual HRESULT STDMETHODCALLTYPE Unlock() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDesc(D3DVERTEXBUFFER_DESC* desc) = 0;
};

#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

using LPDIRECT3D8 = IDirect3D8*;
using LPDIRECT3DDEVICE8 = IDirect3DDevice8*;
using LPDIRECT3DTEXTURE8 = IDirect3DTexture8*;
using LPDIRECT3DSURFACE8 = IDirect3DSurface8*;
using LPDIRECT3DVERTEXBUFFER8 = IDirect3DVertexBuffer8*;
using LPDIRECT3DBASETEXTURE8 = IDirect3DBaseTexture8*;

// C linkage keeps the symbol's name unmangled, so the runtime's export map and a lookup by name
// can both use the plain name. One export is enough because everything else is reached through the
// virtual tables of the returned object.
extern "C" ZQ_D3D8_API IDirect3D8* WINAPI Direct3DCreate8(UINT sdkVersion);
