// Effect 5: the curtain of effect 4 with its own picture, mirrors, camera and motion, twice as
// many layers that fade in and out again, and exponential fog whose colour, like the ambient
// light, runs slowly round ten phases: red, magenta, blue, cyan, white, yellow, green, cyan,
// blue, magenta and back to red.
#pragma once

#include "effects/curtain_scene.h"
#include "platform/d3d8.h"

// The fog and ambient colour cycle: one of three channels moves by 2 per frame until its next
// step would reach 255 or 0. One lives for the whole module, so a restarted effect carries on
// where the last one stopped.
struct FogColorCycle {
    static constexpr INT PhaseCount = 10;

    BYTE x = 0;    // green
    BYTE y = 0;    // blue
    BYTE z = 255;  // red
    BYTE step = 2;
    INT phase = 0;

    void Advance();
    D3DCOLOR AsColor() const;  // alpha 0, red z, green x, blue y
};

class FogCurveCurtainEffect {
public:
    static constexpr UINT LayerCount = 200;
    static constexpr float LayerRise = 0.01f;
    static constexpr float FogDensity = 0.2f;

    FogCurveCurtainEffect();
    virtual ~FogCurveCurtainEffect() = default;  // frees only the object: Release comes first
    FogCurveCurtainEffect(const FogCurveCurtainEffect&) = delete;
    FogCurveCurtainEffect& operator=(const FogCurveCurtainEffect&) = delete;

    // True when ready to draw; false for a null Direct3D object or device, or when the texture
    // or a vertex buffer could not be made (nothing is then left held).
    bool Create(IDirect3D8* direct3dObject, IDirect3DDevice8* renderDevice, HWND window);
    HRESULT SetDeviceStates(HWND window);
    HRESULT CreateDeviceObjects();
    // Samples 50 of bytes 0 to 258 of data1, so data1 must hold at least 259 readable bytes
    // (CurtainScene::DataBytesRead; the render thread hands over a zero-padded copy of at least
    // 264). Null data1 keeps the curve; data2 is not used.
    void Update(const BYTE* data1, const BYTE* data2);
    // Draws and presents one frame when created; the colour advances with every such call, even
    // when the frame is then skipped because the curve's buffer could not be locked.
    void Render();
    // Turns fog on (and leaves it on) in `color`, at a fixed density.
    void SetFog(D3DCOLOR color, D3DFOGMODE mode);
    void ReleaseDeviceObjects();
    void Release();

private:
    CurtainScene scene;
};
