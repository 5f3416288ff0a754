#include "effects/curtain_scene.h"

#include <cstring>

#include "effects/host_folder.h"
#include "effects/module_pictures_handle.h"
#include "texture/bitmap_resource.h"

namespace {

constexpr float CurveLeft = -1.6f;
constexpr float CurvePointSpacing = 0.07f;
constexpr float CurveBottom = -2.0f;
constexpr float CurveTextureStep = 0.02f;
constexpr float BytesPerCurvePoint = 5.28f;  // 50 points over bytes 0 to 258

// The backdrop's u moves by the scroll every frame and never wraps back; a float as large as
// this range still places the texture to a few hundredths of a texel. Only past it, after some
// fourteen minutes at 60 frames a second, are whole repeats of the texture (which the device's
// wrap addressing cannot tell apart) taken off, so that u never grows coarse.
constexpr float BackdropURange = 1024.0f;

constexpr float FieldOfView = 0.7853982f;  // pi / 4
constexpr float NearPlane = 1.0f;
constexpr float FarPlane = 200.0f;

constexpr D3DCOLORVALUE White = {1.0f, 1.0f, 1.0f, 1.0f};
constexpr D3DCOLORVALUE Black = {0.0f, 0.0f, 0.0f, 0.0f};

// The whole buffer locked for reading and writing; null when the lock failed.
BYTE* LockWhole(VertexBufferLock& lock, IDirect3DVertexBuffer8* buffer, UINT bytes) {
    BYTE* locked = nullptr;
    lock.Lock(buffer, 0, bytes, &locked, 0);
    return locked;
}

// Clearing the caller's pointer makes a second call do nothing, so ReleaseDeviceObjects can run on
// a scene that was only partly made.
template <typename Object>
void ReleaseAndClear(Object** object) {
    if (*object != nullptr) {
        (*object)->Release();
        *object = nullptr;
    }
}

// Once the u values leave the range, as many whole repeats as the range is wide come off all
// four together, and they are laid out again from the first as the quad was made, so that their
// roundings cannot drift apart.
void KeepWithinRange(TexturedVertex (&quad)[4], const TexturedVertex (&made)[4]) {
    float lowest = quad[0].u;
    float highest = quad[0].u;
    for (const TexturedVertex& vertex : quad) {
        lowest = vertex.u < lowest ? vertex.u : lowest;
        highest = vertex.u > highest ? vertex.u : highest;
    }
    float shift = 0.0f;
    if (lowest < -BackdropURange) {
        shift = BackdropURange;
    } else if (highest > BackdropURange) {
        shift = -BackdropURange;
    } else {
        return;
    }
    const float first = quad[0].u + shift;
    for (size_t i = 0; i < 4; ++i) {
        quad[i].u = first + (made[i].u - made[0].u);
    }
}

}  // namespace

CurtainScene::CurtainScene(const CurtainLook& curtainLook) : look(curtainLook) {}

bool CurtainScene::Create(IDirect3D8* direct3dObject, IDirect3DDevice8* renderDevice) {
    if (direct3dObject == nullptr || renderDevice == nullptr) {
        return false;
    }
    direct3d = direct3dObject;
    device = renderDevice;
    if (created == 1) {
        return true;
    }
    if (FAILED(SetDeviceStates()) || FAILED(CreateDeviceObjects())) {
        // created is still 0, so Release would do nothing; whatever was made before the failure
        // has to be freed here.
        ReleaseDeviceObjects();
        return false;
    }
    created = 1;
    return true;
}

HRESULT CurtainScene::SetDeviceStates() {
    if (device == nullptr) {  // Create has not been given one
        return E_FAIL;
    }
    EnterHostProgramFolder();
    // A mirrored view reverses the winding of the triangles, so culling could drop the backdrop or
    // its image.
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    // Lighting stays on: the material and the ambient light colour everything.
    curveMirrorPlane = look.curveMirror;
    quadMirrorPlane = look.quadMirror;
    return S_OK;
}

