/*
 * Turns the arguments of the render subcommand into a plan, checks it, and renders the song to a
 * video. ParseRenderOptions fills the plan from the text alone, ChooseEffects completes it once
 * the module is loaded, and MeasureSong then decodes the song to learn its real length.
 * RenderCommand runs these in that order, so that the quick checks come before the long decoding,
 * and hands the plan, the song and its length to VideoRenderer. The helpers return false with the
 * reason in an error string, and RenderCommand chooses the exit status.
 */
#include "apps/zqvis/render_command.h"

#include <chrono>
#include <filesystem>
#include <string>

#include "apps/zqvis/command_line.h"
#include "apps/zqvis/effect_names.h"
#include "apps/zqvis/h264_levels.h"
#include "apps/zqvis/interrupt_flag.h"
#include "apps/zqvis/progress_bar.h"
#include "apps/zqvis/video_encoder.h"
#include "apps/zqvis/video_renderer.h"

namespace {

// The shell convention for a program ended by Ctrl-C: 128 plus signal number 2.
constexpr int InterruptedStatus = 130;
// More than any module will offer; the module's own count is checked once it is loaded.
constexpr long MostEffects = 999;
// Longer songs are rendered only when asked: a few bytes of some formats decode to days.
constexpr long DefaultMostSeconds = 4 * 3600;
// This is the 1000h named in the --max-length message. MeasureSong multiplies it by the sample
// rate, at most 768,000, which gives about 2.8 million million frames and so needs a 64-bit
// size_t.
constexpr long HighestMostSeconds = 1000 * 3600;

// What the command line asks for. The plan goes on to the renderer; the other fields are used by
// RenderCommand alone.
struct RenderOptions {
    RenderPlan plan;
    std::string modulePath;
    long mostSeconds = DefaultMostSeconds;
    bool help = false;
};

// Reads the arguments from left to right, so a repeated option overrides the earlier one, while a
// second song is an error. It returns at the first fault, with the options possibly half filled,
// so they are to be used only after true.
bool ParseRenderOptions(int argc, char** argv, int first, RenderOptions* options, std::string* error) {
    Arguments arguments(argc, argv, first);
    RenderPlan& plan = options->plan;
    // An empty list stands for cycle until ChooseEffects replaces it with the module's effects.
    plan.effects.clear();
    while (!arguments.Done()) {
        const std::string option = arguments.Next();
        std::string text;
        if (option == "--help" || option == "-h") {
            // Returning here skips the checks for a song and an output, so --help works alone.
            // Arguments after it are not looked at, but a fault before it is still reported.
            options->help = true;
            return true;
        } else if (option == "-o" || option == "--output") {
            if (!arguments.Value(&plan.output, error)) {
                return false;
            }
        } else if (option == "--effect") {
            long kind = 0;
            if (!arguments.Value(&text, error)) {
                return false;
            }
            if (text == "cycle") {
                plan.effects.clear();
            } else if (ParseInteger(text, 0, MostEffects, &kind)) {
                // The list is replaced, not extended, so it never holds more than one number here;
                // ChooseEffects relies on that when it checks only the front.
                plan.effects = {static_cast<int>(kind)};  // checked against the module's count once loaded
            } else {
                *error = "--effect takes an effect's number or cycle, not '" + text + "' (see zqvis render --help)";
                return false;
            }
        } else if (option == "--size") {
            if (!arguments.Value(&text, error)) {
                return false;
            }
            // ParseSize checks the form and the range, and the remainders then refuse odd sides:
            // 1280x720 passes, 1280x721 does not.
            if (!ParseSize(text, 16, 4096, &plan.width, &plan.height) || plan.width % 2 != 0 || plan.height % 2 != 0) {
                *error = "--size takes WIDTHxHEIGHT, even sides from 16 to 4096, not '" + text + "'";
                return false;
            }
        } else if (option == "--fps") {
            long fps = 0;
            if (!arguments.Value(&text, error)) {
                return false;
            }
            if (!ParseInteger(text, 1, 120, &fps)) {
                *error = "--fps takes a number from 1 to 120, not '" + text + "'";
                return false;
            }
            plan.fps = static_cast<int>(fps);
        } else if (option == "--quality") {
            long quality = 0;
            if (!arguments.Value(&text, error)) {
                return false;
            }
            if (!ParseInteger(text, 1, 51, &quality)) {
                *error = "--quality takes a number from 1 (best) to 51 (smallest), not '" + text + "'";
                return false;
            }
            plan.quality = static_cast<int>(quality);
        } else if (option == "--frames-dir") {
            if (!arguments.Value(&plan.framesDir, error)) {
                return false;
            }
        } else if (option == "--sheets-dir") {
            if (!arguments.Value(&plan.sheetsDir, error)) {
                return false;
            }
        } else if (option == "--module") {
            if (!arguments.Value(&options->modulePath, error)) {
                return false;
            }
        } else if (option == "--max-length") {
            if (!arguments.Value(&text, error)) {
                return false;
            }
            if (!ParseDuration(text, 1, HighestMostSeconds, &options->mostSeconds)) {
                *error = "--max-length takes a time such as 5400, 90m or 6h, up to 1000h, not '" + text + "'";
                return false;
            }
        } else if (option.size() > 1 && option[0] == '-') {
            *error = "render has no option '" + option + "' (see zqvis render --help)";
            return false;
        } else if (plan.audioPath.empty()) {
            // A lone "-" also arrives here and is taken as a file name, because the option test
            // needs more than one character. A song whose name starts with a dash has to be given
            // as ./-name.
            plan.audioPath = option;
        } else {
            *error = "render takes one song, not also '" + option + "'";
            return false;
        }
        if (arguments.HasUnusedValue()) {
            *error = option + " takes no value";
            return false;
        }
    }
    if (plan.audioPath.empty() || plan.output.empty()) {
        *error = plan.audioPath.empty() ? "render needs a song: zqvis render FILE -o OUT.mp4"
                                        : "render needs an output: zqvis render FILE -o OUT.mp4";
        return false;
    }
    // The size and the frame rate are judged together, which has to wait until the loop is over
    // because --size and --fps may come in either order.
    if (const std::string reason = UnplayableSizeReason(plan.width, plan.height, plan.fps); !reason.empty()) {
        *error = reason;
        return false;
    }
    return true;
}

// The effects to render, from the module's own count: the one asked for, or all of them in turn.
bool ChooseEffects(const ModuleLibrary& module, RenderPlan* plan, std::string* error) {
    const int count = module.GetVisualCount();
    if (count <= 0) {
        *error = "the module offers no effects";
        return false;
    }
    // With 5 effects, an empty list becomes 0, 1, 2, 3, 4, while a request for effect 5 is refused
    // with "0 to 4".
    if (plan->effects.empty()) {
        for (int kind = 0; kind < count; ++kind) {
            plan->effects.push_back(kind);
        }
    } else if (plan->effects.front() >= count) {
        *error = "--effect takes 0 to " + std::to_string(count - 1) + " or cycle, not " +
                 std::to_string(plan->effects.front()) + " (see zqvis render --help)";
        return false;
    }
    return true;
}

// The song's length in frames, decoded through before any of the work starts; a song longer
// than `mostSeconds` is refused, by the length its file gives or else by the time decoded.
bool MeasureSong(SongStream& song, long mostSeconds, std::size_t* frames, std::string* error) {
    const auto rate = static_cast<std::size_t>(song.SampleRate());
    const std::size_t mostFrames = static_cast<std::size_t>(mostSeconds) * rate;
    const std::string limit = "the render limit of " + DurationText(mostSeconds);
    const long long claimed = song.ClaimedFrames();
    // This refuses a song by its own stated length without decoding it. An unknown length is -1
    // and passes, leaving the decision to the count below.
    if (claimed > static_cast<long long>(mostFrames)) {
        // Rounded up, so that the length suggested in the message is enough: at 44,100 Hz, 44,101
        // frames give 2 seconds, where plain division would give 1.
        const auto seconds = static_cast<long>((static_cast<std::size_t>(claimed) + rate - 1) / rate);
        *error = "'" + song.Path() + "' is " + DurationText(seconds) + " long, more than " + limit +
                 "; render it with --max-length " + DurationText(seconds) + " or more";
        return false;
    }
    if (!song.Measure(mostFrames, frames, error)) {
        return false;
    }
    // Measure stops soon after passing the limit, so the count is then not the song's length, and
    // the message can name only the limit.
    if (*frames > mostFrames) {
        *error = "'" + song.Path() + "' is longer than " + limit + "; render it with a longer --max-length";
        return false;
    }
    return true;
}

}  // namespace

