// The H.264 level a video's size and rate need, and whether the players people have decode it:
// phones, browsers and television sets stop at level 5.2 (for example 4096x2304 at 56 frames a
// second); level 6 sizes such as 4096x4096 play almost nowhere.
#pragma once

#include <string>

struct H264Level {
    const char* name;
    long macroblocksPerSecond;
    long macroblocksPerFrame;
};

// The lowest level whose limits hold `width` x `height` at `fps`; nullptr when none does.
const H264Level* LowestH264Level(int width, int height, int fps);

// Empty when common players decode such a video; otherwise why not, and what fits.
std::string UnplayableSizeReason(int width, int height, int fps);