// Each object is stored in its member as soon as it exists, so the caller can free a partial set
// with ReleaseDeviceObjects after a failure. Call it with none held, since the pointers are
// overwritten without a release.
HRESULT CurtainScene::CreateDeviceObjects() {
    if (device == nullptr) {
        return E_FAIL;
    }
    IDirect3DTexture8* picture = nullptr;
    if (FAILED(CreateTextureFromBitmapResource(device, PicturesModule(), MAKEINTRESOURCEA(look.picture), &picture)) ||
        picture == nullptr) {
        return E_FAIL;
    }
    texture = picture;

    // Usage 0, not write-only, because ScrollBackdrop reads the quad back from the buffer.
    IDirect3DVertexBuffer8* buffer = nullptr;
    if (FAILED(device->CreateVertexBuffer(QuadBytes, 0, TexturedVertexFormat, D3DPOOL_DEFAULT, &buffer)) ||
        buffer == nullptr) {
        return E_FAIL;
    }
    quadBuffer = buffer;
    BYTE* locked = LockWhole(quadLock, quadBuffer, QuadBytes);
    if (locked == nullptr) {
        return E_FAIL;
    }
    std::memcpy(locked, look.quad, QuadBytes);
    if (FAILED(quadLock.Unlock(quadBuffer))) {  // still locked: it could never be drawn
        return E_FAIL;
    }

    buffer = nullptr;
    if (FAILED(device->CreateVertexBuffer(CurveBytes, 0, TexturedVertexFormat, D3DPOOL_DEFAULT, &buffer)) ||
        buffer == nullptr) {
        return E_FAIL;
    }
    curveBuffer = buffer;
    return S_OK;
}

void CurtainScene::Update(const BYTE* data1) {
    if (data1 == nullptr) {
        return;
    }
    // Truncation keeps the last index at 258 (49 x 5.28 = 258.72). Point 10 reads byte 52 and lies
    // at x = -0.9; if that byte is 128 and heightPerByte 0.03125, y is 2.
    for (UINT i = 0; i < CurvePointCount; ++i) {
        const float position = static_cast<float>(i);
        const auto sample = static_cast<UINT>(position * BytesPerCurvePoint);  // 0, 5, 10, ..., 258
        TexturedVertex& point = curvePoints[i];
        point.x = position * CurvePointSpacing + CurveLeft;
        point.y = static_cast<float>(data1[sample]) * look.heightPerByte + CurveBottom;
        point.z = 0.0f;
        point.u = position * CurveTextureStep;
        point.v = position * CurveTextureStep;
    }
}

// Puts the curve back at its base height, undoing the rise that DrawLayers left in the buffer.
bool CurtainScene::LoadCurve() {
    BYTE* locked = LockWhole(curveLock, curveBuffer, CurveBytes);
    if (locked == nullptr) {
        return false;
    }
    std::memcpy(locked, curvePoints, CurveBytes);
    return SUCCEEDED(curveLock.Unlock(curveBuffer));
}

void CurtainScene::DrawFrame(D3DCOLOR curtainAmbient) {
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00000000, 1.0f, 0);
    device->BeginScene();
    // Opaque for the backdrop: the device still holds the material of the last frame's final
    // layer, which may be fully transparent.
    SetMaterial(1.0f);
    // A failed lock or unlock stops the drawing, but the scene is always closed and shown.
    if (ScrollBackdrop()) {
        DrawBackdrop();
        device->SetStreamSource(0, curveBuffer, sizeof(TexturedVertex));
        device->SetVertexShader(TexturedVertexFormat);
        SetFrameTransforms();
        // The backdrop was drawn under the ambient light the caller had set; only the layers take
        // this one.
        device->SetRenderState(D3DRS_AMBIENT, curtainAmbient);
        DrawLayers();
    }
    device->EndScene();
    device->Present(nullptr, nullptr, nullptr, nullptr);
}

// The scrolled u lives only in the buffer, so each frame adds to the last one's result, and a
// newly made buffer starts again from the look's quad.
bool CurtainScene::ScrollBackdrop() {
    BYTE* locked = LockWhole(quadLock, quadBuffer, QuadBytes);
    if (locked == nullptr) {
        return false;
    }
    TexturedVertex quad[4];
    std::memcpy(quad, locked, QuadBytes);
    for (TexturedVertex& vertex : quad) {
        vertex.u += look.backdropScroll;
    }
    KeepWithinRange(quad, look.quad);
    std::memcpy(locked, quad, QuadBytes);
    return SUCCEEDED(quadLock.Unlock(quadBuffer));
}

