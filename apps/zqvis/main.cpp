// zqvis: the player of the zq_visual module. It drives the module only through its six exports
// and a host window, as a player drives the module on Windows.
#include <cstdio>
#include <cstring>
#include <string>

#ifdef ZQVIS_LIVE
#include "apps/zqvis/live_commands.h"
#endif
#include "apps/zqvis/render_command.h"

namespace {

// Writes to stdout when help was asked for and to stderr when the command is missing, so an error
// never mixes with piped output.
void PrintUsage(std::FILE* to) {
    std::fprintf(to,
                 "usage: zqvis COMMAND [options]\n"
                 "Shows the zq_visual module's effects moving with music.\n\n"
                 "commands:\n"
                 "  play FILE                play a song with the visualisation in a window\n"
                 "  capture                  show the visualisation of live sound from an input\n"
                 "  render FILE -o OUT.mp4   render a song's visualisation to a video file, offline\n\n"
                 "Each command takes --help for its own options; all of them follow.\n\n");
#ifdef ZQVIS_LIVE
    PrintPlayUsage(to);
    std::fprintf(to, "\n");
    PrintCaptureUsage(to);
    std::fprintf(to, "\n");
#else
    // Says why two of the commands listed above have no options here.
    std::fprintf(to, "(play and capture are missing from this build: it was made without SDL2)\n\n");
#endif
    PrintRenderUsage(to);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        PrintUsage(stderr);
        return 2;
    }
    // argv[1] exists, because the check above has returned for anything shorter. Help is matched
    // here only as the first word; "zqvis play --help" goes on to PlayCommand.
    const std::string command = argv[1];
    if (command == "--help" || command == "-h" || command == "help") {
        PrintUsage(stdout);
        return 0;
    }
#ifdef ZQVIS_LIVE
    if (command == "play") {
        // The 2 is the index of the first argument after the command's name, where the subcommand
        // begins to parse.
        return PlayCommand(argc, argv, 2);
    }
    if (command == "capture") {
        return CaptureCommand(argc, argv, 2);
    }
#else
    if (command == "play" || command == "capture") {
        // A known command that this build lacks gets its own message and status 1, while an
        // unknown word ends with 2 below.
        std::fprintf(stderr, "zqvis: this build has no %s: it was made without SDL2 (Debian: libsdl2-dev)\n",
                     command.c_str());
        return 1;
    }
#endif
    // Outside the ZQVIS_LIVE condition, so rendering is available in both builds.
    if (command == "render") {
        return RenderCommand(argc, argv, 2);
    }
    std::fprintf(stderr, "zqvis: no command '%s' (see zqvis --help)\n", command.c_str());
    return 2;
}
