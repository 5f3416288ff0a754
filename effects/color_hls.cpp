/*
 * Adjusts a colour by turning red, green and blue into hue in degrees, lightness and saturation,
 * changing those, and converting back. The shifted hue is passed on unwrapped, and HlsChannel
 * wraps it for each channel.
 */
#include "effects/color_hls.h"

namespace {

constexpr float GreyHue = -1.0f;
constexpr float OneSixtieth = 0.016666668f;

// Moves value towards 1 for adjustment > 0, towards 0 otherwise.
float Adjust(float value, float adjustment) {
    // With an adjustment from -1 to 1, a value in 0 to 1 stays there: 0.4 becomes 0.7 for 0.5, and
    // 0.2 for -0.5.
    if (adjustment > 0.0f) {
        return value + adjustment * (1.0f - value);
    }
    return (adjustment + 1.0f) * value;
}

}  // namespace

float MaxOf3(float a, float b, float c) {
    if (a >= b) {
        return a >= c ? a : c;
    }
    return b >= c ? b : c;
}

float MinOf3(float a, float b, float c) {
    if (a > b) {
        return b <= c ? b : c;
    }
    return a <= c ? a : c;
}

void RgbToHls(float r, float g, float b, float* hue, float* lightness, float* saturation) {
    const float max = MaxOf3(r, g, b);
    const float min = MinOf3(r, g, b);
    const float l = (max + min) * 0.5f;
    *lightness = l;
    // Greys leave here, so delta below is never zero for them to divide by.
    if (max == min) {
        *saturation = 0.0f;
        *hue = GreyHue;
        return;
    }
    // For (1, 0.5, 0), lightness is 0.5, delta and saturation are 1, and hue is 0.5 x 60 = 30.
    const float delta = max - min;
    *saturation = l <= 0.5f ? delta / (max + min) : delta / (2.0f - max - min);
    float h;
    if (r == max) {
        h = (g - b) / delta;
    } else if (g == max) {
        h = 2.0f + (b - r) / delta;
    } else {
        h = 4.0f + (r - g) / delta;
    }
    h = h * 60.0f;
    // Red largest with blue above green gives a negative hue: (1, 0, 0.5) gives -30, stored as
    // 330.
    if (h < 0.0f) {
        h = h + 360.0f;
    }
    *hue = h;
}

// Rises from p to q over 0 to 60 degrees, holds q to 180, falls back to p by 240 and stays there.
// With the 120-degree offsets, HlsToRgb's hue must lie within -240 to 600.
float HlsChannel(float p, float q, float hue) {
    // One period back in each direction at most; callers stay within that.
    if (hue > 360.0f) {
        hue = hue - 360.0f;
    }
    if (hue < 0.0f) {
        hue = hue + 360.0f;
    }
    if (hue < 60.0f) {
        return p + (q - p) * hue * OneSixtieth;
    }
    if (hue < 180.0f) {
        return q;
    }
    if (hue < 240.0f) {
        return p + (q - p) * (240.0f - hue) * OneSixtieth;
    }
    return p;
}

void HlsToRgb(float* r, float* g, float* b, float hue, float lightness, float saturation) {
    // q and p are the largest and smallest channel values, with lightness midway between them.
    const float q = lightness <= 0.5f ? lightness * (1.0f + saturation)
                                      : lightness + saturation - lightness * saturation;
    const float p = 2.0f * lightness - q;
    if (saturation == 0.0f) {
        *r = *g = *b = lightness;
        return;
    }
    *r = HlsChannel(p, q, hue + 120.0f);
    *g = HlsChannel(p, q, hue);
    *b = HlsChannel(p, q, hue - 120.0f);
}

void AdjustColorHLS(FloatColor* color, float hueShift, float lightnessAdjustment, float saturationAdjustment) {
    float hue, lightness, saturation;
    RgbToHls(color->r, color->g, color->b, &hue, &lightness, &saturation);
    hue = hue + hueShift;  // no wrap: HlsChannel brings it back
    saturation = Adjust(saturation, saturationAdjustment);
    lightness = Adjust(lightness, lightnessAdjustment);
    HlsToRgb(&color->r, &color->g, &color->b, hue, lightness, saturation);
}
