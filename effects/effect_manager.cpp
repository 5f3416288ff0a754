#include "effects/effect_manager.h"

#include <new>

#include "effects/spinning_line_effect.h"

EffectManager::EffectManager() = default;

EffectManager::~EffectManager() {
    ReleaseCurrentEffect();
}

bool EffectManager::StartEffect(IDirect3D8* direct3d, IDirect3DDevice8* device, HWND window,
                                const char* /*name*/, EffectKind kind, DWORD /*dataSize1*/,
                                DWORD /*dataSize2*/) {
    // The render thread releases before every start; should it not, the old effect must not
    // outlive its kind and leak its device objects.
    if (kind != currentKind) {
        ReleaseCurrentEffect();
    }
    currentKind = kind;
    switch (kind) {
    case SpinningLineKind:
        if (spinningLine == nullptr) {
            spinningLine = new (std::nothrow) SpinningLineEffect();
            if (spinningLine == nullptr) {
                return false;
            }
        }
        return spinningLine->Create(direct3d, device, window);
    default:
        return false;
    }
}

void EffectManager::UpdateEffect(const BYTE* data1, const BYTE* data2) {
    switch (currentKind) {
    case SpinningLineKind:
        if (spinningLine != nullptr) {
            spinningLine->Update(data1, data2);
        }
        break;
    default:
        break;
    }
}

int EffectManager::RenderEffect(DWORD /*frameTime*/) {
    switch (currentKind) {
    case SpinningLineKind:
        if (spinningLine != nullptr) {
            spinningLine->Render();
        }
        break;
    default:
        break;
    }
    return 0;
}

void EffectManager::ReleaseCurrentEffect() {
    switch (currentKind) {
    case SpinningLineKind:
        if (spinningLine != nullptr) {
            spinningLine->Release();
            delete spinningLine;
            spinningLine = nullptr;
        }
        break;
    default:
        break;
    }
}
