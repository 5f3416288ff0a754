/*
 * Checks the conversion between RGB and hue, lightness and saturation from the smallest helpers up
 * to the in-place colour adjustment. The helper tests pin tie-breaking and the hue ramp, the next
 * ones convert known colours and take them back again, and the last ones shift whole colours and
 * repeat small shifts. Most tests walk a table of cases and name the current row in a trace, so a
 * failed expectation can be matched to its input. Hues are in degrees; lightness and saturation
 * run from 0 to 1.
 */
#include "effects/color_hls.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

namespace {

constexpr float Tolerance = 1e-6f;

TEST(MaxMinOf3, PickTheExtremeAndTheFirstOfEqualArguments) {
    // Signed zeros compare equal, so their sign tells which argument came back.
    struct Case {
        float a, b, c, max, min;
    };
    const Case cases[] = {
        {1, 2, 3, 3, 1},
        {3, 2, 1, 3, 1},
        {2, 3, 1, 3, 1},
        {-1, -5, 4, 4, -5},
        {0.0f, -0.0f, -0.0f, 0.0f, 0.0f},   // a wins every tie
        {-0.0f, 0.0f, 0.0f, -0.0f, -0.0f},  // a wins every tie
        {0.0f, 1, 0.0f, 1, 0.0f},
        {1, -0.0f, 0.0f, 1, -0.0f},   // a > b: b wins a tie with c for the minimum
        {-1, 0.0f, -0.0f, 0.0f, -1},  // a < b: b wins a tie with c for the maximum
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << ", " << c.b << ", " << c.c);
        // Comparing bits is what makes the signed-zero rows work: a float comparison treats 0.0f
        // and -0.0f as equal and would pass whichever argument came back.
        EXPECT_EQ(std::bit_cast<uint32_t>(MaxOf3(c.a, c.b, c.c)), std::bit_cast<uint32_t>(c.max));
        EXPECT_EQ(std::bit_cast<uint32_t>(MinOf3(c.a, c.b, c.c)), std::bit_cast<uint32_t>(c.min));
    }
}

TEST(RgbToHls, ConvertsTheColourCircle) {
    struct Case {
        const char* name;
        float r, g, b, hue, lightness, saturation;
    };
    // Muted orange, worked through: max 0.6 and min 0.2 give lightness 0.4, saturation 0.4 / 0.8 =
    // 0.5 and hue 60 * (0.4 - 0.2) / 0.4 = 30. Colours with equal channels have no hue, and -1
    // marks that.
    const Case cases[] = {
        {"red", 1, 0, 0, 0, 0.5f, 1},
        {"yellow", 1, 1, 0, 60, 0.5f, 1},
        {"green", 0, 1, 0, 120, 0.5f, 1},
        {"cyan", 0, 1, 1, 180, 0.5f, 1},
        {"blue", 0, 0, 1, 240, 0.5f, 1},
        {"magenta: red wins the tie, -60 becomes 300", 1, 0, 1, 300, 0.5f, 1},
        {"dark red: saturation over max + min", 0.5f, 0, 0, 0, 0.25f, 1},
        {"pale red: saturation over 2 - max - min", 1, 0.5f, 0.5f, 0, 0.75f, 1},
        {"muted orange", 0.6f, 0.4f, 0.2f, 30, 0.4f, 0.5f},
        {"grey", 0.3f, 0.3f, 0.3f, -1, 0.3f, 0},
        {"black", 0, 0, 0, -1, 0, 0},
        {"white", 1, 1, 1, -1, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No row expects 99, so an output that the call leaves unwritten fails the checks.
        float hue = 99, lightness = 99, saturation = 99;
        RgbToHls(c.r, c.g, c.b, &hue, &lightness, &saturation);
        // Hue needs a wider margin than lightness, as neighbouring floats near 300 are already
        // about 3e-5 apart.
        EXPECT_NEAR(hue, c.hue, 1e-4f);
        EXPECT_NEAR(lightness, c.lightness, Tolerance);
        EXPECT_NEAR(saturation, c.saturation, 1e-5f);
    }
}

TEST(HlsChannel, RampsBetweenPAndQAndWrapsOncePerDirection) {
    const float p = 0.2f, q = 0.8f;
    struct Case {
        float hue, expected;
    };
    // With p = 0.2 and q = 0.8, hue 30 gives 0.2 + 0.6 * 30 / 60 = 0.5, and 210 gives the same
    // from (240 - 210) / 60. Hue -500 becomes -140 and gives 0.2 - 0.6 * 140 / 60 = -1.2, so the
    // result is not clamped to p..q.
    const Case cases[] = {
        {0, p},         {30, 0.5f},                             // half way up the rising ramp
        {59.99f, 0.8f}, {60, q},    {179.99f, q}, {180, q},     // the falling ramp starts at q
        {210, 0.5f},    {240, p},   {359, p},     {370, 0.3f},  // taken as 10
        {-10, p},                                               // taken as 350
        {-330, 0.5f},                                           // taken as 30
        {800, p},                                               // one period off only: 440, at or above 240
        {-500, -1.2f},  // one period on only: -140, on the rising ramp's extension
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "hue " << c.hue);
        EXPECT_NEAR(HlsChannel(p, q, c.hue), c.expected, 1e-4f);
    }
}

