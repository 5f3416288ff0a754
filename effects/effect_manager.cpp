/*
 * Routes the start, update, render and release calls to one of seven effect classes, chosen by a
 * switch on currentKind. The shown effects share method names but no base class, so the templates
 * below supply the common steps for whichever typed pointer the switch picks. StartEffect sets the
 * kind, and the later calls follow it. After a release the kind remains but its pointer is null,
 * so updates and draws fall through harmlessly until the next start.
 */
#include "effects/effect_manager.h"

#include <new>

#include "effects/afterimage_effect.h"
#include "effects/curve_curtain_effect.h"
#include "effects/curve_fountain_effect.h"
#include "effects/fog_curve_curtain_effect.h"
#include "effects/fountain_effect.h"
#include "effects/mirror_fountain_effect.h"
#include "effects/spinning_line_effect.h"

namespace {

// Creates the kind's object where none exists, then has it make its device objects.
template <typename Effect, typename... CreateArguments>
bool StartKind(Effect*& effect, CreateArguments... arguments) {
    // An object that already exists is kept and only gets Create again, so its Create must cope
    // with a second call.
    if (effect == nullptr) {
        effect = new (std::nothrow) Effect();
        if (effect == nullptr) {
            return false;
        }
    }
    // When Create fails the object stays allocated and the pointer set; a later ReleaseKind or a
    // retry with the same kind deals with it.
    return effect->Create(arguments...);
}

template <typename Effect>
void UpdateKind(Effect* effect, const BYTE* data1, const BYTE* data2) {
    if (effect != nullptr) {
        effect->Update(data1, data2);
    }
}

template <typename Effect>
void RenderKind(Effect* effect) {
    if (effect != nullptr) {
        effect->Render();
    }
}

// Kinds 1 and 2 step their particles by the measured frame time before they draw.
template <typename Effect>
void RenderTimedKind(Effect* effect, DWORD frameTime) {
    if (effect != nullptr) {
        // Must precede Render, which feeds the particles with the step stored here.
        effect->SetFrameTime(static_cast<INT>(frameTime));
        effect->Render();
    }
}

template <typename Effect>
void ReleaseKind(Effect*& effect) {
    if (effect != nullptr) {
        // Release has to come before delete, because the effects' destructors free only the object
        // and not its device objects. The pointer is a reference to the manager's member, so
        // nulling it makes a repeated release do nothing and the next start create afresh.
        effect->Release();
        delete effect;
        effect = nullptr;
    }
}

}  // namespace

EffectManager::EffectManager() = default;

// Releasing the current kind is enough, since StartEffect releases the old effect before it
// changes kind.
EffectManager::~EffectManager() { ReleaseCurrentEffect(); }

bool EffectManager::StartEffect(IDirect3D8* direct3d, IDirect3DDevice8* device, HWND window, const char* /*name*/,
                                EffectKind kind, DWORD dataSize1, DWORD /*dataSize2*/) {
    // The render thread releases before every start; should it not, the old effect must not
    // outlive its kind and leak its device objects.
    if (kind != currentKind) {
        // Runs while currentKind still names the old effect, as the release picks its pointer by
        // that value. Going from 3 to 5, curveFountain is freed here; after the assignment below,
        // the switch would look at fogCurveCurtain instead.
        ReleaseCurrentEffect();
    }
    // Stored even for an unknown kind: after a start with 7 the switches all take their default
    // branch.
    currentKind = kind;
    switch (kind) {
    case SpinningLineKind: return StartKind(spinningLine, direct3d, device, window);
    case FountainKind: return StartKind(fountain, direct3d, device, window, dataSize1);
    case MirrorFountainKind: return StartKind(mirrorFountain, direct3d, device, window, dataSize1);
    case CurveFountainKind: return StartKind(curveFountain, direct3d, device, window, dataSize1);
    case CurveCurtainKind: return StartKind(curveCurtain, direct3d, device, window);
    case FogCurveCurtainKind: return StartKind(fogCurveCurtain, direct3d, device, window);
    case AfterimageKind: return StartKind(afterimage, direct3d, device, window, dataSize1);
    default: return false;
    }
}

void EffectManager::UpdateEffect(const FrameBlocks& blocks) {
    const BYTE* data1 = blocks.spectrum;
    const BYTE* data2 = blocks.waveform;
    switch (currentKind) {
    case SpinningLineKind: UpdateKind(spinningLine, data1, data2); break;
    case FountainKind: UpdateKind(fountain, data1, data2); break;
    case MirrorFountainKind: UpdateKind(mirrorFountain, data1, data2); break;
    case CurveFountainKind: UpdateKind(curveFountain, data1, data2); break;
    case CurveCurtainKind: UpdateKind(curveCurtain, data1, data2); break;
    case FogCurveCurtainKind: UpdateKind(fogCurveCurtain, data1, data2); break;
    case AfterimageKind: UpdateKind(afterimage, data1, data2); break;
    default: break;
    }
}

int EffectManager::RenderEffect(DWORD frameTime) {
    switch (currentKind) {
    case SpinningLineKind: RenderKind(spinningLine); break;
    case FountainKind: RenderTimedKind(fountain, frameTime); break;
    case MirrorFountainKind: RenderTimedKind(mirrorFountain, frameTime); break;
    case CurveFountainKind: RenderKind(curveFountain); break;
    case CurveCurtainKind: RenderKind(curveCurtain); break;
    case FogCurveCurtainKind: RenderKind(fogCurveCurtain); break;
    case AfterimageKind: RenderKind(afterimage); break;
    default: break;
    }
    return 0;
}

void EffectManager::ReleaseCurrentEffect() {
    switch (currentKind) {
    case SpinningLineKind: ReleaseKind(spinningLine); break;
    case FountainKind: ReleaseKind(fountain); break;
    case MirrorFountainKind: ReleaseKind(mirrorFountain); break;
    case CurveFountainKind: ReleaseKind(curveFountain); break;
    case CurveCurtainKind: ReleaseKind(curveCurtain); break;
    case FogCurveCurtainKind: ReleaseKind(fogCurveCurtain); break;
    case AfterimageKind: ReleaseKind(afterimage); break;
    default: break;
    }
}
