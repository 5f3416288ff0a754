// The scene effects 4 and 5 both draw: a 50-point curve from the frame's bytes, drawn as a
// stack of rising, fading line layers with their mirror images, in front of a textured backdrop
// quad that scrolls sideways and is mirrored too. The effects own one each and differ only in
// the CurtainLook they give it, their colour cycles and their fog.
#pragma once

#include "effects/geometry.h"
#include "effects/vertex_buffer_lock.h"
#include "effects/vertex_types.h"
#include "platform/d3d8.h"

// What sets one curtain apart from the other.
struct CurtainLook {
    WORD picture;            // bitmap of the backdrop, also laid along the curve
    TexturedVertex quad[4];  // the backdrop, drawn as a fan
    Plane curveMirror;
    Plane quadMirror;
    float heightPerByte;   // a byte b stands at y = b x heightPerByte - 2
    float backdropScroll;  // added to the backdrop's u every frame
    D3DVECTOR eye;
    D3DVECTOR target;
    D3DMATRIX* (*worldFromClock)(D3DMATRIX* out);  // reads the clock
    UINT layerCount;
    float layerRise;                  // each layer stands this much above the one before
    float (*layerAlpha)(UINT layer);  // opacity of layer 0 to layerCount - 1
};

class CurtainScene {
public:
    static constexpr UINT CurvePointCount = 50;
    static constexpr UINT CurveBytes = CurvePointCount * sizeof(TexturedVertex);
    static constexpr UINT QuadBytes = 4 * sizeof(TexturedVertex);
    // Update reads bytes 0 to 258 of the frame.
    static constexpr UINT DataBytesRead = 259;

    explicit CurtainScene(const CurtainLook& curtainLook);
    CurtainScene(const CurtainScene&) = delete;
    CurtainScene& operator=(const CurtainScene&) = delete;

    // False for a null Direct3D object or device, or when a texture or buffer could not be
    // made (then nothing is left held).
    bool Create(IDirect3D8* direct3dObject, IDirect3DDevice8* renderDevice);
    HRESULT SetDeviceStates();
    HRESULT CreateDeviceObjects();
    // `data1` must hold at least DataBytesRead bytes; null leaves the curve as it was.
    void Update(const BYTE* data1);
    void ReleaseDeviceObjects();
    void Release();

    bool IsCreated() const { return created == 1; }
    IDirect3DDevice8* Device() const { return device; }

    // A frame in two steps: LoadCurve puts the curve of the last Update into its buffer (false:
    // the lock or the unlock failed and the frame is to be skipped); DrawFrame clears, draws the
    // backdrop and the layers (the latter under `curtainAmbient`) and presents. A lock or unlock
    // failing in DrawFrame ends the drawing there, and what was drawn is still presented; the
    // next frame unlocks a buffer left locked before it locks it again.
    bool LoadCurve();
    void DrawFrame(D3DCOLOR curtainAmbient);

private:
    bool ScrollBackdrop();
    void DrawBackdrop();
    void SetFrameTransforms();
    void DrawLayers();
    void SetMaterial(float alpha);

    IDirect3D8* direct3d = nullptr;      // kept, not otherwise used
    IDirect3DDevice8* device = nullptr;  // not owned
    IDirect3DVertexBuffer8* curveBuffer = nullptr;
    VertexBufferLock curveLock;
    DWORD created = 0;
    TexturedVertex curvePoints[CurvePointCount] = {};
    IDirect3DVertexBuffer8* quadBuffer = nullptr;
    VertexBufferLock quadLock;
    IDirect3DTexture8* texture = nullptr;
    D3DMATRIX quadWorld = {};
    Plane curveMirrorPlane = {};
    Plane quadMirrorPlane = {};
    D3DMATRIX viewMatrix = {};  // zero until the first frame's set-up
    const CurtainLook& look;
};