void CurtainScene::DrawBackdrop() {
    device->SetTexture(0, texture);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);

    // Seen through the camera of the frame before (a zero view on the very first frame).
    TranslationMatrix(&quadWorld, 0.0f, 0.0f, 0.0f);  // the identity
    device->SetTransform(D3DTS_WORLD, &quadWorld);
    device->SetTransform(D3DTS_VIEW, &viewMatrix);
    device->SetStreamSource(0, quadBuffer, sizeof(TexturedVertex));
    device->SetVertexShader(TexturedVertexFormat);
    device->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2);

    D3DMATRIX mirrored;
    ReflectionMatrix(&mirrored, &quadMirrorPlane);
    // Reflection first, then view: the quad is mirrored in world space and seen by the same
    // camera. The output is also the first input, which MultiplyMatrices must allow.
    MultiplyMatrices(&mirrored, &mirrored, &viewMatrix);
    device->SetTransform(D3DTS_VIEW, &mirrored);
    device->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2);
}

void CurtainScene::SetFrameTransforms() {
    D3DMATRIX matrix;
    device->SetTransform(D3DTS_WORLD, look.worldFromClock(&matrix));

    const D3DVECTOR up = {0.0f, 1.0f, 0.0f};
    LookAtMatrixLH(&viewMatrix, &look.eye, &look.target, &up);
    device->SetTransform(D3DTS_VIEW, &viewMatrix);

    // Aspect 1 whatever the window: the picture is stretched to fill it.
    PerspectiveFovMatrixLH(&matrix, FieldOfView, 1.0f, NearPlane, FarPlane);
    device->SetTransform(D3DTS_PROJECTION, &matrix);
}

// Expects the curve's stream, format, world and projection to be set already. The rise is added
// before each draw, so layer 0 already stands one step up: with a rise of 0.015, 100 layers stand
// from 0.015 to 1.5 above the loaded curve.
void CurtainScene::DrawLayers() {
    D3DMATRIX mirrored;
    ReflectionMatrix(&mirrored, &curveMirrorPlane);
    MultiplyMatrices(&mirrored, &mirrored, &viewMatrix);

    const UINT lastPrimitive = CurvePointCount - 1;
    for (UINT layer = 0; layer < look.layerCount; ++layer) {
        SetMaterial(look.layerAlpha(layer));
        // Each layer rises from the one before, in the buffer itself.
        BYTE* locked = LockWhole(curveLock, curveBuffer, CurveBytes);
        if (locked == nullptr) {
            return;
        }
        TexturedVertex points[CurvePointCount];
        std::memcpy(points, locked, CurveBytes);
        for (TexturedVertex& point : points) {
            point.y += look.layerRise;
        }
        std::memcpy(locked, points, CurveBytes);
        if (FAILED(curveLock.Unlock(curveBuffer))) {
            return;
        }

        device->SetTransform(D3DTS_VIEW, &viewMatrix);
        device->DrawPrimitive(D3DPT_LINESTRIP, 0, lastPrimitive);
        device->SetTransform(D3DTS_VIEW, &mirrored);
        device->DrawPrimitive(D3DPT_LINESTRIP, 0, lastPrimitive);
    }
}

// The vertices carry no colour, so with lighting on the material decides: white ambient passes the
// ambient light unchanged, and the diffuse alpha becomes the opacity.
void CurtainScene::SetMaterial(float alpha) {
    D3DMATERIAL8 material{};
    material.Diffuse = White;
    material.Diffuse.a = alpha;
    material.Ambient = White;
    material.Specular = Black;
    material.Emissive = Black;
    material.Power = 0.0f;
    device->SetMaterial(&material);
}

void CurtainScene::ReleaseDeviceObjects() {
    ReleaseAndClear(&curveBuffer);
    ReleaseAndClear(&quadBuffer);
    ReleaseAndClear(&texture);
    // Done once the buffers are gone, so that a lock left open on an old one is not carried over
    // to its successor.
    curveLock.Forget();
    quadLock.Forget();
    created = 0;
}

void CurtainScene::Release() {
    if (created == 1) {
        ReleaseDeviceObjects();
    }
}
