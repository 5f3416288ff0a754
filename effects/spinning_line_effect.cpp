#include "effects/spinning_line_effect.h"

#include <cstring>

#include "effects/clock_angle.h"
#include "effects/geometry.h"

namespace {

constexpr float PointSpacing = 0.015151516f;   // 1/66: 264 points from x = -2 to just under 2
constexpr float HeightPerByte = 0.039215688f;  // 1/25.5: byte 0 at y = -2, 255 at y = 8
constexpr float LineBottom = -2.0f;
constexpr float RadiansPerMillisecond = 0.0005f;

// The line's colour walks round the cycle in steps; it lives for the whole module so that a
// restarted effect picks up where the last one stopped.
struct LineColor {
    BYTE red = 255;
    BYTE green = 255;
    BYTE blue = 0;
    BYTE step = 3;
    INT phase = 0;

    void Advance() {
        switch (phase) {
        case 0:  // yellow -> magenta
            green = static_cast<BYTE>(green - step);
            blue = static_cast<BYTE>(blue + step);
            if (blue + step > 255) {
                phase = 1;
            }
            break;
        case 1:  // magenta -> cyan
            green = static_cast<BYTE>(green + step);
            red = static_cast<BYTE>(red - step);
            if (green + step > 255) {
                phase = 2;
            }
            break;
        default:  // cyan -> yellow
            blue = static_cast<BYTE>(blue - step);
            red = static_cast<BYTE>(red + step);
            if (red + step > 255) {
                phase = 0;
            }
            break;
        }
    }

    D3DCOLOR AsColor() const {  // alpha 0
        return (static_cast<D3DCOLOR>(red) << 16) | (static_cast<D3DCOLOR>(green) << 8) | blue;
    }
};

LineColor lineColor;

// Byte i of the frame as point i of the line.
void PlacePoint(ColoredVertex* vertex, UINT index, BYTE value) {
    vertex->x = static_cast<float>(index) * PointSpacing + LineBottom;
    vertex->y = static_cast<float>(value) * HeightPerByte + LineBottom;
    vertex->z = 0.0f;
}

}  // namespace

SpinningLineEffect::SpinningLineEffect() {
    // A frame drawn before the first data shows silence rather than whatever memory held.
    for (UINT i = 0; i < PointCount; ++i) {
        PlacePoint(&vertices[i], i, 0);
        vertices[i].color = 0;
    }
}

bool SpinningLineEffect::Create(IDirect3D8* direct3dObject, IDirect3DDevice8* renderDevice, HWND window) {
    if (direct3dObject == nullptr || renderDevice == nullptr) {
        return false;
    }
    device = renderDevice;
    direct3d = direct3dObject;
    if (created == 1) {
        return true;
    }
    SetDeviceStates(window);
    if (FAILED(CreateDeviceObjects())) {
        return false;
    }
    created = 1;
    return true;
}

HRESULT SpinningLineEffect::SetDeviceStates(HWND /*window*/) {
    // The vertex colours are drawn as they are.
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    return S_OK;
}

HRESULT SpinningLineEffect::CreateDeviceObjects() {
    IDirect3DVertexBuffer8* buffer = nullptr;
    const HRESULT result = device->CreateVertexBuffer(BufferBytes, 0, ColoredVertexFormat, D3DPOOL_DEFAULT, &buffer);
    if (FAILED(result) || buffer == nullptr) {
        return E_FAIL;
    }
    vertexBuffer = buffer;
    return S_OK;
}

void SpinningLineEffect::Update(const BYTE* data1, const BYTE* /*data2*/) {
    if (data1 == nullptr) {
        return;
    }
    for (UINT i = 0; i < PointCount; ++i) {
        PlacePoint(&vertices[i], i, data1[i]);
    }
}

void SpinningLineEffect::Render() {
    if (created == 0) {
        return;
    }
    lineColor.Advance();
    const D3DCOLOR color = lineColor.AsColor();
    for (ColoredVertex& vertex : vertices) {
        vertex.color = color;
    }

    BYTE* locked = nullptr;
    if (FAILED(vertexLock.Lock(vertexBuffer, 0, BufferBytes, &locked, 0))) {
        return;
    }
    std::memcpy(locked, vertices, BufferBytes);
    if (FAILED(vertexLock.Unlock(vertexBuffer))) {
        return;  // neither drawn nor presented; the next frame unlocks it first
    }

    // From here on a failing call only spoils this frame; the next one starts afresh.
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00000000, 1.0f, 0);
    device->BeginScene();
    SetFrameTransforms();
    device->SetStreamSource(0, vertexBuffer, sizeof(ColoredVertex));
    device->SetVertexShader(ColoredVertexFormat);
    device->DrawPrimitive(D3DPT_LINESTRIP, 0, PointCount - 1);
    device->EndScene();
    device->Present(nullptr, nullptr, nullptr, nullptr);
}

void SpinningLineEffect::SetFrameTransforms() {
    D3DMATRIX matrix;
    // The angle follows the clock alone, so two frames in the same millisecond look the same.
    RotationYMatrix(&matrix, ClockAngle(timeGetTime(), RadiansPerMillisecond));
    device->SetTransform(D3DTS_WORLD, &matrix);

    const D3DVECTOR eye = {0.0f, 4.0f, -4.0f};
    const D3DVECTOR target = {0.0f, -1.0f, 0.0f};
    const D3DVECTOR up = {0.0f, 1.0f, 0.0f};
    LookAtMatrixLH(&matrix, &eye, &target, &up);
    device->SetTransform(D3DTS_VIEW, &matrix);

    // Aspect 1 whatever the window: the picture is stretched to fill it.
    PerspectiveFovMatrixLH(&matrix, 0.7853982f, 1.0f, 1.0f, 200.0f);
    device->SetTransform(D3DTS_PROJECTION, &matrix);
}

void SpinningLineEffect::ReleaseDeviceObjects() {
    device->SetRenderState(D3DRS_LIGHTING, TRUE);
    if (vertexBuffer != nullptr) {
        vertexBuffer->Release();
        vertexBuffer = nullptr;
    }
    vertexLock.Forget();
    created = 0;
}

void SpinningLineEffect::Release() {
    if (created == 1) {
        ReleaseDeviceObjects();
    }
}
