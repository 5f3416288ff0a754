#include "apps/zqvis/live_commands.h"

#include <SDL.h>

#include <filesystem>
#include <string>

#include "apps/zqvis/capture_source.h"
#include "apps/zqvis/command_line.h"
#include "apps/zqvis/song_playback.h"
#include "apps/zqvis/visual_session.h"

namespace {

constexpr const char* SharedOptions =
    "  --effect N           the effect to start with, 0 to 6 (default 0)\n"
    "  --size WxH           the window's size, 16x16 to 4096x4096 (default 800x450)\n"
    "  --module PATH        the module library (default: the one built with zqvis, or\n"
    "                       $ZQ_VISUAL_MODULE)\n"
    "  --stats              at the end, print the frames shown per second and the CPU used\n"
    "  -h, --help           this text\n"
    "keys: N / P or Right / Left next and previous effect, 0-6 choose one, F or a double click\n"
    "full screen, Space pause, Q / Esc quit; the window can be resized.\n";

struct LiveCommandLine {
    LiveOptions live;
    std::string song;    // play
    std::string device;  // capture
    bool listDevices = false;
    bool help = false;
};

// Reads the options of both live commands; `capture` allows the capture ones, else the song.
bool ParseLiveCommandLine(int argc, char** argv, int first, bool capture, LiveCommandLine* line, std::string* error) {
    Arguments arguments(argc, argv, first);
    const std::string command = capture ? "capture" : "play";
    while (!arguments.Done()) {
        const std::string option = arguments.Next();
        std::string text;
        long number = 0;
        if (option == "--help" || option == "-h") {
            line->help = true;
            return true;
        } else if (option == "--effect") {
            if (!arguments.Value(&text, error)) {
                return false;
            }
            if (!ParseInteger(text, 0, EffectKinds - 1, &number)) {
                *error = "--effect takes 0 to 6, not '" + text + "'";
                return false;
            }
            line->live.effect = static_cast<int>(number);
        } else if (option == "--size") {
            if (!arguments.Value(&text, error)) {
                return false;
            }
            if (!ParseSize(text, 16, 4096, &line->live.width, &line->live.height)) {
                *error = "--size takes WIDTHxHEIGHT, each side 16 to 4096, not '" + text + "'";
                return false;
            }
        } else if (option == "--stats") {
            line->live.stats = true;
        } else if (option == "--module") {
            if (!arguments.Value(&line->live.modulePath, error)) {
                return false;
            }
        } else if (capture && option == "--device") {
            if (!arguments.Value(&line->device, error)) {
                return false;
            }
        } else if (capture && option == "--list-devices") {
            line->listDevices = true;
        } else if (option.size() > 1 && option[0] == '-') {
            *error = command + " has no option '" + option + "' (see zqvis " + command + " --help)";
            return false;
        } else if (!capture && line->song.empty()) {
            line->song = option;
        } else {
            *error = command + " takes no '" + option + "' (see zqvis " + command + " --help)";
            return false;
        }
        if (arguments.HasUnusedValue()) {
            *error = option + " takes no value";
            return false;
        }
    }
    if (!capture && line->song.empty()) {
        *error = "play needs a song: zqvis play FILE";
        return false;
    }
    return true;
}

int Fail(const std::string& message) {
    std::fprintf(stderr, "zqvis: %s\n", message.c_str());
    return 1;
}

}  // namespace

void PrintPlayUsage(std::FILE* to) {
    std::fprintf(to,
                 "usage: zqvis play FILE [options]\n"
                 "Plays the song through the sound card with the visualisation in a window, in step with\n"
                 "what is heard (WAV, FLAC, Ogg/Vorbis, Opus, MP3).\n\n%s",
                 SharedOptions);
}

void PrintCaptureUsage(std::FILE* to) {
    std::fprintf(to,
                 "usage: zqvis capture [--device NAME] [options]\n"
                 "Shows the visualisation of live sound from an input device, or the desktop's sound\n"
                 "through its monitor source.\n\n"
                 "  --device NAME        the input to listen to (default: the default input)\n"
                 "  --list-devices       list the inputs and stop\n%s",
                 SharedOptions);
}

namespace {

// Reads the command line; returns the exit status when that is all (help, or a mistake), else -1.
int ReadCommandLine(int argc, char** argv, int first, bool capture, LiveCommandLine* line) {
    std::string error;
    if (!ParseLiveCommandLine(argc, argv, first, capture, line, &error)) {
        std::fprintf(stderr, "zqvis: %s\n", error.c_str());
        return 2;
    }
    if (line->help) {
        (capture ? PrintCaptureUsage : PrintPlayUsage)(stdout);
        return 0;
    }
    return -1;
}

}  // namespace

int PlayCommand(int argc, char** argv, int first, const std::function<void(const LiveStatus&)>& onFrame) {
    LiveCommandLine line;
    std::string error;
    if (const int status = ReadCommandLine(argc, argv, first, false, &line); status >= 0) {
        return status;
    }
    AudioClip clip;
    if (!ReadAudioFile(line.song, &clip, &error)) {
        return Fail(error);
    }
    if (!StartSdl(false, &error)) {
        return Fail(error);
    }
    int status = 1;
    {
        SongPlayback playback(clip);
        if (!playback.Start(&error)) {
            status = Fail(error);
        } else {
            line.live.name = std::filesystem::path(line.song).filename().string();
            line.live.onFrame = onFrame;
            status = RunLive(playback, line.live);
        }
    }
    SDL_Quit();
    return status;
}

int CaptureCommand(int argc, char** argv, int first, const std::function<void(const LiveStatus&)>& onFrame) {
    LiveCommandLine line;
    std::string error;
    if (const int status = ReadCommandLine(argc, argv, first, true, &line); status >= 0) {
        return status;
    }
    if (line.listDevices) {
        if (SDL_Init(SDL_INIT_AUDIO) != 0) {
            return Fail(std::string("no sound system to ask (") + SDL_GetError() + ")");
        }
        const std::vector<std::string> names = CaptureDeviceNames();
        for (const std::string& name : names) {
            std::printf("%s\n", name.c_str());
        }
        if (names.empty()) {
            std::fprintf(stderr, "zqvis: no input devices found\n");
        }
        SDL_Quit();
        return 0;
    }
    if (!StartSdl(true, &error)) {
        return Fail(error);
    }
    int status = 1;
    {
        CaptureSource source;
        if (!source.Start(line.device, &error)) {
            status = Fail(error);
        } else {
            line.live.name = line.device.empty() ? "default input" : line.device;
            line.live.onFrame = onFrame;
            status = RunLive(source, line.live);
        }
    }
    SDL_Quit();
    return status;
}
