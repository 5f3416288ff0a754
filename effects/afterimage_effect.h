// Effect 6: the module's Targa picture on a square that turns about the viewing axis in quarter
// turns and swells towards the viewer with the loudness, leaving up to 60 fading copies of
// itself behind, over a small emblem, all tinted by an ambient colour that wanders.
#pragma once

#include "effects/vertex_buffer_lock.h"
#include "platform/d3d8.h"

// One copy left behind by the square.
struct Afterimage {
    D3DMATRIX world;  // the square's turn when the copy was stored
    DWORD stamp;      // the clock when it was stored
    float depth;      // the z of its four vertices when drawn
    float alpha;      // its opacity, recomputed every frame from its age
    // Holds a copy that has not faded yet. An entry never stored, or faded once, stays expired
    // whatever its stamp says: a stamp of 0 would look young to a clock that starts at 0.
    bool live;
};

class AfterimageEffect {
public:
    static constexpr UINT RingSize = 60;
    static constexpr UINT SquareVertexCount = 4;
    static constexpr UINT SquareBytes = 80;

    AfterimageEffect();
    virtual ~AfterimageEffect() = default;  // frees only the object: Release comes first
    AfterimageEffect(const AfterimageEffect&) = delete;
    AfterimageEffect& operator=(const AfterimageEffect&) = delete;

    // True when ready to draw; false for a null Direct3D object or device, or when a picture or
    // a vertex buffer could not be made (nothing is held then). Update reads the first
    // frameLength bytes of each frame.
    bool Create(IDirect3D8* direct3dObject, IDirect3DDevice8* renderDevice, HWND window, INT frameLength);
    HRESULT SetDeviceStates(HWND window);
    HRESULT CreateDeviceObjects();
    // Loudness of the first frameLength bytes of data1 (null: silence); data2 is not used.
    void Update(const BYTE* data1, const BYTE* data2);
    // Draws and presents one frame when created.
    void Render();
    // The frame's turn about the viewing axis, from the clock and the module-wide turn state.
    D3DMATRIX ComputeTurn();
    void SetMaterialAlpha(float alpha);
    void SetFrameTransforms();
    void ReleaseDeviceObjects();
    void Release();

    // The ring index stored last (0 before the first store).
    UINT NewestAfterimage() const { return newestAfterimage; }

private:
    // Relocks the image square with its z at `depth` and draws it at `alpha` under `world`;
    // a failed lock skips it. False when the unlock failed: nothing more can be drawn this frame.
    bool DrawImageSquare(float alpha, float depth, const D3DMATRIX& world);
    void StoreOrFadeAfterimages(DWORD now, const D3DMATRIX& turn, float depth);

    IDirect3D8* direct3d = nullptr;                 // kept, not otherwise used
    IDirect3DDevice8* device = nullptr;             // the render thread's, not owned
    IDirect3DVertexBuffer8* imageBuffer = nullptr;  // owned; its z values change every draw
    VertexBufferLock imageLock;
    IDirect3DVertexBuffer8* backdropBuffer = nullptr;  // owned
    DWORD created = 0;
    IDirect3DTexture8* backdropTexture = nullptr;  // owned
    IDirect3DTexture8* imageTexture = nullptr;     // owned
    INT dataLength = 0;
    INT level;
    Afterimage afterimages[RingSize];
    UINT newestAfterimage = 0;
};

// Tests only: the module-wide ambient colour, turn and pulse back to their start-up values.
// Not exported by the module.
void ResetAfterimageModuleState();
