#include "effects/afterimage_effect.h"

#include <algorithm>
#include <cstring>

#include "effects/geometry.h"
#include "effects/host_folder.h"
#include "effects/loudness.h"
#include "effects/module_pictures_handle.h"
#include "effects/vertex_types.h"
#include "resources/resource_ids.h"
#include "texture/bitmap_resource.h"
#include "texture/texture_from_memory.h"

namespace {

static_assert(AfterimageEffect::SquareBytes == AfterimageEffect::SquareVertexCount * sizeof(TexturedVertex));

constexpr DWORD TurnPeriod = 2000;  // ms: one quarter turn, there or back
constexpr float FractionPerMillisecond = 0.0005f;
constexpr float QuarterTurn = 1.5707964f;

constexpr float TargetPerLevel = 0.008333334f;  // 1/120: level 120 brings the square to z = -3
constexpr float SinkPerFrame = 0.05f;           // of the target, once the sound has dropped
constexpr DWORD PulseWindow = 2000;             // ms over which the copies take the nearest depth

constexpr float FadePerMillisecond = 0.0005f;
constexpr float StoredAlpha = 0.8f;
constexpr float MinimumAlpha = 0.1f;  // reached 1750 ms after a copy is stored
constexpr float CurrentAlpha = 0.83f;

// Both squares: 6 x 6 at z = 1, drawn as a fan of two triangles.
constexpr TexturedVertex Square[AfterimageEffect::SquareVertexCount] = {
    {-3.0f, -3.0f, 1.0f, 1.0f, 1.0f},
    {-3.0f, 3.0f, 1.0f, 0.0f, 1.0f},
    {3.0f, 3.0f, 1.0f, 0.0f, 0.0f},
    {3.0f, -3.0f, 1.0f, 1.0f, 0.0f},
};

// The ambient light's colour walks through ten phases, one channel at a time, up to 255 less a
// step or down to 128 plus a step. Module-wide, so a restarted effect continues the walk.
struct AmbientColor {
    enum Channel { Red, Green, Blue };
    struct Phase {
        Channel channel;
        bool rising;
    };
    static constexpr Phase Phases[] = {{Blue, true}, {Red, false}, {Green, true},  {Red, true}, {Blue, false},
                                       {Red, false}, {Blue, true}, {Green, false}, {Red, true}, {Blue, false}};
    static constexpr INT PhaseCount = sizeof(Phases) / sizeof(Phases[0]);

    BYTE channels[3] = {255, 0, 0};
    BYTE step = 5;
    INT phase = 0;

    void Advance() {
        const Phase& current = Phases[phase];
        BYTE& value = channels[current.channel];
        bool done = false;
        if (current.rising) {
            value = static_cast<BYTE>(value + step);
            done = value + step >= 255;
        } else {
            value = static_cast<BYTE>(value - step);
            done = value - step <= 128;
        }
        if (done) {
            phase = (phase + 1) % PhaseCount;
        }
    }

    D3DCOLOR AsColor() const {  // alpha 0
        return (static_cast<D3DCOLOR>(channels[Red]) << 16) | (static_cast<D3DCOLOR>(channels[Green]) << 8) |
               channels[Blue];
    }
};

// Four two-second periods: up a quarter turn, back, up again and on to a half turn.
struct TurnState {
    INT state = 0;
    float previousFraction = 0.0f;
    bool previousSet = false;

    float Angle(float fraction) {
        if (!previousSet) {
            previousFraction = fraction;
            previousSet = true;
        }
        // The fraction only falls when a new period has begun since the last frame.
        const bool wrapped = fraction < previousFraction;
        previousFraction = fraction;
        if (wrapped) {
            state = (state + 1) % 4;
            if (state == 0) {
                return 0.0f;  // the cycle begins again from the square's rest
            }
        }
        switch (state) {
        case 1: return QuarterTurn - fraction * QuarterTurn;
        case 3: return (fraction + 1.0f) * QuarterTurn;
        default: return fraction * QuarterTurn;
        }
    }
};

// The square's pull towards the viewer: jumps up with the sound and sinks slowly. The copies
// take the nearest depth of the current two-second window.
struct Pulse {
    float follower = 0.0f;
    DWORD windowStart = 0;
    float windowDepth = 0.0f;
    bool windowStartSet = false;