void PrintRenderUsage(std::FILE* to) {
    // The arguments at the end fill %s and %d in that order. The 23 spaces given to EffectList are
    // the width of the option column in this text.
    std::fprintf(to,
                 "usage: zqvis render FILE -o OUT.mp4 [options]\n"
                 "Renders the song's visualisation offline, every frame of its length, into a video with\n"
                 "the song's own audio (through the ffmpeg program).\n\n"
                 "  -o, --output OUT     the video to write: .mp4, .mkv or .mov (required)\n"
                 "  --effect N|cycle     one effect, or cycle to share the song among all of them (default\n"
                 "                       cycle):\n"
                 "                       %s\n"
                 "  --size WxH           frame size, even sides from 16 to 4096 (default 1280x720), within\n"
                 "                       what common players decode (H.264 level 5.2: up to 4096x2304)\n"
                 "  --fps N              frames a second, 1 to 120 (default 30)\n"
                 "  --quality CRF        the video's constant rate factor, 1 (best, largest) to 51 (smallest);\n"
                 "                       each 6 up halves the size (default %d)\n"
                 "  --frames-dir DIR     also write every frame as PNG, and a contact sheet per effect\n"
                 "  --sheets-dir DIR     also write a contact sheet per effect\n"
                 "  --max-length TIME    render songs up to this long: seconds, or 90m, 6h, ... (default 4h)\n"
                 "  --module PATH        the module library (default: the one built with zqvis, or\n"
                 "                       $ZQ_VISUAL_MODULE)\n"
                 "  -h, --help           this text\n",
                 EffectList(std::string(23, ' '), 70).c_str(), DefaultQuality);
}

