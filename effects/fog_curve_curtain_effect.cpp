#include "effects/fog_curve_curtain_effect.h"

#include <bit>
#include <cmath>

#include "effects/clock_angle.h"
#include "effects/geometry.h"
#include "resources/resource_ids.h"

namespace {

constexpr float RadiansPerMillisecond = 0.00066666666f;  // a turn about every 9.4 seconds
constexpr float Pitch = -0.6f;
constexpr float LayerFadeStep = 0.0050251256f;  // 1/199: faint at both ends, opaque between
constexpr float LayerFadeSharpness = -16.0f;

D3DMATRIX* TurningWorld(D3DMATRIX* out) {
    return YawPitchRollMatrix(out, ClockAngle(timeGetTime(), RadiansPerMillisecond), Pitch, 0.0f);
}

// About 0.018 for the first and last layers, nearly 1 for the middle ones.
float LayerAlpha(UINT layer) {
    const float f = 0.5f - static_cast<float>(layer) * LayerFadeStep;
    return std::exp(LayerFadeSharpness * f * f);
}

const CurtainLook Look = {
    IDB_CURTAIN_AURORA,
    // Effect 4's backdrop with the picture turned half round.
    {{-4.0f, -0.5f, 3.5f, 1.0f, 1.0f},
     {-2.0f, 3.5f, -1.5f, 0.0f, 1.0f},
     {2.0f, 3.5f, -1.5f, 0.0f, 0.0f},
     {4.0f, -0.5f, 3.5f, 1.0f, 0.0f}},
    {0.0f, 1.0f, 1.0f, 0.4f},
    {0.0f, 3.0f, 2.1f, 3.5f},
    0.015625f,  // bytes 0 to 255: y from -2 to about 2
    0.02f,      // the other way from effect 4's
    {0.1f, 3.5f, -4.0f},
    {0.1f, -0.5f, 0.0f},
    TurningWorld,
    FogCurveCurtainEffect::LayerCount,
    FogCurveCurtainEffect::LayerRise,
    LayerAlpha,
};

// Which channel each phase moves, and which way.
struct PhaseMove {
    BYTE FogColorCycle::*channel;
    int direction;
};

constexpr PhaseMove PhaseMoves[FogColorCycle::PhaseCount] = {
    {&FogColorCycle::y, 1},  {&FogColorCycle::z, -1}, {&FogColorCycle::x, 1}, {&FogColorCycle::z, 1},
    {&FogColorCycle::y, -1}, {&FogColorCycle::z, -1}, {&FogColorCycle::y, 1}, {&FogColorCycle::x, -1},
    {&FogColorCycle::z, 1},  {&FogColorCycle::y, -1},
};

FogColorCycle fogColors;

}  // namespace

void FogColorCycle::Advance() {
    if (phase < 0 || phase >= PhaseCount) {
        phase = 0;
    }
    const PhaseMove& move = PhaseMoves[phase];
    BYTE& channel = this->*move.channel;
    const int change = move.direction * step;
    channel = static_cast<BYTE>(channel + change);
    // Tested in int, not in bytes: 254 + 2 must not wrap to 0, or the phase would never end.
    const int next = channel + change;
    if (move.direction > 0 ? next >= 255 : next <= 0) {
        phase = (phase + 1) % PhaseCount;
    }
}

D3DCOLOR FogColorCycle::AsColor() const {
    return (static_cast<D3DCOLOR>(z) << 16) | (static_cast<D3DCOLOR>(x) << 8) | y;
}

FogCurveCurtainEffect::FogCurveCurtainEffect() : scene(Look) {}

bool FogCurveCurtainEffect::Create(IDirect3D8* direct3dObject, IDirect3DDevice8* renderDevice, HWND /*window*/) {
    return scene.Create(direct3dObject, renderDevice);
}

HRESULT FogCurveCurtainEffect::SetDeviceStates(HWND /*window*/) { return scene.SetDeviceStates(); }

HRESULT FogCurveCurtainEffect::CreateDeviceObjects() { return scene.CreateDeviceObjects(); }

void FogCurveCurtainEffect::Update(const BYTE* data1, const BYTE* /*data2*/) { scene.Update(data1); }

void FogCurveCurtainEffect::Render() {
    if (!scene.IsCreated()) {
        return;
    }
    fogColors.Advance();
    if (!scene.LoadCurve()) {
        return;
    }
    const D3DCOLOR color = fogColors.AsColor();
    SetFog(color, D3DFOG_EXP);
    scene.DrawFrame(color);
}

void FogCurveCurtainEffect::SetFog(D3DCOLOR color, D3DFOGMODE mode) {
    IDirect3DDevice8* device = scene.Device();
    if (device == nullptr) {
        return;
    }
    device->SetRenderState(D3DRS_FOGENABLE, TRUE);
    device->SetRenderState(D3DRS_FOGCOLOR, color);
    device->SetRenderState(D3DRS_FOGTABLEMODE, static_cast<DWORD>(mode));
    device->SetRenderState(D3DRS_FOGDENSITY, std::bit_cast<DWORD>(FogDensity));
}

void FogCurveCurtainEffect::ReleaseDeviceObjects() { scene.ReleaseDeviceObjects(); }

void FogCurveCurtainEffect::Release() { scene.Release(); }