    // The current square's z for this frame.
    float Advance(INT level, DWORD now) {
        const float target = static_cast<float>(level) * TargetPerLevel;
        if (follower > target) {
            follower = follower - SinkPerFrame * target;
        } else {
            follower = target;
        }
        const float pull = std::min(follower, 1.0f);
        if (!windowStartSet) {
            windowStart = now;
            windowStartSet = true;
        }
        const float z = 1.0f - (pull + 1.0f) * (pull + 1.0f);
        // Unsigned, so a window that spans the clock's wrap still closes on time.
        if (now - windowStart > PulseWindow) {
            windowStart = now;
            windowDepth = z;
        } else {
            windowDepth = std::min(windowDepth, z);
        }
        return z;
    }
};

AmbientColor ambientColor;
TurnState turnState;
Pulse pulse;

float AlphaAtAge(DWORD age) { return (1.0f - static_cast<float>(age) * FadePerMillisecond) * StoredAlpha; }

void SetBlendStates(IDirect3DDevice8* device) {
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
}

// Copies the square at depth z into locked buffer memory.
void CopySquare(BYTE* locked, float z) {
    TexturedVertex vertices[AfterimageEffect::SquareVertexCount];
    std::memcpy(vertices, Square, sizeof(vertices));
    for (TexturedVertex& vertex : vertices) {
        vertex.z = z;
    }
    std::memcpy(locked, vertices, sizeof(vertices));
}

HRESULT CreateSquareBuffer(IDirect3DDevice8* device, IDirect3DVertexBuffer8** buffer) {
    IDirect3DVertexBuffer8* made = nullptr;
    if (FAILED(device->CreateVertexBuffer(AfterimageEffect::SquareBytes, 0, TexturedVertexFormat, D3DPOOL_DEFAULT,
                                          &made)) ||
        made == nullptr) {
        return E_FAIL;
    }
    *buffer = made;  // held from here on, so a failed fill is released with the rest
    VertexBufferLock lock;
    BYTE* locked = nullptr;
    if (FAILED(lock.Lock(made, 0, AfterimageEffect::SquareBytes, &locked, 0))) {
        return E_FAIL;
    }
    CopySquare(locked, Square[0].z);
    return FAILED(lock.Unlock(made)) ? E_FAIL : S_OK;  // still locked: it could never be drawn
}

HRESULT CreateTargaTexture(IDirect3DDevice8* device, HMODULE module, IDirect3DTexture8** texture) {
    const HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(IDT_AFTERIMAGE_FLOWER), ZQ_TGA_RESOURCE_TYPE);
    if (found == nullptr) {
        return E_FAIL;
    }
    const DWORD size = SizeofResource(module, found);
    const HGLOBAL loaded = LoadResource(module, found);
    const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
    if (bytes == nullptr || size == 0) {
        return E_FAIL;
    }
    IDirect3DTexture8* made = nullptr;
    if (FAILED(CreateTextureFromImageMemory(device, bytes, size, &made)) || made == nullptr) {
        return E_FAIL;
    }
    *texture = made;
    return S_OK;
}

template <typename Object>
void ReleaseAndClear(Object** object) {
    if (*object != nullptr) {
        (*object)->Release();
        *object = nullptr;
    }
}

}  // namespace

void ResetAfterimageModuleState() {
    ambientColor = AmbientColor{};
    turnState = TurnState{};
    pulse = Pulse{};
}

AfterimageEffect::AfterimageEffect() : level(SilentLevel), afterimages{} {}

bool AfterimageEffect::Create(IDirect3D8* direct3dObject, IDirect3DDevice8* renderDevice, HWND window,
                              INT frameLength) {
    if (direct3dObject == nullptr || renderDevice == nullptr) {
        return false;
    }
    device = renderDevice;
    dataLength = frameLength;
    direct3d = direct3dObject;
    if (created == 1) {
        return true;
    }
    SetDeviceStates(window);
    if (FAILED(CreateDeviceObjects())) {
        ReleaseDeviceObjects();
        return false;
    }
    created = 1;
    return true;
}

HRESULT AfterimageEffect::SetDeviceStates(HWND /*window*/) {
    EnterHostProgramFolder();
    // Lighting stays on with no light set: every vertex takes the ambient colour and the
    // material's alpha, which the texture's colour and alpha are multiplied by.
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    SetBlendStates(device);
    return S_OK;
}

HRESULT AfterimageEffect::CreateDeviceObjects() {
    const HMODULE pictures = PicturesModule();
    IDirect3DTexture8* emblem = nullptr;
    if (FAILED(CreateTextureFromBitmapResource(device, pictures, MAKEINTRESOURCEA(IDB_AFTERIMAGE_EMBLEM), &emblem)) ||
        emblem == nullptr) {
        return E_FAIL;
    }
    backdropTexture = emblem;
    if (FAILED(CreateTargaTexture(device, pictures, &imageTexture))) {
        return E_FAIL;
    }
    if (FAILED(CreateSquareBuffer(device, &backdropBuffer)) || FAILED(CreateSquareBuffer(device, &imageBuffer))) {
        return E_FAIL;
    }
    return S_OK;
}

void AfterimageEffect::Update(const BYTE* data1, const BYTE* /*data2*/) { level = LoudnessLevel(data1, dataLength); }