// Returns 0 for a finished video or the help text, 2 when the arguments or the chosen effect are
// refused, 1 when a program, module, song or render fails, and InterruptedStatus after an
// interrupt.
int RenderCommand(int argc, char** argv, int first) {
    RenderOptions options;
    std::string error;
    if (!ParseRenderOptions(argc, argv, first, &options, &error)) {
        std::fprintf(stderr, "zqvis: %s\n", error.c_str());
        return 2;
    }
    if (options.help) {
        PrintRenderUsage(stdout);
        return 0;
    }
    RenderPlan& plan = options.plan;
    // Everything that can be checked before the work starts is checked first.
    if (FindProgram("ffmpeg").empty()) {
        std::fprintf(stderr, "zqvis: %s\n", MissingFfmpegMessage().c_str());
        return 1;
    }
    std::error_code unknown;
    // This compares the files themselves, not the spelling of their paths, so a link to the song
    // is caught too. With the error code passed in, an output that does not exist yet gives false
    // instead of an exception, and a missing song is left for Open to report.
    if (std::filesystem::equivalent(plan.audioPath, plan.output, unknown)) {
        std::fprintf(stderr, "zqvis: the video would overwrite the song '%s'; choose another output\n",
                     plan.audioPath.c_str());
        return 2;
    }
    ModuleLibrary module;
    if (!module.Load(options.modulePath.empty() ? DefaultModulePath() : options.modulePath, &error)) {
        std::fprintf(stderr, "zqvis: %s\n", error.c_str());
        return 1;
    }
    // This has to follow Load, since the number of effects comes from the module.
    if (!ChooseEffects(module, &plan, &error)) {
        std::fprintf(stderr, "zqvis: %s\n", error.c_str());
        return 2;
    }
    SongStream song;
    std::size_t songFrames = 0;
    // The song is measured only if it opened. MeasureSong leaves it at its first frame again,
    // ready for the renderer.
    if (!song.Open(plan.audioPath, &error) || !MeasureSong(song, options.mostSeconds, &songFrames, &error)) {
        std::fprintf(stderr, "zqvis: %s\n", error.c_str());
        return 1;
    }
    // Only a warning: the render goes on with the length that was actually decoded.
    if (!song.Shortfall().empty()) {
        std::fprintf(stderr, "zqvis: %s\n", song.Shortfall().c_str());
    }
    CatchInterrupts();
    // Based on the decoded count, not on the length the file claims, so the bar's total fits a
    // song that was cut short.
    const long total = FramesForLength(songFrames, song.SampleRate(), plan.fps);
    ProgressBar bar(total, stderr);
    RenderTimings timings;
    VideoRenderer renderer(module);
    // The callback ignores its second argument because the bar already has its total.
    const bool ok = renderer.Render(
        song, songFrames, plan, [&](long done, long) { bar.Update(done); }, &timings, &error);
    // Ends the bar's line before anything else is printed, after success and failure alike.
    bar.Finish();
    if (!ok) {
        // Checked before the error is printed, so an interrupt gets its own message and status
        // instead of the renderer's.
        if (Interrupted()) {
            std::fprintf(stderr, "zqvis: interrupted; %s was not written\n", plan.output.c_str());
            return InterruptedStatus;
        }
        std::fprintf(stderr, "zqvis: %s\n", error.c_str());
        return 1;
    }
    // The song's length is its frames over its rate, such as 441,000 / 44,100 = 10.0 s. A total
    // time of zero prints 0.0 fps instead of dividing by it.
    std::printf("%s: %ld frames of %dx%d at %d fps (%.1f s), rendered in %.1f s (%.1f fps)\n", plan.output.c_str(),
                timings.frames, plan.width, plan.height, plan.fps, static_cast<double>(songFrames) / song.SampleRate(),
                timings.totalSeconds,
                timings.totalSeconds > 0.0 ? static_cast<double>(timings.frames) / timings.totalSeconds : 0.0);
    return 0;
}
