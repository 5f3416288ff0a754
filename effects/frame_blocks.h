// One frame of the player's data as the effects receive it: the two byte blocks that MakeVisual
// copied, each as long as the player said in SetEffect (the module pads short ones with zeros).
//
// - spectrum (block one, the first buffer): one unsigned byte per frequency band of the audio of
//   this moment, 0 for silence. It is the only block the effects read: the lines and curves of
//   kinds 0, 3, 4 and 5 draw its first 264 bytes as heights, and kinds 1, 2, 3 and 6 sum the
//   squares of all of it into their loudness figure.
// - waveform (block two, the second buffer): the latest samples of the same moment, one
//   unsigned byte each, 128 for silence. No effect reads it.
#pragma once

#include "platform/win32.h"

struct FrameBlocks {
    const BYTE* spectrum;
    const BYTE* waveform;
};
