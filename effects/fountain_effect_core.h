// What effects 1 to 3 have in common: the device they draw on, a particle fountain with the
// sprite texture it is drawn with, the loudness of the last frame, and the steps of creating,
// feeding, drawing and releasing that fountain. The effects hold one each.
#pragma once

#include "effects/geometry.h"
#include "effects/host_folder.h"
#include "effects/loudness.h"
#include "pixels/pixel_codec.h"  // FloatColor
#include "platform/d3d8.h"

class ParticleFountain;

struct FountainShape {
    UINT batchSize;
    UINT bufferCapacity;
    float floorHeight;
};

// The two views of effects 2 and 3: the scene mirrored in a horizontal plane, then directly
// from a camera on the -z axis looking along +z.
struct MirroredViews {
    Plane floorPlane{};
    D3DMATRIX viewTranslation{};
};

// How a loudness figure picks the particles' colour and the extra particles launched: green
// below `greenBelow`, red above `redAbove`, yellow when both hold and black when neither does.
struct LoudnessBands {
    double greenBelow;
    double redAbove;
    INT greenExtra;
    INT yellowExtra;
    INT redExtra;
    INT blackExtra;
};

class FountainEffectCore {
public:
    FountainEffectCore(INT initialEmitCount, float initialFrameSeconds)
        : baseEmitCount(initialEmitCount), frameSeconds(initialFrameSeconds) {}

    // The byte count of the first data buffer; one beyond INT's range reads nothing.
    void SetDataLength(DWORD dataSize1);
    // Keeps the factory object and the device; false, keeping nothing new, when either is null.
    bool Attach(IDirect3D8* direct3dObject, IDirect3DDevice8* renderDevice);

    // Create of effects 2 and 3: the data length is kept and the folder entered before the
    // Direct3D object and device are checked.
    template <typename Effect>
    bool CreateFor(Effect* effect, IDirect3D8* direct3dObject, IDirect3DDevice8* renderDevice, HWND window,
                   DWORD dataSize1, const FountainShape& shape, WORD picture) {
        SetDataLength(dataSize1);
        EnterHostProgramFolder();
        if (!Attach(direct3dObject, renderDevice)) {
            return false;
        }
        return CreateFor(effect, window, shape, picture);
    }

    // The rest of an effect's Create once the objects are kept: its device states, the fountain,
    // the sprite, then the effect's own device objects. Any failure releases all the effect made.
    template <typename Effect>
    bool CreateFor(Effect* effect, HWND window, const FountainShape& shape, WORD picture) {
        if (created == 1) {
            return true;
        }
        effect->SetDeviceStates(window);
        if (!MakeFountainAndSprite(shape, picture) || FAILED(effect->CreateDeviceObjects())) {
            effect->ReleaseDeviceObjects();
            return false;
        }
        created = 1;
        return true;
    }

    // frameSeconds from the last frame's milliseconds, less `lessSeconds`; never below 0.
    void SetFrameSeconds(INT frameTime, float lessSeconds);
    // The fountain's point buffer: 0, or E_FAIL.
    HRESULT CreateFountainBuffer();
    // The loudness of the first dataLength bytes of data1; no data leaves it as it was.
    void MeasureLoudness(const BYTE* data1);
    // Releases the sprite and the fountain and clears the created flag; states are left alone.
    void ReleaseFountainAndSprite();
    // Effects 1 and 2: lighting back on as well.
    void ReleaseWithLighting();
    void Release();  // ReleaseWithLighting when created

    // SetDeviceStates of effects 2 and 3: lighting off and the views placed.
    HRESULT SetMirrorStates(MirroredViews* views, float mirrorHeight, float cameraHeight, float cameraDistance);
    void SetSpriteStageStates();
    // One step of the fountain: frameSeconds on, emitCount (below 0: none) launched from just
    // above the middle of the floor, fading to white.
    void Feed(INT emitCount, const FloatColor& color, float launchSpeed);
    // The sprite texture set and the fountain drawn. Its result is not needed: a pass that failed
    // leaves the fountain's buffer safe for the next, whose lock first unlocks it.
    void DrawSprites();
    // The fountain blended additively, mirrored and then directly, whatever either pass gives.
    void DrawMirrored(const MirroredViews& views);

    IDirect3D8* direct3d = nullptr;      // kept, not otherwise used
    IDirect3DDevice8* device = nullptr;  // the render thread's, not owned
    DWORD created = 0;
    IDirect3DTexture8* texture = nullptr;  // owned
    ParticleFountain* fountain = nullptr;  // owned
    INT baseEmitCount;
    float frameSeconds;  // particle time step of the coming frame
    INT dataLength = 0;
    INT level = SilentLevel;

private:
    bool MakeFountainAndSprite(const FountainShape& shape, WORD picture);
};

// The colour and extra count of a loudness figure. Compared in double, so that a figure just
// past a threshold is not rounded back onto it.
FloatColor BandColor(double figure, const LoudnessBands& bands, INT* extra);

// Adds `step` degrees to the hue angle (back to 0 once above 360) and turns `color` by it.
void TurnHue(float* hueAngle, float step, FloatColor* color);
