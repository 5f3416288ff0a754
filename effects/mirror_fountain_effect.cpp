#include "effects/mirror_fountain_effect.h"

#include "effects/clock_angle.h"
#include "resources/resource_ids.h"

namespace {

constexpr FountainShape Shape = {100, 500, 0.5f};
constexpr float RadiansPerMillisecond = 0.00025f;  // one turn in about 25 s
constexpr float ZoomPerLevel = 0.033333335f;       // 1/30
constexpr float ZoomRelease = 0.05f;
constexpr float Pi = 3.1415927f;
constexpr double RangeScale = 6.0;
// Green to 2.5, yellow to 5, red from there; the top sixth of the range launches 20 more.
constexpr LoudnessBands Bands = {5.0, 2.5, 0, 0, 20, 0};
constexpr float HueStep = 1.25f;
constexpr int RangeStepFrames = 5;  // the range ends creep inward once every fifth frame

// Module-wide, so that a restarted effect carries on from where the last one stopped.
float hueAngle = 0.0f;
float zoomFollower = 0.0f;
int frameCounter = 0;

}  // namespace

bool MirrorFountainEffect::Create(IDirect3D8* direct3dObject, IDirect3DDevice8* renderDevice, HWND window,
                                  DWORD dataSize1) {
    return core.CreateFor(this, direct3dObject, renderDevice, window, dataSize1, Shape, IDB_PARTICLE_DIM);
}

HRESULT MirrorFountainEffect::SetDeviceStates(HWND /*window*/) {
    // The mirror at y = 0.4, the camera at (0, 0.5, -5).
    return core.SetMirrorStates(&views, 0.4f, 0.5f, 5.0f);
}

HRESULT MirrorFountainEffect::CreateDeviceObjects() { return core.CreateFountainBuffer(); }

void MirrorFountainEffect::Update(const BYTE* data1, const BYTE* /*data2*/) { core.MeasureLoudness(data1); }

void MirrorFountainEffect::SetFrameTime(INT frameTime) { core.SetFrameSeconds(frameTime, 0.01f); }

// A loud frame narrows the view at once; quieter ones let it widen by a twentieth of their own
// figure per frame.
void MirrorFountainEffect::SetProjection() {
    const float zoom = static_cast<float>(core.level) * ZoomPerLevel;
    if (zoomFollower > zoom) {
        zoomFollower -= ZoomRelease * zoom;
    } else {
        zoomFollower = zoom;
    }
    D3DMATRIX projection;
    PerspectiveFovMatrixLH(&projection, Pi / (zoomFollower + 1.5f), 1.0f, 1.0f, 10.0f);
    core.device->SetTransform(D3DTS_PROJECTION, &projection);
}

void MirrorFountainEffect::FeedFountain() {
    const INT level = core.level;
    const bool rangeStep = frameCounter == RangeStepFrames - 1;
    if (rangeLow > level) {
        rangeLow = level;
    } else if (rangeStep) {
        rangeLow += 1;
    }
    if (rangeHigh < level) {
        rangeHigh = level;
    } else if (rangeStep) {
        rangeHigh -= 1;
    }
    frameCounter = (frameCounter + 1) % RangeStepFrames;

    if (rangeHigh == rangeLow) {  // nothing to place the frame in: a plain green fountain
        core.Feed(core.baseEmitCount, {0.0f, 1.0f, 0.0f, 1.0f}, 0.0f);
        return;
    }
    // In double, like the thresholds it is compared with.
    const double place = static_cast<double>(level - rangeLow) / static_cast<double>(rangeHigh - rangeLow) * RangeScale;
    INT extra = 0;
    FloatColor color = BandColor(place, Bands, &extra);
    TurnHue(&hueAngle, HueStep, &color);
    core.Feed(core.baseEmitCount + extra, color, static_cast<float>(place));
}

void MirrorFountainEffect::Render() {
    if (core.created == 0) {
        return;
    }
    IDirect3DDevice8* device = core.device;
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00000000, 1.0f, 0);
    device->BeginScene();
    SetProjection();
    core.SetSpriteStageStates();
    D3DMATRIX world;
    RotationYMatrix(&world, ClockAngle(timeGetTime(), RadiansPerMillisecond));
    device->SetTransform(D3DTS_WORLD, &world);

    FeedFountain();
    core.DrawMirrored(views);

    device->EndScene();
    device->Present(nullptr, nullptr, nullptr, nullptr);
}

void MirrorFountainEffect::ReleaseDeviceObjects() { core.ReleaseWithLighting(); }

void MirrorFountainEffect::Release() { core.Release(); }
