// The module's own random numbers, 0 to 32767, so that both builds launch the same particles
// (the C libraries' rand() differ in range and sequence). Seeded once for the module's life.
#pragma once

inline constexpr int ModuleRandomMax = 32767;

// The next number of the module-wide sequence. Render thread only.
int ModuleRandom();

// Tests only: starts the sequence over. Not exported by the module.
void ResetModuleRandom();
