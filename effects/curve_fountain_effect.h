// Effect 3: the first 264 bytes of the frame as a line of one colour across the screen, and
// behind it a small fountain of glow sprites blended additively, mirrored in a plane under it
// and drawn directly. The line's colour and the particles' colour turn slowly round the hue
// circle; the frame's loudness picks the particles' colour and how many are launched.
#pragma once

#include "effects/fountain_effect_core.h"
#include "effects/geometry.h"
#include "effects/vertex_buffer_lock.h"
#include "effects/vertex_types.h"
#include "platform/d3d8.h"

class ParticleFountain;

class CurveFountainEffect {
public:
    static constexpr UINT PointCount = 264;
    static constexpr UINT BufferBytes = PointCount * sizeof(ColoredVertex);

    CurveFountainEffect() = default;
    virtual ~CurveFountainEffect() = default;  // frees only the object: Release comes first
    CurveFountainEffect(const CurveFountainEffect&) = delete;
    CurveFountainEffect& operator=(const CurveFountainEffect&) = delete;

    // True when ready to draw; the data length is kept and the folder entered even when the
    // Direct3D object or device is null. A failure holds nothing.
    bool Create(IDirect3D8* direct3dObject, IDirect3DDevice8* renderDevice, HWND window, DWORD dataSize1);
    HRESULT SetDeviceStates(HWND window);
    HRESULT CreateDeviceObjects();
    // The loudness of the first dataSize1 bytes of data1, and the line from the first
    // min(dataSize1, 264) of them (null: nothing); data2 is not used.
    void Update(const BYTE* data1, const BYTE* data2);
    void Render();
    void ReleaseDeviceObjects();
    void Release();

    INT Level() const { return core.level; }
    const ParticleFountain* Fountain() const { return core.fountain; }

private:
    void FeedFountain();

    FountainEffectCore core{20, 0.04f};
    IDirect3DVertexBuffer8* curveBuffer = nullptr;  // owned
    VertexBufferLock curveLock;
    MirroredViews views;                         // placed by SetDeviceStates
    ColoredVertex curvePoints[PointCount] = {};  // positions from Update, colour from the last frame
};
