/*
 * Holds what the fountain effects share: the particle fountain, its sprite texture, the loudness
 * level and the frame's time step. An effect attaches the device, makes the fountain and sprite,
 * then the fountain's buffer; each frame it measures loudness, turns the level into a colour with
 * BandColor and TurnHue, feeds the fountain and draws it. The device pointer is used unchecked in
 * the drawing methods, so they need a successful Attach first.
 */
#include "effects/fountain_effect_core.h"

#include <climits>
#include <new>

#include "effects/color_hls.h"
#include "effects/module_pictures_handle.h"
#include "effects/particle_fountain.h"
#include "texture/bitmap_resource.h"

namespace {

constexpr FloatColor White = {1.0f, 1.0f, 1.0f, 1.0f};
constexpr D3DVECTOR Emitter = {0.0f, 0.5f, 0.0f};
constexpr float FullCircle = 360.0f;

}  // namespace

void FountainEffectCore::SetDataLength(DWORD dataSize1) {
    // A size that INT cannot hold, such as 0x80000000, becomes 0 instead of a negative length.
    dataLength = dataSize1 > static_cast<DWORD>(INT_MAX) ? 0 : static_cast<INT>(dataSize1);
}

// Stores both pointers or neither. No reference is added, so the caller must keep the device alive
// until the release is done.
bool FountainEffectCore::Attach(IDirect3D8* direct3dObject, IDirect3DDevice8* renderDevice) {
    if (direct3dObject == nullptr || renderDevice == nullptr) {
        return false;
    }
    device = renderDevice;
    direct3d = direct3dObject;
    return true;
}

// Overwrites the fountain and texture pointers, so earlier ones must be released first. On false
// the fountain may already exist; ReleaseFountainAndSprite copes with such a half-made state.
bool FountainEffectCore::MakeFountainAndSprite(const FountainShape& shape, WORD picture) {
    fountain = new (std::nothrow) ParticleFountain(shape.batchSize, shape.bufferCapacity, shape.floorHeight);
    if (fountain == nullptr) {
        return false;
    }
    texture = nullptr;
    const HRESULT result = CreateTextureFromBitmapResource(device, PicturesModule(), MAKEINTRESOURCEA(picture),
                                                           &texture);
    return SUCCEEDED(result) && texture != nullptr;
}

void FountainEffectCore::SetFrameSeconds(INT frameTime, float lessSeconds) {
    // With lessSeconds 0.01, 16 ms gives 0.006 s, while 5 ms gives -0.005, which is raised to 0 so
    // that time never runs backwards.
    const float seconds = static_cast<float>(frameTime) * 0.001f - lessSeconds;
    frameSeconds = seconds < 0.0f ? 0.0f : seconds;
}

HRESULT FountainEffectCore::CreateFountainBuffer() {
    if (fountain == nullptr || FAILED(fountain->CreateDeviceObjects(device))) {
        return E_FAIL;
    }
    return S_OK;
}

void FountainEffectCore::MeasureLoudness(const BYTE* data1) {
    // Null data keeps the level of the previous frame.
    if (data1 != nullptr) {
        level = LoudnessLevel(data1, dataLength);
    }
}

void FountainEffectCore::ReleaseFountainAndSprite() {
    if (texture != nullptr) {
        texture->Release();
        texture = nullptr;
    }
    if (fountain != nullptr) {
        fountain->ReleaseDeviceObjects();
        delete fountain;
        fountain = nullptr;
    }
    // Makes Render and a second Release return early.
    created = 0;
}

void FountainEffectCore::ReleaseWithLighting() {
    if (device != nullptr) {
        // Undoes the lighting switch-off made by SetDeviceStates.
        device->SetRenderState(D3DRS_LIGHTING, TRUE);
    }
    ReleaseFountainAndSprite();
}

void FountainEffectCore::Release() {
    if (created == 1) {
        ReleaseWithLighting();
    }
}

void FountainEffectCore::SetSpriteStageStates() {
    device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    // Multiplies the sprite by the vertex colour, which is how particles get their tint.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
}

void FountainEffectCore::Feed(INT emitCount, const FloatColor& color, float launchSpeed) {
    // Quiet frames subtract from the base count; a result of -3 cast straight to UINT would ask
    // for over four billion particles.
    const UINT count = emitCount > 0 ? static_cast<UINT>(emitCount) : 0;
    fountain->Update(frameSeconds, count, color, White, launchSpeed, Emitter);
}

void FountainEffectCore::DrawSprites() {
    device->SetTexture(0, texture);
    fountain->Render(device);
}

HRESULT FountainEffectCore::SetMirrorStates(MirroredViews* views, float mirrorHeight, float cameraHeight,
                                            float cameraDistance) {
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    // The plane y = mirrorHeight: for 0.1 it reads y - 0.1 = 0. The view then shifts the world
    // opposite to the camera's position.
    views->floorPlane = {0.0f, 1.0f, 0.0f, -mirrorHeight};
    TranslationMatrix(&views->viewTranslation, 0.0f, -cameraHeight, cameraDistance);
    return S_OK;
}

void FountainEffectCore::DrawMirrored(const MirroredViews& views) {
    D3DMATRIX mirrorView;
    ReflectionMatrix(&mirrorView, &views.floorPlane);
    // Reflection comes first, then the camera's translation, because the plane is given in world
    // space.
    MultiplyMatrices(&mirrorView, &mirrorView, &views.viewTranslation);

    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    // One plus one adds colours, so black sprites vanish; with depth writes off, sprites do not
    // hide one another.
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    device->SetTransform(D3DTS_VIEW, &mirrorView);
    DrawSprites();
    // This view stays set on return, and effect 3 draws its line with it.
    device->SetTransform(D3DTS_VIEW, &views.viewTranslation);
    DrawSprites();
    device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
}

// Both tests can hold or fail together, depending on how the limits lie. Effect 1 (green below 5,
// red above 2.5) gives yellow for 3; effect 3 (below 5, above 10) gives black for 7. The
// comparisons are strict, so exactly 10 in effect 3 is still black.
FloatColor BandColor(double figure, const LoudnessBands& bands, INT* extra) {
    const bool green = figure < bands.greenBelow;
    const bool red = figure > bands.redAbove;
    if (green) {
        *extra = red ? bands.yellowExtra : bands.greenExtra;
    } else {
        *extra = red ? bands.redExtra : bands.blackExtra;
    }
    return {red ? 1.0f : 0.0f, green ? 1.0f : 0.0f, 0.0f, 1.0f};
}

void TurnHue(float* hueAngle, float step, FloatColor* color) {
    *hueAngle += step;
    // Restarts at 0 and drops the excess: with step 1.25, 360 is still used and 361.25 becomes 0.
    if (*hueAngle > FullCircle) {
        *hueAngle = 0.0f;
    }
    // Turns by the whole accumulated angle, not the step, since callers pass a fresh band colour
    // each frame.
    AdjustColorHLS(color, *hueAngle, 0.0f, 0.0f);
}
