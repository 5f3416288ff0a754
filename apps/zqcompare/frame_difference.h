// How far one frame is from another: the figures the comparison reports and a picture of the
// difference that a person can read.
#pragma once

#include <array>

#include "apps/common/png_image.h"

// Pixels whose largest channel difference exceeds this many levels count as differing.
inline constexpr int DifferenceThreshold = 8;

struct FrameFigures {
    std::array<double, 3> meanAbsolute{};  // red, green, blue, in levels per pixel
    double shareOverThreshold = 0.0;       // of all pixels, 0 to 1
};

// Both images must have the same size (checked by the caller).
FrameFigures CompareFrames(const RgbaImage& ours, const RgbaImage& theirs);

// Ours, theirs and their difference side by side, each enlarged `scale` times: the difference
// is grey at four times its size, red where it exceeds the threshold.
RgbaImage DifferencePicture(const RgbaImage& ours, const RgbaImage& theirs, int scale);