void AfterimageEffect::Render() {
    if (created == 0) {
        return;
    }
    // The results of the drawing calls are not needed: a failing call spoils only this frame.
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00000000, 1.0f, 0);
    device->BeginScene();
    const D3DMATRIX turn = ComputeTurn();
    ambientColor.Advance();
    device->SetRenderState(D3DRS_AMBIENT, ambientColor.AsColor());

    // The backdrop is drawn under the transforms the previous frame left behind.
    device->SetTexture(0, backdropTexture);
    SetBlendStates(device);
    SetMaterialAlpha(1.0f);
    device->SetStreamSource(0, backdropBuffer, sizeof(TexturedVertex));
    device->SetVertexShader(TexturedVertexFormat);
    device->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2);

    device->SetTexture(0, imageTexture);
    SetBlendStates(device);
    const DWORD now = timeGetTime();
    const float z = pulse.Advance(level, now);
    StoreOrFadeAfterimages(now, turn, pulse.windowDepth);

    // Newest first, oldest last; a failed unlock ends the drawing, and what was drawn is shown.
    bool drawing = true;
    for (UINT n = RingSize; drawing && n-- > 0;) {
        const Afterimage& entry = afterimages[(newestAfterimage + n + 1) % RingSize];
        if (entry.alpha >= MinimumAlpha) {
            drawing = DrawImageSquare(entry.alpha, entry.depth, entry.world);
        }
    }
    if (drawing) {
        DrawImageSquare(CurrentAlpha, z, turn);
    }

    // For the frames that follow.
    SetFrameTransforms();
    device->EndScene();
    device->Present(nullptr, nullptr, nullptr, nullptr);
}

void AfterimageEffect::StoreOrFadeAfterimages(DWORD now, const D3DMATRIX& turn, float depth) {
    // At most one copy is stored per frame, in the first faded entry after the newest. The walk
    // goes on from the entry just stored, so the entries right after it keep last frame's alpha.
    bool storedThisFrame = false;
    for (UINT i = 0; i < RingSize; ++i) {
        const UINT index = (newestAfterimage + 1 + i) % RingSize;
        Afterimage& entry = afterimages[index];
        // Unsigned: an age across the clock's wrap is still the time that passed.
        entry.alpha = entry.live ? AlphaAtAge(now - entry.stamp) : 0.0f;
        if (entry.alpha < MinimumAlpha) {
            entry.live = false;
            if (!storedThisFrame) {
                storedThisFrame = true;
                newestAfterimage = index;
                entry.world = turn;
                entry.depth = depth;
                entry.stamp = now;
                entry.alpha = StoredAlpha;
                entry.live = true;
            }
        }
    }
}

bool AfterimageEffect::DrawImageSquare(float alpha, float depth, const D3DMATRIX& world) {
    BYTE* locked = nullptr;
    if (FAILED(imageLock.Lock(imageBuffer, 0, SquareBytes, &locked, 0))) {
        return true;
    }
    SetMaterialAlpha(alpha);
    CopySquare(locked, depth);
    if (FAILED(imageLock.Unlock(imageBuffer))) {
        return false;
    }
    device->SetTransform(D3DTS_WORLD, &world);
    device->SetStreamSource(0, imageBuffer, sizeof(TexturedVertex));
    device->SetVertexShader(TexturedVertexFormat);
    device->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2);
    return true;
}

D3DMATRIX AfterimageEffect::ComputeTurn() {
    const float fraction = static_cast<float>(timeGetTime() % TurnPeriod) * FractionPerMillisecond;
    D3DMATRIX turn;
    YawPitchRollMatrix(&turn, 0.0f, 0.0f, turnState.Angle(fraction));
    return turn;
}

void AfterimageEffect::SetMaterialAlpha(float alpha) {
    D3DMATERIAL8 material{};
    material.Diffuse = {1.0f, 1.0f, 1.0f, alpha};
    material.Ambient = {1.0f, 1.0f, 1.0f, alpha};
    device->SetMaterial(&material);
}

void AfterimageEffect::SetFrameTransforms() {
    D3DMATRIX matrix;
    const D3DVECTOR eye = {0.0f, 0.0f, -5.0f};
    const D3DVECTOR target = {0.0f, 0.0f, 0.0f};
    const D3DVECTOR up = {0.0f, 1.0f, 0.0f};
    LookAtMatrixLH(&matrix, &eye, &target, &up);
    device->SetTransform(D3DTS_VIEW, &matrix);

    // Aspect 1 whatever the window: the picture is stretched to fill it.
    PerspectiveFovMatrixLH(&matrix, 0.7853982f, 1.0f, 1.0f, 200.0f);
    device->SetTransform(D3DTS_PROJECTION, &matrix);
}

void AfterimageEffect::ReleaseDeviceObjects() {
    ReleaseAndClear(&imageBuffer);
    ReleaseAndClear(&backdropBuffer);
    imageLock.Forget();
    ReleaseAndClear(&backdropTexture);
    ReleaseAndClear(&imageTexture);
    created = 0;
}

void AfterimageEffect::Release() {
    if (created == 1) {
        ReleaseDeviceObjects();
    }
}
