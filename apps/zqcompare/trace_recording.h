// Writing the traces that the comparison replays: the effects as the render thread draws them
// (virtual clock, fixed data, a fresh module) and the small device scenes.
#pragma once

#include <string>
#include <vector>

#include "apps/common/effect_inputs.h"
#include "apps/common/png_image.h"
#include "apps/zqcompare/device_scenes.h"
#include "effects/effect_kind.h"

inline constexpr int TraceWidth = 240;
inline constexpr int TraceHeight = 180;

// The comparison's own inputs: `frames` frames at TraceWidth x TraceHeight, 40 ms a frame (97 ms for
// the spinning line, which turns slowly), two moving peaks over a quiet floor that grow louder over
// the first frames, so the fountains' thresholds are crossed early.
EffectInputs ComparisonInputs(EffectKind kind, int frames);

// Records effect `kind` driven by `inputs` for inputs.frames frames on a fresh run. False, with the
// reason in *error, when the effect does not start or the trace is not written. The process must
// not have run an effect before (effects keep state module-wide). The frames presented while
// recording go to *presented when it is given.
bool RecordEffectTrace(EffectKind kind, const EffectInputs& inputs, const std::string& path, std::string* error,
                       std::vector<RgbaImage>* presented = nullptr);
bool RecordSceneTrace(const DeviceScene& scene, const std::string& path, std::string* error,
                      std::vector<RgbaImage>* presented = nullptr);
