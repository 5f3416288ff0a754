#include "effects/module_random.h"

#include <cstdint>

namespace {

// A 32-bit linear congruential generator (Knuth's multiplier, an odd increment); its low bits
// are weak, so the numbers are taken from bits 16 to 30.
constexpr std::uint32_t Seed = 1;
std::uint32_t randomState = Seed;

}  // namespace

int ModuleRandom() {
    randomState = randomState * 1664525u + 1013904223u;
    return static_cast<int>((randomState >> 16) & static_cast<std::uint32_t>(ModuleRandomMax));
}

void ResetModuleRandom() { randomState = Seed; }
