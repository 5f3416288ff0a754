// A short piece of music made up on the spot, so the demo needs no file from elsewhere: four
// bars of A minor, F, C and G at 120 beats a minute, with a kick, snare and hats, a bass line and
// a melody; a quiet start, a loud middle and a quiet end, so every effect shows both.
#pragma once

#include "apps/zqvis/audio_clip.h"

// Stereo at `sampleRate`, `seconds` long (at least one beat). The same arguments always give
// the same samples.
AudioClip MakeDemoSong(double seconds, int sampleRate);
