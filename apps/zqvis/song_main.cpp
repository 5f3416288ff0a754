// zqvis-song: writes the demo's own piece of music to a WAV file.
#include <cstdio>
#include <string>

#include "apps/zqvis/command_line.h"
#include "apps/zqvis/demo_song.h"

// Reads the command line in one pass, then makes the song at 44100 samples a second and writes it.
// The song is generated only after all arguments have been accepted, so a wrong argument leaves no
// file behind. Exit status is 0 for success or help, 2 for wrong arguments and 1 when the file
// cannot be written.
int main(int argc, char** argv) {
    long seconds = 20;
    std::string output;
    Arguments arguments(argc, argv, 1);
    std::string error;
    while (!arguments.Done()) {
        const std::string option = arguments.Next();
        std::string text;
        if (option == "--help" || option == "-h") {
            std::printf(
                "usage: zqvis-song OUT.wav [--seconds N]\n"
                "Writes a generated piece of music (a beat, a bass line and a melody) as a WAV file.\n\n"
                "  --seconds N   its length, 1 to 600 (default 20)\n");
            return 0;
        } else if (option == "--seconds") {
            if (!arguments.Value(&text, &error) || !ParseInteger(text, 1, 600, &seconds)) {
                std::fprintf(stderr, "zqvis-song: --seconds takes a number from 1 to 600\n");
                return 2;
            }
        } else if (output.empty() && option.rfind("-", 0) != 0) {
            // Only the first name without a leading dash is the output; a second one falls through
            // to the error below.
            output = option;
        } else {
            std::fprintf(stderr, "zqvis-song: unexpected '%s' (see --help)\n", option.c_str());
            return 2;
        }
    }
    if (output.empty()) {
        std::fprintf(stderr, "zqvis-song: give the WAV file to write (see --help)\n");
        return 2;
    }
    if (!WriteWavFile(output, MakeDemoSong(static_cast<double>(seconds), 44100), &error)) {
        std::fprintf(stderr, "zqvis-song: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
