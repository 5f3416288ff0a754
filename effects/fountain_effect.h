// Effect 1: a fountain of glowing point sprites rising from just above the middle of the floor,
// seen from below and in front while the scene turns about the vertical axis. Louder frames
// throw the particles higher, launch more of them and move their colour from green through
// yellow to red; that colour also turns a little round the hue circle every frame.
#pragma once

#include "effects/fountain_effect_core.h"
#include "platform/d3d8.h"

class ParticleFountain;

class FountainEffect {
public:
    FountainEffect() = default;
    virtual ~FountainEffect() = default;  // frees only the object: Release comes first
    FountainEffect(const FountainEffect&) = delete;
    FountainEffect& operator=(const FountainEffect&) = delete;

    // True when ready to draw; false for a null Direct3D object or device, or when the
    // fountain, its sprite or its buffer cannot be made (then nothing is held).
    bool Create(IDirect3D8* direct3dObject, IDirect3DDevice8* renderDevice, HWND window, DWORD dataSize1);
    HRESULT SetDeviceStates(HWND window);
    HRESULT CreateDeviceObjects();
    // The loudness of the first dataSize1 bytes of data1 (null: nothing); data2 is not used.
    void Update(const BYTE* data1, const BYTE* data2);
    // The particle time step of the coming frame, from the last frame's milliseconds.
    void SetFrameTime(INT frameTime);
    // Feeds the fountain and draws and presents one frame when created.
    void Render();
    void ReleaseDeviceObjects();
    void Release();

    INT Level() const { return core.level; }
    float FrameSeconds() const { return core.frameSeconds; }
    const ParticleFountain* Fountain() const { return core.fountain; }

private:
    void FeedFountain();

    FountainEffectCore core{50, 0.1f};
};
