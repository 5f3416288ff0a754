/*
 * Supplies the curtain scene with the look of one effect and cycles its ambient light. Look holds
 * the geometry, the clock-driven tumble and the layer opacity, the last two as functions the scene
 * calls while drawing. Each Render first steps the shared colour cycle, then sets the backdrop's
 * light, loads the curve and draws with the curtain's light; the effect's other methods pass
 * straight to the scene.
 */
#include "effects/curve_curtain_effect.h"

#include <cmath>

#include "effects/clock_angle.h"
#include "effects/geometry.h"
#include "resources/resource_ids.h"

namespace {

constexpr float RadiansPerMillisecond = 0.0005f;
constexpr float LayerFadeStep = 0.01010101f;  // 1/99: the last layer fades out completely
constexpr float LayerFadeCurve = 0.6666667f;

// Tumbles about two axes at once; the clock is read for the pitch first, then for the yaw.
D3DMATRIX* TumblingWorld(D3DMATRIX* out) {
    const float pitch = ClockAngle(timeGetTime(), RadiansPerMillisecond);
    const float yaw = ClockAngle(timeGetTime(), RadiansPerMillisecond);
    return YawPitchRollMatrix(out, yaw, pitch, 0.0f);
}

// About 0.948 for the first layer, falling to 0 for the last.
float LayerAlpha(UINT layer) {
    // Squaring f makes the fade steepest at the start: layer 50 has f of about 0.495 and an
    // opacity of about 0.18, well under half of layer 0's.
    const float f = 1.0f - static_cast<float>(layer) * LayerFadeStep;
    return std::exp(LayerFadeCurve * f * f) - 1.0f;
}

const CurtainLook Look = {
    IDB_CURTAIN_NEBULA,
    {{-4.0f, -0.5f, 3.5f, 0.0f, 0.0f},
     {-2.0f, 3.5f, -1.5f, 1.0f, 0.0f},
     {2.0f, 3.5f, -1.5f, 1.0f, 1.0f},
     {4.0f, -0.5f, 3.5f, 0.0f, 1.0f}},
    {0.0f, 1.0f, 0.0f, -0.2f},  // the curve's mirror: the plane y = 0.2
    {0.0f, 3.0f, 2.1f, -0.8f},
    0.03125f,  // bytes 0 to 255: y from -2 to about 6
    -0.02f,
    {0.0f, 4.0f, -4.0f},
    {0.0f, 0.5f, 0.0f},
    TumblingWorld,
    CurveCurtainEffect::LayerCount,
    CurveCurtainEffect::LayerRise,
    LayerAlpha,
};

// Which channel each phase raises and which it lowers.
struct PhaseMove {
    BYTE CurtainColorCycle::*rising;
    BYTE CurtainColorCycle::*falling;
};

constexpr PhaseMove PhaseMoves[CurtainColorCycle::PhaseCount] = {
    {&CurtainColorCycle::c0, &CurtainColorCycle::c1},
    {&CurtainColorCycle::c1, &CurtainColorCycle::c2},
    {&CurtainColorCycle::c2, &CurtainColorCycle::c0},
};

CurtainColorCycle curtainColors;

D3DCOLOR AmbientColor(int red, int green, int blue) {
    return (static_cast<D3DCOLOR>(red & 0xFF) << 16) | (static_cast<D3DCOLOR>(green & 0xFF) << 8) |
           static_cast<D3DCOLOR>(blue & 0xFF);
}

}  // namespace

// From 0, 127, 127, the first phase takes 42 steps to bring c0 to 126 and c1 to 1; there 126 + 3
// exceeds 127 and the phase changes. The next two also take 42 steps each and end at 0, 127, 127
// again, so no channel leaves 0 to 127.
void CurtainColorCycle::Advance() {
    if (phase < 0 || phase >= PhaseCount) {
        phase = 0;
    }
    const PhaseMove& move = PhaseMoves[phase];
    BYTE& rising = this->*move.rising;
    BYTE& falling = this->*move.falling;
    rising = static_cast<BYTE>(rising + step);
    falling = static_cast<BYTE>(falling - step);
    if (rising + step > 127) {
        phase = (phase + 1) % PhaseCount;
    }
}

// Cycle values of 0 to 127 give 127 to 254 here and 128 to 255 in CurtainAmbient, so neither
// overflows a byte.
D3DCOLOR CurtainColorCycle::BackdropAmbient() const { return AmbientColor(c2 + 127, c1 + 127, c0 + 127); }

D3DCOLOR CurtainColorCycle::CurtainAmbient() const { return AmbientColor(255 - c2, 255 - c1, 255 - c0); }

// The scene keeps only a reference to Look, which lasts as long as the module.
CurveCurtainEffect::CurveCurtainEffect() : scene(Look) {}

bool CurveCurtainEffect::Create(IDirect3D8* direct3dObject, IDirect3DDevice8* renderDevice, HWND /*window*/) {
    return scene.Create(direct3dObject, renderDevice);
}

HRESULT CurveCurtainEffect::SetDeviceStates(HWND /*window*/) { return scene.SetDeviceStates(); }

HRESULT CurveCurtainEffect::CreateDeviceObjects() { return scene.CreateDeviceObjects(); }

void CurveCurtainEffect::Update(const BYTE* data1, const BYTE* /*data2*/) { scene.Update(data1); }

void CurveCurtainEffect::Render() {
    if (!scene.IsCreated()) {
        return;
    }
    curtainColors.Advance();
    // Must precede DrawFrame, which draws the backdrop under the ambient light already set.
    scene.Device()->SetRenderState(D3DRS_AMBIENT, curtainColors.BackdropAmbient());
    if (!scene.LoadCurve()) {
        return;
    }
    scene.DrawFrame(curtainColors.CurtainAmbient());
}

void CurveCurtainEffect::ReleaseDeviceObjects() { scene.ReleaseDeviceObjects(); }

void CurveCurtainEffect::Release() { scene.Release(); }
