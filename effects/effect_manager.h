// Stands between the render thread and the effects: creates the effect of the chosen kind,
// hands it each frame's data and lets it draw, and releases and deletes it when it stops.
// Only the render thread calls it; it never touches the device itself.
#pragma once

#include "effects/effect_kind.h"
#include "effects/frame_blocks.h"
#include "platform/d3d8.h"

class SpinningLineEffect;
class FountainEffect;
class MirrorFountainEffect;
class CurveFountainEffect;
class CurveCurtainEffect;
class FogCurveCurtainEffect;
class AfterimageEffect;

class EffectManager {
public:
    EffectManager();
    // Lets the current effect draw one whole frame; frameTime is the last loop pass in
    // milliseconds (kinds 1 and 2 step their particles by it). Returns 0.
    virtual int RenderEffect(DWORD frameTime);
    virtual ~EffectManager();  // performs ReleaseCurrentEffect
    EffectManager(const EffectManager&) = delete;
    EffectManager& operator=(const EffectManager&) = delete;

    // Makes `kind` current and creates its effect (or reuses the one that exists); true when it
    // is ready to draw. An effect of another kind still alive is released first. A kind outside
    // 0 to 6 creates nothing and reports failure: a player that chose one learns that nothing
    // will be drawn instead of being told it runs. name and dataSize2 are not used.
    bool StartEffect(IDirect3D8* direct3d, IDirect3DDevice8* device, HWND window, const char* name, EffectKind kind,
                     DWORD dataSize1, DWORD dataSize2);
    // Hands the frame to the current effect, if one exists. The spectrum must point at a
    // zero-padded copy of the first block of at least max(dataSize1, 264) bytes: kinds 0, 4 and
    // 5 read a fixed number of bytes (up to 264) whatever size the player gave. The waveform is
    // not read by any effect.
    void UpdateEffect(const FrameBlocks& blocks);
    // The same with the blocks in the order MakeVisual takes them: data1 the spectrum, data2
    // the waveform.
    void UpdateEffect(const BYTE* data1, const BYTE* data2) { UpdateEffect(FrameBlocks{data1, data2}); }
    // Releases and deletes the current effect; the kind stays current, with nothing to draw.
    void ReleaseCurrentEffect();

private:
    EffectKind currentKind = -1;  // -1 until the first start; kept after a stop
    // One pointer per kind, null while no object of it exists; owned.
    SpinningLineEffect* spinningLine = nullptr;
    FountainEffect* fountain = nullptr;
    MirrorFountainEffect* mirrorFountain = nullptr;
    CurveFountainEffect* curveFountain = nullptr;
    CurveCurtainEffect* curveCurtain = nullptr;
    FogCurveCurtainEffect* fogCurveCurtain = nullptr;
    AfterimageEffect* afterimage = nullptr;
};
