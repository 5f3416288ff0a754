// Hue-lightness-saturation conversions, used to turn particle colours round the colour circle.
// Hue is in degrees (0 to 360; -1 marks a grey), lightness and saturation 0 to 1. Only r, g
// and b of a FloatColor take part; a is left alone.
#pragma once

#include "pixels/pixel_codec.h"  // FloatColor

// Shifts the hue by hueShift degrees and moves lightness and saturation towards 1 (adjustment
// above 0) or 0 (below 0); each adjustment lies in -1 to 1.
void AdjustColorHLS(FloatColor* color, float hueShift, float lightnessAdjustment, float saturationAdjustment);
void RgbToHls(float r, float g, float b, float* hue, float* lightness, float* saturation);
void HlsToRgb(float* r, float* g, float* b, float hue, float lightness, float saturation);
// One channel of HlsToRgb: the ramp between p and q at the given hue.
float HlsChannel(float p, float q, float hue);
float MaxOf3(float a, float b, float c);
float MinOf3(float a, float b, float c);
