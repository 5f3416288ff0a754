// zqvis: the player of the zq_visual module. It drives the module only through its six exports
// and a host window, as a player drives the module on Windows.
#include <cstdio>
#include <cstring>
#include <string>

#include "apps/zqvis/render_command.h"

namespace {

void PrintUsage(std::FILE* to) {
    std::fprintf(to,
                 "usage: zqvis COMMAND [options]\n"
                 "Shows the zq_visual module's effects moving with music.\n\n"
                 "commands:\n"
                 "  render FILE -o OUT.mp4   render a song's visualisation to a video file, offline\n\n"
                 "Each command takes --help for its own options; all of them follow.\n\n");
    PrintRenderUsage(to);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        PrintUsage(stderr);
        return 2;
    }
    const std::string command = argv[1];
    if (command == "--help" || command == "-h" || command == "help") {
        PrintUsage(stdout);
        return 0;
    }
    if (command == "render") {
        return RenderCommand(argc, argv, 2);
    }
    std::fprintf(stderr, "zqvis: no command '%s' (see zqvis --help)\n", command.c_str());
    return 2;
}
