// Writing the traces that the comparison replays: the effects as the render thread draws them
// (virtual clock, fixed data, a fresh module) and the small device scenes.
#pragma once

#include <string>
#include <vector>

#include "apps/common/png_image.h"
#include "apps/zqcompare/device_scenes.h"
#include "effects/effect_kind.h"

inline constexpr int TraceWidth = 240;
inline constexpr int TraceHeight = 180;

// False, with the reason in *error, when the effect does not start or the trace is not written.
// The process must not have run an effect before (effects keep state module-wide). The frames
// presented while recording go to *presented when it is given.
bool RecordEffectTrace(EffectKind kind, int frames, const std::string& path, std::string* error,
                       std::vector<RgbaImage>* presented = nullptr);
bool RecordSceneTrace(const DeviceScene& scene, const std::string& path, std::string* error,
                      std::vector<RgbaImage>* presented = nullptr);
