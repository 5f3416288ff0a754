// `zqvis render FILE -o OUT.mp4`: a song to a video file, offline.
#pragma once

#include <cstdio>

void PrintRenderUsage(std::FILE* to);
// Runs the subcommand on argv[first] onwards; returns the exit status.
int RenderCommand(int argc, char** argv, int first);
