/*
 * Both functions judge a pixel by its largest red, green or blue difference and ignore alpha.
 * CompareFrames reduces a pair of frames to averages and a share, while DifferencePicture lays the
 * pair and their difference out as one image. Both index the second image with the first one's
 * width, so the sizes must match.
 */
#include "apps/zqcompare/frame_difference.h"

#include <algorithm>
#include <cstdlib>

FrameFigures CompareFrames(const RgbaImage& ours, const RgbaImage& theirs) {
    FrameFigures figures;
    const size_t pixels = static_cast<size_t>(ours.width) * static_cast<size_t>(ours.height);
    // An empty image keeps the zero figures, since the divisions below need a nonzero count.
    if (pixels == 0) {
        return figures;
    }
    std::array<long long, 3> sums{};
    size_t over = 0;
    for (size_t p = 0; p < pixels; ++p) {
        int largest = 0;
        for (size_t c = 0; c < 3; ++c) {
            const int difference = std::abs(ours.pixels[4 * p + c] - theirs.pixels[4 * p + c]);
            sums[c] += difference;
            largest = std::max(largest, difference);
        }
        // The test is strict: a largest difference of 8 does not count, 9 does.
        over += largest > DifferenceThreshold ? 1 : 0;
    }
    for (size_t c = 0; c < 3; ++c) {
        figures.meanAbsolute[c] = static_cast<double>(sums[c]) / static_cast<double>(pixels);
    }
    figures.shareOverThreshold = static_cast<double>(over) / static_cast<double>(pixels);
    return figures;
}

RgbaImage DifferencePicture(const RgbaImage& ours, const RgbaImage& theirs, int scale) {
    RgbaImage picture;
    picture.width = 3 * ours.width * scale;
    picture.height = ours.height * scale;
    picture.pixels.assign(static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height) * 4, 255);
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            // With width 4 and scale 2 each panel is 8 wide, so x = 13 falls in panel 1, source
            // column 13 % 8 / 2 = 2.
            const int panel = x / (ours.width * scale);
            const size_t source = 4 * (static_cast<size_t>(y / scale) * static_cast<size_t>(ours.width) +
                                       static_cast<size_t>(x % (ours.width * scale) / scale));
            uint8_t* out = &picture.pixels[4 * (static_cast<size_t>(y) * static_cast<size_t>(picture.width) +
                                                static_cast<size_t>(x))];
            if (panel < 2) {
                const RgbaImage& image = panel == 0 ? ours : theirs;
                // Only three channels are copied; alpha stays at the 255 filled in above.
                std::copy_n(&image.pixels[source], 3, out);
                continue;
            }
            int largest = 0;
            for (size_t c = 0; c < 3; ++c) {
                largest = std::max(largest, std::abs(ours.pixels[source + c] - theirs.pixels[source + c]));
            }
            // Grey shows up to 4 * 8 = 32, as larger differences turn red; the clamp keeps the
            // cast in range for those.
            const auto grey = static_cast<uint8_t>(std::min(255, 4 * largest));
            out[0] = largest > DifferenceThreshold ? 255 : grey;
            out[1] = largest > DifferenceThreshold ? 0 : grey;
            out[2] = largest > DifferenceThreshold ? 0 : grey;
        }
    }
    return picture;
}