TEST(HlsToRgb, InvertsRgbToHls) {
    // The grey entry sends the hue marker -1 back through HlsToRgb, which must still return equal
    // channels.
    const float colours[][3] = {{1, 0, 0},           {0.2f, 0.7f, 0.4f}, {0.9f, 0.85f, 0.1f},
                                {0.05f, 0.1f, 0.6f}, {0.5f, 0.5f, 0.5f}, {1, 0.4f, 0.9f}};
    for (const auto& colour : colours) {
        SCOPED_TRACE(testing::Message() << colour[0] << ", " << colour[1] << ", " << colour[2]);
        float hue, lightness, saturation, r = -1, g = -1, b = -1;
        RgbToHls(colour[0], colour[1], colour[2], &hue, &lightness, &saturation);
        HlsToRgb(&r, &g, &b, hue, lightness, saturation);
        EXPECT_NEAR(r, colour[0], 1e-5f);
        EXPECT_NEAR(g, colour[1], 1e-5f);
        EXPECT_NEAR(b, colour[2], 1e-5f);
    }
}

TEST(AdjustColorHLS, TurnsTheHueAndMovesLightnessAndSaturation) {
    struct Case {
        const char* name;
        FloatColor input;
        float hueShift, lightness, saturation;
        FloatColor expected;
    };
    // Lightness moves by a share of the remaining distance, not by a plain sum: red has lightness
    // 0.5, and 0.5 takes it to 0.5 + 0.5 * (1 - 0.5) = 0.75, where adding would already give
    // white.
    const Case cases[] = {
        {"green by 120 is blue", {0, 1, 0, 0.25f}, 120, 0, 0, {0, 0, 1, 0.25f}},
        {"red by 120 is green", {1, 0, 0, 1}, 120, 0, 0, {0, 1, 0, 1}},
        {"blue by 120 wraps to red", {0, 0, 1, 1}, 120, 0, 0, {1, 0, 0, 1}},
        {"red by -60 is magenta", {1, 0, 0, 1}, -60, 0, 0, {1, 0, 1, 1}},
        {"grey ignores the hue", {0.4f, 0.4f, 0.4f, 1}, 77, 0, 0, {0.4f, 0.4f, 0.4f, 1}},
        {"black ignores the hue", {0, 0, 0, 1}, 200, 0, 0, {0, 0, 0, 1}},
        {"white ignores the hue", {1, 1, 1, 1}, 45, 0, 0, {1, 1, 1, 1}},
        {"saturation -1 makes grey", {0.9f, 0.1f, 0.3f, 1}, 0, 0, -1, {0.5f, 0.5f, 0.5f, 1}},
        {"lightness 1 makes white", {0.2f, 0.6f, 0.3f, 1}, 30, 1, 0, {1, 1, 1, 1}},
        {"lightness -1 makes black", {0.2f, 0.6f, 0.3f, 1}, 30, -1, 0, {0, 0, 0, 1}},
        {"saturation 1 makes pure", {0.6f, 0.4f, 0.4f, 1}, 0, 0, 1, {1, 0, 0, 1}},
        {"lightness 0.5 half way to white", {1, 0, 0, 1}, 0, 0.5f, 0, {1, 0.5f, 0.5f, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The call changes its argument in place, so each row works on a copy and keeps the input
        // for the alpha check.
        FloatColor colour = c.input;
        AdjustColorHLS(&colour, c.hueShift, c.lightness, c.saturation);
        EXPECT_NEAR(colour.r, c.expected.r, 1e-5f);
        EXPECT_NEAR(colour.g, c.expected.g, 1e-5f);
        EXPECT_NEAR(colour.b, c.expected.b, 1e-5f);
        // Alpha must come through bit for bit, without any tolerance.
        EXPECT_EQ(std::bit_cast<uint32_t>(colour.a), std::bit_cast<uint32_t>(c.input.a));
    }
}

TEST(AdjustColorHLS, SmallStepsGoRoundTheCircleAndBack) {
    // 288 steps of 1.25 degrees make a full turn, as the particle effects take it.
    FloatColor colour = {0.8f, 0.3f, 0.1f, 1};
    // Every step starts from the RGB result of the one before, so rounding errors add up over the
    // 288 conversions; hence the looser 1e-3 below.
    for (int step = 0; step < 288; ++step) {
        AdjustColorHLS(&colour, 1.25f, 0, 0);
    }
    EXPECT_NEAR(colour.r, 0.8f, 1e-3f);
    EXPECT_NEAR(colour.g, 0.3f, 1e-3f);
    EXPECT_NEAR(colour.b, 0.1f, 1e-3f);
}

}  // namespace
