// Effect 4: the frame's bytes as a curve drawn 100 times, each copy a little higher and fainter,
// so that it hangs as a fading curtain, mirrored below, in front of a scrolling backdrop; the
// curtain tumbles with the clock and the ambient light runs round pale tints.
#pragma once

#include "effects/curtain_scene.h"
#include "platform/d3d8.h"

// The ambient colour cycle: three channels stepping by 3 between 0 and 127, one up and one
// down at a time, round in 126 frames. One lives for the whole module, so a restarted effect
// carries on where the last one stopped.
struct CurtainColorCycle {
    static constexpr INT PhaseCount = 3;

    BYTE c0 = 0;
    BYTE c1 = 127;
    BYTE c2 = 127;
    BYTE step = 3;
    INT phase = 0;

    void Advance();
    // Light for the backdrop (each channel 127 above its cycle value) and its counterpart for
    // the curtain (255 less the cycle value); alpha 0.
    D3DCOLOR BackdropAmbient() const;
    D3DCOLOR CurtainAmbient() const;
};

class CurveCurtainEffect {
public:
    static constexpr UINT LayerCount = 100;
    static constexpr float LayerRise = 0.015f;

    CurveCurtainEffect();
    virtual ~CurveCurtainEffect() = default;  // frees only the object: Release comes first
    CurveCurtainEffect(const CurveCurtainEffect&) = delete;
    CurveCurtainEffect& operator=(const CurveCurtainEffect&) = delete;

    // True when ready to draw; false for a null Direct3D object or device, or when the texture
    // or a vertex buffer could not be made (nothing is then left held).
    bool Create(IDirect3D8* direct3dObject, IDirect3DDevice8* renderDevice, HWND window);
    HRESULT SetDeviceStates(HWND window);
    HRESULT CreateDeviceObjects();
    // Samples 50 of bytes 0 to 258 of data1, so data1 must hold at least 259 readable bytes
    // (CurtainScene::DataBytesRead; the render thread hands over a zero-padded copy of at least
    // 264). Null data1 keeps the curve; data2 is not used.
    void Update(const BYTE* data1, const BYTE* data2);
    // Draws and presents one frame when created; the colours advance with every such call, even
    // when the frame is then skipped because the curve's buffer could not be locked.
    void Render();
    void ReleaseDeviceObjects();
    void Release();

private:
    CurtainScene scene;
};
