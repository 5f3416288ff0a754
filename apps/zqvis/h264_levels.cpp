/*
 * Finds the first H.264 level that can hold a picture size and rate, and words the refusal when
 * that level lies above what common players decode. Sizes are counted in macroblocks of 16x16
 * pixels. The table runs from the lowest level to the highest, and both functions depend on that
 * order: one takes the first match as the lowest, the other compares positions in the table.
 */
#include "apps/zqvis/h264_levels.h"

#include <cmath>
#include <cstring>

namespace {

// Maximum macroblock rate and frame size per level.
constexpr H264Level Levels[] = {
    {"1", 1485, 99},        {"1.1", 3000, 396},       {"1.2", 6000, 396},        {"1.3", 11880, 396},
    {"2", 11880, 396},      {"2.1", 19800, 792},      {"2.2", 20250, 1620},      {"3", 40500, 1620},
    {"3.1", 108000, 3600},  {"3.2", 216000, 5120},    {"4", 245760, 8192},       {"4.1", 245760, 8192},
    {"4.2", 522240, 8704},  {"5", 589824, 22080},     {"5.1", 983040, 36864},    {"5.2", 2073600, 36864},
    {"6", 4177920, 139264}, {"6.1", 8355840, 139264}, {"6.2", 16711680, 139264},
};
constexpr const char* HighestPlayable = "5.2";

// Rounds up, as a partly covered macroblock counts whole: 1080 pixels give 1095 / 16 = 68.
long Macroblocks(int pixels) { return (static_cast<long>(pixels) + 15) / 16; }

}  // namespace

const H264Level* LowestH264Level(int width, int height, int fps) {
    if (width <= 0 || height <= 0 || fps <= 0) {
        return nullptr;
    }
    const long across = Macroblocks(width);
    const long down = Macroblocks(height);
    const long frame = across * down;
    for (const H264Level& level : Levels) {
        // Neither side may be longer than the square root of eight frames' worth of macroblocks.
        const auto longestSide = static_cast<long>(std::sqrt(8.0 * static_cast<double>(level.macroblocksPerFrame)));
        // 1920x1080 at 60 is 120 x 68 = 8160 macroblocks a frame and 489600 a second: level 4
        // holds the frame but not the rate (245760), so 4.2 is the answer.
        if (frame <= level.macroblocksPerFrame && across <= longestSide && down <= longestSide &&
            frame * fps <= level.macroblocksPerSecond) {
            return &level;
        }
    }
    return nullptr;
}

std::string UnplayableSizeReason(int width, int height, int fps) {
    const H264Level* level = LowestH264Level(width, height, fps);
    const H264Level* playable = nullptr;
    for (const H264Level& candidate : Levels) {
        if (std::strcmp(candidate.name, HighestPlayable) == 0) {
            playable = &candidate;
        }
    }
    // Both pointers point into Levels, so the smaller one is the lower level. A null level goes on
    // to the message as "beyond 6.2".
    if (level != nullptr && level <= playable) {
        return {};
    }
    return std::to_string(width) + "x" + std::to_string(height) + " at " + std::to_string(fps) +
           " fps needs H.264 level " + (level != nullptr ? level->name : "beyond 6.2") +
           ", which most players cannot decode; they stop at level " + HighestPlayable +
           " (up to 4096x2304 pixels a frame, 3840x2160 up to 60 fps): choose a smaller --size or a lower --fps";
}
