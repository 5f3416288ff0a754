/*
 * Runs the play and capture commands from their arguments to the exit status. Both go through
 * ReadCommandLine, which fills a LiveCommandLine or ends the command early, with 0 for help and 2
 * for a mistake in the arguments; later failures reported through Fail give 1. Each command then
 * starts SDL, builds its sound source in an inner block and hands it to RunLive with the parsed
 * options. SDL_Quit follows that block, so the source is destroyed while SDL is still up.
 */
#include "apps/zqvis/live_commands.h"

#include <SDL.h>

#include <filesystem>
#include <string>

#include "apps/zqvis/capture_source.h"
#include "apps/zqvis/command_line.h"
#include "apps/zqvis/desktop_monitor.h"
#include "apps/zqvis/effect_names.h"
#include "apps/zqvis/live_overlay.h"
#include "apps/zqvis/song_playback.h"

namespace {

// More than any module will offer; the module's own count is checked once it is loaded.
constexpr long MostEffects = 999;

// The 23 spaces of indent match the column where the option texts begin, so wrapped effect lines
// stay below the first one.
void PrintSharedOptions(std::FILE* to) {
    std::fprintf(to,
                 "  --effect N           the effect to start with (default 0):\n"
                 "                       %s\n"
                 "  --size WxH           the window's size, 16x16 to 4096x4096 (default 800x450)\n"
                 "  --module PATH        the module library (default: the one built with zqvis, or\n"
                 "                       $ZQ_VISUAL_MODULE)\n"
                 "  -h, --help           this text\n"
                 "keys in the window (the window can be resized):\n",
                 EffectList(std::string(23, ' '), 70).c_str());
    // No module is loaded when help is printed, so the keys are listed for the built-in number of
    // effects.
    for (const std::string& line : KeyHelpLines(EffectKindCount)) {
        std::fprintf(to, "  %s\n", line.c_str());
    }
}

// What the command line asked for. Parsing fills song only for play, and device, desktop and
// listDevices only for capture; live is what RunLive receives.
struct LiveCommandLine {
    LiveOptions live;
    std::string song;    // play
    std::string device;  // capture
    bool desktop = false;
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
            // Reading stops here, so "play --help" works without a song and mistakes further along
            // the line go unreported.
            line->help = true;
            return true;
        } else if (option == "--effect") {
            if (!arguments.Value(&text, error)) {
                return false;
            }
            if (!ParseInteger(text, 0, MostEffects, &number)) {
                *error = "--effect takes an effect's number, not '" + text + "' (see zqvis " + command + " --help)";
                return false;
            }
            // The limits given to ParseInteger keep the number within 0 to MostEffects, so the
            // cast to int loses nothing.
            line->live.effect = static_cast<int>(number);
        } else if (option == "--size") {
            if (!arguments.Value(&text, error)) {
                return false;
            }
            if (!ParseSize(text, 16, 4096, &line->live.width, &line->live.height)) {
                *error = "--size takes WIDTHxHEIGHT, each side 16 to 4096, not '" + text + "'";
                return false;
            }
        } else if (option == "--module") {
            if (!arguments.Value(&line->live.modulePath, error)) {
                return false;
            }
        } else if (capture && option == "--device") {
            if (!arguments.Value(&line->device, error)) {
                return false;
            }
        } else if (capture && option == "--desktop") {
            // For play the `capture &&` tests fail, so the capture options end in the "has no
            // option" message below.
            line->desktop = true;
        } else if (capture && option == "--list-devices") {
            line->listDevices = true;
        } else if (option.size() > 1 && option[0] == '-') {
            *error = command + " has no option '" + option + "' (see zqvis " + command + " --help)";
            return false;
        } else if (!capture && line->song.empty()) {
            // The first bare word is the song; a second one, or any bare word for capture, is
            // refused below. A lone "-" counts as a bare word, because an option needs more than
            // one character.
            line->song = option;
        } else {
            *error = command + " takes no '" + option + "' (see zqvis " + command + " --help)";
            return false;
        }
        // Checked after each accepted argument, so a value attached to a plain switch such as
        // --desktop is refused and not silently ignored.
        if (arguments.HasUnusedValue()) {
            *error = option + " takes no value";
            return false;
        }
    }
    // Can be tested only after the loop, since the song may stand before, between or after the
    // options.
    if (!capture && line->song.empty()) {
        *error = "play needs a song: zqvis play FILE";
        return false;
    }
    // --desktop later stores the input it finds in device, so a name given by hand would be
    // overwritten.
    if (line->desktop && !line->device.empty()) {
        *error = "capture takes --desktop or --device, not both";
        return false;
    }
    return true;
}

// Prints the message and returns 1, so a caller can report and set its exit status in one
// expression.
int Fail(const std::string& message) {
    std::fprintf(stderr, "zqvis: %s\n", message.c_str());
    return 1;
}

}  // namespace

