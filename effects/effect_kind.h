// Which effect the player chose: 0 to 6, as passed to SetEffect.
#pragma once

#include "platform/win32.h"

using EffectKind = INT;

// Effect numbers; the player selects them by these values.
inline constexpr EffectKind SpinningLineKind = 0;
inline constexpr EffectKind FountainKind = 1;
inline constexpr EffectKind MirrorFountainKind = 2;
inline constexpr EffectKind CurveFountainKind = 3;
inline constexpr EffectKind CurveCurtainKind = 4;
inline constexpr EffectKind FogCurveCurtainKind = 5;
inline constexpr EffectKind AfterimageKind = 6;
inline constexpr EffectKind EffectKindCount = 7;
