// Effect 2: a fountain of dim glow sprites blended additively, drawn mirrored in a plane just
// under its floor and then directly, so that it stands on its own reflection while the scene
// turns about the vertical axis. Where the frame's loudness lies between the lowest and highest
// loudness seen lately sets colour, count and throw; loud frames also narrow the field of view,
// which widens again slowly.
#pragma once

#include "effects/fountain_effect_core.h"
#include "effects/geometry.h"
#include "platform/d3d8.h"

class ParticleFountain;

class MirrorFountainEffect {
public:
    MirrorFountainEffect() = default;
    virtual ~MirrorFountainEffect() = default;  // frees only the object: Release comes first
    MirrorFountainEffect(const MirrorFountainEffect&) = delete;
    MirrorFountainEffect& operator=(const MirrorFountainEffect&) = delete;

    // As effect 1's; the data length is kept and the folder entered even when the Direct3D
    // object or device is null.
    bool Create(IDirect3D8* direct3dObject, IDirect3DDevice8* renderDevice, HWND window, DWORD dataSize1);
    HRESULT SetDeviceStates(HWND window);
    HRESULT CreateDeviceObjects();
    void Update(const BYTE* data1, const BYTE* data2);
    // The particle time step of the coming frame: the last frame's milliseconds less 10.
    void SetFrameTime(INT frameTime);
    void Render();
    void ReleaseDeviceObjects();
    void Release();

    INT Level() const { return core.level; }
    float FrameSeconds() const { return core.frameSeconds; }
    INT RangeLow() const { return rangeLow; }
    INT RangeHigh() const { return rangeHigh; }
    const ParticleFountain* Fountain() const { return core.fountain; }

private:
    void SetProjection();
    void FeedFountain();

    FountainEffectCore core{50, 0.2f};
    INT rangeLow = 255;   // lowest recent level
    INT rangeHigh = 0;    // highest recent level
    MirroredViews views;  // placed by SetDeviceStates
};
