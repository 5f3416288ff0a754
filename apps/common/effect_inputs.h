// What an effect is driven with in a reproducible run: the picture size, the frames, the clock's
// step and each frame's data. The golden frame tests and zqcompare drive the effects with the same
// inputs, so that the comparison with Direct3D 8 measures the frames the golden tests hold.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "effects/effect_kind.h"
#include "effects/effect_manager.h"
#include "platform/win32.h"

struct EffectInputs {
    int width = 0;
    int height = 0;
    int frames = 0;
    uint32_t millisecondsPerFrame = 0;
    std::vector<int> checked;  // the frames worth keeping, ascending
    std::function<std::vector<BYTE>(int frame)> data;
};

inline constexpr int GoldenWidth = 200;
inline constexpr int GoldenHeight = 150;

// The golden frame tests' inputs for each kind: a travelling hill over a slope, with the frames
// they compare with the reference pictures. Throws std::out_of_range for a kind that is none.
EffectInputs GoldenInputs(EffectKind kind);

// `inputs` with the frames after `last` left out.
EffectInputs CutAfterFrame(EffectInputs inputs, int last);

// Puts the module in the state a fresh run starts from: the virtual clock at 0 and the module's
// random numbers from their seed.
void StartReproducibleRun();
// Ends a run: the real clock again.
void EndReproducibleRun();

// Frame `frame` of a run: the clock moves to frame * step, the effect takes the frame's data and
// draws.
void DriveEffectFrame(EffectManager& manager, const EffectInputs& inputs, int frame);
