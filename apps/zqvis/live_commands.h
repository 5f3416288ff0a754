// `zqvis play FILE` and `zqvis capture`: the live visualisation in a window, fed by a song
// through the sound card or by an input device.
#pragma once

#include <cstdio>
#include <functional>

#include "apps/zqvis/live_player.h"

void PrintPlayUsage(std::FILE* to);
void PrintCaptureUsage(std::FILE* to);

// Run the subcommands on argv[first] onwards and return the exit status; `onFrame` (for tests)
// is told after every frame shown.
int PlayCommand(int argc, char** argv, int first, const std::function<void(const LiveStatus&)>& onFrame = {});
int CaptureCommand(int argc, char** argv, int first, const std::function<void(const LiveStatus&)>& onFrame = {});
