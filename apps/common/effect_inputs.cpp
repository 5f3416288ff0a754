#include "apps/common/effect_inputs.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "effects/module_random.h"
#include "platform/win32/host_window.h"

namespace {

constexpr std::size_t Bands = 576;

// Frame f: a travelling hill over a slope. For the newer effects it is quiet, middling and loud in
// turn (8 frames each), so the fountains' loudness thresholds are crossed.
std::vector<BYTE> GoldenFrameData(EffectKind kind, int f) {
    std::vector<BYTE> data(Bands);
    const int loudness = kind == SpinningLineKind ? 1 : (f / 8) % 3;
    for (std::size_t i = 0; i < data.size(); ++i) {
        const int hill = static_cast<int>((i * 7 + static_cast<std::size_t>(f) * 11) % 256);
        const int value = hill > 127 ? 255 - hill : hill;
        data[i] = static_cast<BYTE>(loudness == 0 ? value / 8 : loudness == 1 ? value : 2 * value);
    }
    return data;
}

struct GoldenRun {
    int frames;
    uint32_t millisecondsPerFrame;
    std::vector<int> checked;
};

}  // namespace

EffectInputs GoldenInputs(EffectKind kind) {
    // Effect 0's colour cycle is 255 frames; the curtains' cycles 126 (kind 4) and 127 frames a
    // phase (kind 5); the afterimage ring fills in about 44 frames at 40 ms.
    static const std::array<GoldenRun, EffectKindCount> Runs = {{
        {255, 97, {0, 1, 42, 85, 128, 170, 254}},  // SpinningLineKind
        {60, 40, {0, 1, 10, 30, 59}},              // FountainKind
        {60, 40, {0, 1, 10, 30, 59}},              // MirrorFountainKind
        {60, 40, {0, 1, 10, 30, 59}},              // CurveFountainKind
        {130, 40, {0, 1, 40, 80, 126}},            // CurveCurtainKind
        {130, 40, {0, 1, 40, 80, 129}},            // FogCurveCurtainKind
        {110, 40, {0, 1, 20, 50, 109}},            // AfterimageKind
    }};
    const GoldenRun& run = Runs.at(static_cast<std::size_t>(kind));
    EffectInputs inputs;
    inputs.width = GoldenWidth;
    inputs.height = GoldenHeight;
    inputs.frames = run.frames;
    inputs.millisecondsPerFrame = run.millisecondsPerFrame;
    inputs.checked = run.checked;
    inputs.data = [kind](int frame) { return GoldenFrameData(kind, frame); };
    return inputs;
}

EffectInputs CutAfterFrame(EffectInputs inputs, int last) {
    inputs.frames = std::min(inputs.frames, last + 1);
    std::erase_if(inputs.checked, [last](int frame) { return frame > last; });
    return inputs;
}

void StartReproducibleRun() {
    UseVirtualClock(1);
    SetVirtualTime(0);
    ResetModuleRandom();
}

void EndReproducibleRun() { UseVirtualClock(0); }

void DriveEffectFrame(EffectManager& manager, const EffectInputs& inputs, int frame) {
    SetVirtualTime(static_cast<uint32_t>(frame) * inputs.millisecondsPerFrame);
    const std::vector<BYTE> data = inputs.data(frame);
    manager.UpdateEffect(data.data(), data.data());
    manager.RenderEffect(inputs.millisecondsPerFrame);
}
