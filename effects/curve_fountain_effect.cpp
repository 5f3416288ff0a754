#include "effects/curve_fountain_effect.h"

#include <cstring>

#include "effects/color_hls.h"
#include "resources/resource_ids.h"

namespace {

constexpr FountainShape Shape = {10, 50, 0.5f};
constexpr float PointSpacing = 0.0037878789f;  // 1/264: the line runs from x = -0.5 to just under 0.5
constexpr float LineLeft = -0.5f;
constexpr float HeightPerByte = 0.0025f;
constexpr float SpeedPerLevel = 0.1f;
// Green to 5, black to 10, red above; a quiet frame launches 18 fewer, a loud one 18 more.
constexpr LoudnessBands Bands = {5.0, 10.0, -18, 0, 18, 0};
constexpr float LaunchSpeed = 1.0f;
constexpr float HueStep = 1.0f;

// Module-wide, so that a restarted effect turns on from where the last one stopped.
float hueAngle = 0.0f;

BYTE ChannelByte(float value) {
    if (!(value > 0.0f)) {
        return 0;
    }
    return value >= 1.0f ? 255 : static_cast<BYTE>(value * 255.0f);
}

// Alpha 0: the line is drawn without blending.
D3DCOLOR LineColor(const FloatColor& color) {
    return (static_cast<D3DCOLOR>(ChannelByte(color.r)) << 16) | (static_cast<D3DCOLOR>(ChannelByte(color.g)) << 8) |
           ChannelByte(color.b);
}

}  // namespace

bool CurveFountainEffect::Create(IDirect3D8* direct3dObject, IDirect3DDevice8* renderDevice, HWND window,
                                 DWORD dataSize1) {
    return core.CreateFor(this, direct3dObject, renderDevice, window, dataSize1, Shape, IDB_PARTICLE_BRIGHT);
}

HRESULT CurveFountainEffect::SetDeviceStates(HWND /*window*/) {
    // The mirror at y = 0.1, the camera at (0, 0.1, -1).
    return core.SetMirrorStates(&views, 0.1f, 0.1f, 1.0f);
}

HRESULT CurveFountainEffect::CreateDeviceObjects() {
    IDirect3DVertexBuffer8* buffer = nullptr;
    const HRESULT result = core.device->CreateVertexBuffer(BufferBytes, 0, ColoredVertexFormat, D3DPOOL_DEFAULT,
                                                           &buffer);
    if (FAILED(result) || buffer == nullptr) {
        return E_FAIL;
    }
    curveBuffer = buffer;
    return core.CreateFountainBuffer();
}

void CurveFountainEffect::Update(const BYTE* data1, const BYTE* /*data2*/) {
    if (data1 == nullptr) {
        return;
    }
    core.MeasureLoudness(data1);
    for (INT i = 0; i < core.dataLength && i < static_cast<INT>(PointCount); ++i) {
        curvePoints[i].x = static_cast<float>(i) * PointSpacing + LineLeft;
        curvePoints[i].y = static_cast<float>(data1[i]) * HeightPerByte;
        curvePoints[i].z = 0.0f;
    }
}

// Quiet frames launch a few green particles, loud ones many red; those between are black and
// vanish under the additive blend. The figure is compared in double: in single precision level
// 100 rounds to exactly 10 and is not loud.
void CurveFountainEffect::FeedFountain() {
    const double speed = static_cast<double>(core.level) * static_cast<double>(SpeedPerLevel);
    INT extra = 0;
    FloatColor color = BandColor(speed, Bands, &extra);
    TurnHue(&hueAngle, HueStep, &color);

    FloatColor line = {1.0f, 0.0f, 0.0f, 1.0f};
    AdjustColorHLS(&line, hueAngle, 0.0f, 0.0f);
    const D3DCOLOR lineColor = LineColor(line);
    for (ColoredVertex& point : curvePoints) {
        point.color = lineColor;
    }
    core.Feed(core.baseEmitCount + extra, color, LaunchSpeed);
}

void CurveFountainEffect::Render() {
    if (core.created == 0) {
        return;
    }
    IDirect3DDevice8* device = core.device;
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00000000, 1.0f, 0);
    BYTE* locked = nullptr;
    if (FAILED(curveLock.Lock(curveBuffer, 0, BufferBytes, &locked, 0))) {
        return;  // cleared, but neither drawn nor presented
    }
    std::memcpy(locked, curvePoints, BufferBytes);
    if (FAILED(curveLock.Unlock(curveBuffer))) {
        return;  // the same; the next frame unlocks it first
    }

    device->BeginScene();
    D3DMATRIX matrix;
    RotationYMatrix(&matrix, 0.0f);
    device->SetTransform(D3DTS_WORLD, &matrix);
    PerspectiveFovMatrixLH(&matrix, 0.7853982f, 1.0f, 1.0f, 10.0f);
    device->SetTransform(D3DTS_PROJECTION, &matrix);
    core.SetSpriteStageStates();

    FeedFountain();
    // The line has a buffer of its own: a failed fountain pass does not keep it from being drawn.
    core.DrawMirrored(views);
    device->SetTexture(0, nullptr);
    device->SetStreamSource(0, curveBuffer, sizeof(ColoredVertex));
    device->SetVertexShader(ColoredVertexFormat);
    device->DrawPrimitive(D3DPT_LINESTRIP, 0, PointCount - 1);

    device->EndScene();
    device->Present(nullptr, nullptr, nullptr, nullptr);
}

void CurveFountainEffect::ReleaseDeviceObjects() {
    core.ReleaseFountainAndSprite();  // unlike effects 1 and 2, lighting stays off
    if (curveBuffer != nullptr) {
        curveBuffer->Release();
        curveBuffer = nullptr;
    }
    curveLock.Forget();
}

void CurveFountainEffect::Release() {
    if (core.created == 1) {
        ReleaseDeviceObjects();
    }
}