void PrintPlayUsage(std::FILE* to) {
    std::fprintf(to,
                 "usage: zqvis play FILE [options]\n"
                 "Plays the song through the sound card with the visualisation in a window, in step with\n"
                 "what is heard (WAV, FLAC, Ogg/Vorbis, Opus, MP3).\n\n");
    PrintSharedOptions(to);
}

void PrintCaptureUsage(std::FILE* to) {
    std::fprintf(to,
                 "usage: zqvis capture [--device NAME | --desktop] [options]\n"
                 "Shows the visualisation of live sound from an input device, or the desktop's sound\n"
                 "through its monitor source.\n\n"
                 "  --device NAME        the input to listen to (default: the default input)\n"
                 "  --desktop            listen to what the desktop plays: the default output's monitor\n"
                 "  --list-devices       list the inputs, monitors of the outputs among them, and stop\n");
    PrintSharedOptions(to);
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
    // Help returns 0, which also ends the command, so the test is for 0 or more and only -1 goes
    // on.
    if (const int status = ReadCommandLine(argc, argv, first, false, &line); status >= 0) {
        return status;
    }
    SongStream song;
    // Opened before SDL starts, so an unreadable file is reported with nothing to shut down.
    if (!song.Open(line.song, &error)) {
        return Fail(error);
    }
    if (!StartSdl(false, &error)) {
        return Fail(error);
    }
    int status = 1;
    {
        // Declared after song and in its own block: playback works on song, so it must go first,
        // and it must be gone before SDL_Quit.
        SongPlayback playback(song);
        if (!playback.Start(&error)) {
            status = Fail(error);
        } else {
            // Keeps the last part of the path only: "music/a.flac" becomes "a.flac".
            line.live.name = std::filesystem::path(line.song).filename().string();
            line.live.onFrame = onFrame;
            status = RunLive(playback, line.live);
            // A fault part of the way through ends the song there; it is not played as success.
            if (const std::string fault = playback.Fault(); !fault.empty() && status == 0) {
                // Reached only when RunLive returned 0, so a failure status of its own is kept.
                status = Fail(fault);
            }
            // A shortfall is only a warning: it is printed whatever the status is and does not
            // change it.
            if (const std::string shortfall = playback.Shortfall(); !shortfall.empty()) {
                std::fprintf(stderr, "zqvis: %s\n", shortfall.c_str());
            }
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
    // PulseAudio and PipeWire offer the outputs' monitors as inputs, but SDL leaves them out
    // unless asked; $SDL_AUDIO_INCLUDE_MONITORS set by the user still decides.
    SDL_SetHint(SDL_HINT_AUDIO_INCLUDE_MONITORS, "1");
    if (line.listDevices) {
        // Listing needs only SDL's audio part. The hint is set before this call and before
        // StartSdl below, so listing and capturing ask for the same inputs.
        if (SDL_Init(SDL_INIT_AUDIO) != 0) {
            return Fail(std::string("no sound system to ask (") + SDL_GetError() + ")");
        }
        const std::vector<std::string> names = CaptureDeviceNames();
        std::string desktop;
        std::string ignored;
        // The result and the message are ignored on purpose: without a monitor, desktop stays
        // empty and no named input gets the mark.
        ChooseDesktopInput(names, DefaultMonitorDescription(), &desktop, &ignored);
        for (const std::string& name : names) {
            std::printf("%s%s\n", name.c_str(), name == desktop ? "    (--desktop)" : "");
        }
        // An empty list is not a failure: the note goes to stderr, standard output stays empty and
        // the status is 0.
        if (names.empty()) {
            std::fprintf(stderr, "zqvis: no input devices found\n");
        }
        SDL_Quit();
        return 0;
    }
    if (!StartSdl(true, &error)) {
        return Fail(error);
    }
    // Comes after StartSdl because the inputs are SDL's. The && keeps pactl from being run unless
    // --desktop was given. The chosen name lands in line.device, so from here on --desktop behaves
    // just like --device with that name.
    if (line.desktop && !ChooseDesktopInput(CaptureDeviceNames(), DefaultMonitorDescription(), &line.device, &error)) {
        // SDL is already running here, unlike in the earlier returns, so it is shut down before
        // leaving.
        SDL_Quit();
        return Fail(error);
    }
    int status = 1;
    {
        CaptureSource source;
        if (!source.Start(line.device, &error)) {
            status = Fail(error);
        } else {
            // An empty device means that no input was named; Start gets it as it is, and only the
            // displayed name is filled in.
            line.live.name = line.device.empty() ? "default input" : line.device;
            line.live.onFrame = onFrame;
            status = RunLive(source, line.live);
        }
    }
    SDL_Quit();
    return status;
}
