#include "effects/fountain_effect.h"

#include "effects/clock_angle.h"
#include "effects/geometry.h"
#include "resources/resource_ids.h"

namespace {

constexpr FountainShape Shape = {100, 500, 0.4f};
constexpr float RadiansPerMillisecond = 0.0005f;  // one turn in about 12.6 s
constexpr float SpeedPerLevel = 0.083333336f;     // 1/12
// Green to 2.5, yellow to 5, red from there; a quiet frame launches 15 fewer, a loud one 5 more.
constexpr LoudnessBands Bands = {5.0, 2.5, -15, 0, 5, 0};
constexpr float HueStep = 1.25f;

// Module-wide, so that a restarted effect turns on from where the last one stopped.
float hueAngle = 0.0f;

}  // namespace

bool FountainEffect::Create(IDirect3D8* direct3dObject, IDirect3DDevice8* renderDevice, HWND window, DWORD dataSize1) {
    // Unlike effects 2 and 3, a refused Create keeps nothing and leaves the folder alone.
    if (!core.Attach(direct3dObject, renderDevice)) {
        return false;
    }
    core.SetDataLength(dataSize1);
    EnterHostProgramFolder();
    return core.CreateFor(this, window, Shape, IDB_PARTICLE_BRIGHT);
}

HRESULT FountainEffect::SetDeviceStates(HWND /*window*/) {
    core.device->SetRenderState(D3DRS_LIGHTING, FALSE);
    return S_OK;
}

HRESULT FountainEffect::CreateDeviceObjects() { return core.CreateFountainBuffer(); }

void FountainEffect::Update(const BYTE* data1, const BYTE* /*data2*/) { core.MeasureLoudness(data1); }

void FountainEffect::SetFrameTime(INT frameTime) { core.SetFrameSeconds(frameTime, 0.0f); }

// Quiet frames are green and sparse, middle ones yellow, loud ones red and dense. The figure
// is compared in double: in single precision level 30 rounds to exactly 2.5 and stays green.
void FountainEffect::FeedFountain() {
    const double speed = static_cast<double>(core.level) * static_cast<double>(SpeedPerLevel);
    INT extra = 0;
    FloatColor color = BandColor(speed, Bands, &extra);
    TurnHue(&hueAngle, HueStep, &color);
    core.Feed(core.baseEmitCount + extra, color, static_cast<float>(speed));
}

void FountainEffect::Render() {
    if (core.created == 0) {
        return;
    }
    IDirect3DDevice8* device = core.device;
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00000000, 1.0f, 0);
    device->BeginScene();

    D3DMATRIX matrix;
    RotationYMatrix(&matrix, ClockAngle(timeGetTime(), RadiansPerMillisecond));
    device->SetTransform(D3DTS_WORLD, &matrix);
    PerspectiveFovMatrixLH(&matrix, 0.7853982f, 1.0f, 1.0f, 20.0f);
    device->SetTransform(D3DTS_PROJECTION, &matrix);
    core.SetSpriteStageStates();

    FeedFountain();

    const D3DVECTOR eye = {0.0f, 0.0f, -7.0f};
    const D3DVECTOR target = {0.0f, 3.0f, 0.0f};
    const D3DVECTOR up = {0.0f, 1.0f, 0.0f};
    LookAtMatrixLH(&matrix, &eye, &target, &up);
    device->SetTransform(D3DTS_VIEW, &matrix);

    // Opaque sprites in the states the device has after its reset.
    device->SetRenderState(D3DRS_AMBIENT, 0xFFFFFFFF);
    core.DrawSprites();

    device->EndScene();
    device->Present(nullptr, nullptr, nullptr, nullptr);
}

void FountainEffect::ReleaseDeviceObjects() { core.ReleaseWithLighting(); }

void FountainEffect::Release() { core.Release(); }
