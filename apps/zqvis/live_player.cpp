/*
 * Runs the live player as one loop that turns SDL events into changes of effect, pause and size,
 * feeds the module the blocks of the moment and shows its newest frame. Frames come back by a
 * separate route: the module's host window passes them to `latest`, and the loop takes what is new
 * there, so blocks fed and frames shown need not match one to one. StartSdl comes first, since
 * RunLive itself starts neither video nor audio. Pausing has to stop the source and the module's
 * clock together, and a change of effect or size goes through one shared restart step.
 */
#include "apps/zqvis/live_player.h"

#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "apps/zqvis/effect_names.h"
#include "apps/zqvis/latest_frame.h"
#include "apps/zqvis/live_overlay.h"
#include "apps/zqvis/module_library.h"
#include "apps/zqvis/pausable_clock.h"
#include "apps/zqvis/player_window.h"
#include "apps/zqvis/text_font.h"
#include "apps/zqvis/visual_session.h"
#include "platform/win32/host_window.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto FramePeriod = std::chrono::milliseconds(16);
// A window being dragged to a new size sends many sizes; the effect restarts once they stop.
constexpr auto ResizeSettle = std::chrono::milliseconds(150);

constexpr int OverlayTextPixels = 20;

std::string Title(int effect, const std::string& name, bool paused) {
    return "zqvis - " + EffectName(effect) + " - " + name + (paused ? " (paused)" : "");
}

}  // namespace

// Video is started before sound so that the message can tell which of the two failed. Where a
// later step fails, SDL is shut down again before returning, so the caller has nothing to undo.
bool StartSdl(bool capture, std::string* error) {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        *error = std::string("no display to show the window on (") + SDL_GetError() +
                 "); zqvis render FILE -o OUT.mp4 needs none";
        return false;
    }
    // With no display SDL falls back to drawing nowhere; that is only wanted when asked for.
    const char* driver = SDL_GetCurrentVideoDriver();
    // A driver that draws nowhere is accepted only if the variable names that same driver: "dummy"
    // passes with SDL_VIDEODRIVER=dummy, but not with it unset or set to "offscreen".
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    if (driver != nullptr && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) &&
        (asked == nullptr || std::strcmp(asked, driver) != 0)) {
        *error =
            "no display to show the window on (neither X11 nor Wayland answered); "
            "zqvis render FILE -o OUT.mp4 needs none";
        SDL_Quit();
        return false;
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        *error = std::string(capture ? "no sound input to listen to (" : "no sound card to play through (") +
                 SDL_GetError() + ")";
        SDL_Quit();
        return false;
    }
    return true;
}

// Returns 0 when the source finishes or the user quits, 1 when the module, a window or an effect
// cannot be started, and 2 for an effect number out of range.
int RunLive(LiveSource& source, const LiveOptions& options) {
    std::string error;
    ModuleLibrary module;
    if (!module.Load(options.modulePath.empty() ? DefaultModulePath() : options.modulePath, &error)) {
        std::fprintf(stderr, "zqvis: %s\n", error.c_str());
        return 1;
    }
    const int effectCount = module.GetVisualCount();
    // A module with no effects is turned away here too, as every index is then out of range; the
    // remainders by effectCount in the loop rely on that.
    if (options.effect < 0 || options.effect >= effectCount) {
        std::fprintf(stderr, "zqvis: --effect takes 0 to %d, not %d\n", effectCount - 1, options.effect);
        return 2;
    }
    PlayerWindow window;
    int effect = options.effect;
    bool paused = false;
    if (!window.Open(Title(effect, options.name, paused), options.width, options.height, &error)) {
        std::fprintf(stderr, "zqvis: %s\n", error.c_str());
        return 1;
    }
    LatestFrame latest;
    // The host window keeps a pointer to `latest`, which therefore has to outlive it.
    HWND host = CreateHostWindow(options.width, options.height, &LatestFrame::Sink, &latest);
    if (host == nullptr) {
        std::fprintf(stderr, "zqvis: cannot create the module's window\n");
        return 1;
    }
    TextFont font;
    // A missing font is not fatal: the loop goes on without an overlay.
    if (!font.Load(DefaultFontPath(), OverlayTextPixels, &error)) {
        std::fprintf(stderr, "zqvis: no effect names or keys over the picture: %s\n", error.c_str());
    }
    LiveOverlay overlay(effectCount);
    std::vector<std::string> overlayShown;
    LiveStatus status;
    status.width = options.width;
    status.height = options.height;
    status.windowId = window.Id();
    status.effectCount = effectCount;
    // The module runs on a clock of the player's, which stands while paused.
    PausableClock clock(SDL_GetTicks());
    // The virtual clock is on and at 0 before the session begins, so the module starts on the
    // player's time and not on real time.
    UseVirtualClock(1);
    SetVirtualTime(0);
    int exitStatus = 0;
    {
        // The inner scope ends the session's life before the host window it was given is
        // destroyed.
        VisualSession session(module, host);
        // A failure here leaves `running` false below, so the loop is skipped but the clean-up
        // after it still runs.
        if (!session.Begin(&error) || !session.StartEffect(effect, BlockBytes, &error)) {
            std::fprintf(stderr, "zqvis: %s\n", error.c_str());
            exitStatus = 1;
        }
        overlay.EffectStarted(EffectName(effect), Clock::now());
        AudioBlocks blocks(source.SampleRate(), effect);
        std::vector<uint8_t> pixels;
        int frameWidth = 0;
        int frameHeight = 0;
        bool restartDue = false;
        // While paused the screen keeps the frame it has, but a restarted effect shows its first:
        // the first presented after the restart, as the old effect's last may still be waiting.
        bool takeOneFrame = false;
        unsigned long presentedBeforeRestart = 0;
        Clock::time_point restartAt;
        bool running = exitStatus == 0;
        while (running && !source.Finished()) {
            const auto started = Clock::now();
            // Key presses only move `wanted`, so several waiting in the queue cost one restart,
            // straight to the last effect chosen.
            int wanted = effect;
            SDL_Event event;
            while (SDL_PollEvent(&event)) {
                const WindowCommand command = CommandForEvent(event);
                switch (command.kind) {
                case WindowCommand::Next: wanted = (wanted + 1) % effectCount; break;
                // Adding effectCount first keeps the remainder from going negative: with 5
                // effects, 0 goes back to (0 + 4) % 5 = 4.
                case WindowCommand::Previous: wanted = (wanted + effectCount - 1) % effectCount; break;
                case WindowCommand::Choose:
                    if (command.effect < effectCount) {
                        wanted = command.effect;
                    }
                    break;
                case WindowCommand::FullScreen: window.ToggleFullScreen(); break;
                case WindowCommand::Pause:
                    paused = !paused;
                    source.SetPaused(paused);
                    if (paused) {
                        clock.Pause(SDL_GetTicks());
                    } else {
                        clock.Resume(SDL_GetTicks());
                    }
                    window.SetTitle(Title(effect, options.name, paused));
                    break;
                case WindowCommand::Keys: overlay.ToggleKeys(); break;
                case WindowCommand::Quit: running = false; break;
                case WindowCommand::Resized:
                    // Events that repeat the current size are ignored, as they would restart the
                    // effect for nothing.
                    if (command.width > 0 && command.height > 0 &&
                        (command.width != status.width || command.height != status.height)) {
                        status.width = command.width;
                        status.height = command.height;
                        ResizeHostWindow(host, status.width, status.height);
                        restartDue = true;
                        // Each further size moves the moment on, so a drag restarts the effect
                        // once, 150 ms after its last change.
                        restartAt = Clock::now() + ResizeSettle;
                    }
                    break;
                case WindowCommand::None: break;
                }
            }
            // The device takes the window's size when the effect starts, so a new size or a
            // new effect both start the effect afresh.
            if (wanted != effect || (restartDue && Clock::now() >= restartAt)) {
                if (wanted != effect) {
                    overlay.EffectStarted(EffectName(wanted), Clock::now());
                }
                effect = wanted;
                // A restart for a new effect takes the new size as well, so a pending resize is
                // settled with it.
                restartDue = false;
                if (!session.StartEffect(effect, BlockBytes, &error)) {
                    std::fprintf(stderr, "zqvis: %s\n", error.c_str());
                    exitStatus = 1;
                    // Leaves the main loop, not just this step; the session and the host window
                    // are still closed below.
                    break;
                }
                // The blocks follow the new effect before the next MakeBlocks fills them.
                blocks.SetEffectKind(effect);
                window.SetTitle(Title(effect, options.name, paused));
                takeOneFrame = paused;
                presentedBeforeRestart = latest.Count();
            }
            if (!paused) {
                // The time is set before the blocks are fed, so the module does not meet new data
                // with the previous turn's time.
                SetVirtualTime(clock.At(SDL_GetTicks()));
                source.MakeBlocks(blocks);
                session.Feed(blocks.Spectrum(), blocks.Waveform());
            }
            // The lines change a few times a minute; the text is drawn again only then.
            const std::vector<std::string> lines = overlay.Lines(Clock::now(), paused);
            if (lines != overlayShown && font.Loaded()) {
                window.SetOverlay(TextPanel(font, lines));
            }
            // Recorded even without a font, so the status still reports the lines that would be
            // shown.
            overlayShown = lines;
            // If 40 frames had been presented at a restart while paused, the screen waits for a
            // 41st, takes one new frame and then stands still again.
            const bool takeFrame = !paused || (takeOneFrame && latest.Count() > presentedBeforeRestart);
            if (takeFrame && latest.TakeIfNew(&pixels, &frameWidth, &frameHeight)) {
                ++status.framesTaken;
                takeOneFrame = false;
                status.shownWidth = frameWidth;
                status.shownHeight = frameHeight;
            }
            // Shown on every turn, new frame or not, so that a changed overlay or window size
            // appears while paused too. Before the first frame there is nothing to show.
            if (!pixels.empty()) {
                window.Show(pixels, frameWidth, frameHeight);
            }
            ++status.frames;
            status.effect = effect;
            status.paused = paused;
            status.clockMs = clock.At(SDL_GetTicks());
            status.title = Title(effect, options.name, paused);
            status.overlay = overlayShown;
            if (options.onFrame) {
                options.onFrame(status);
            }
            // Counted from the start of the turn, so the work done is part of the 16 ms; a turn
            // that took longer goes on at once.
            std::this_thread::sleep_until(started + FramePeriod);
        }
        session.End();
    }
    UseVirtualClock(0);
    DestroyHostWindow(host);
    return exitStatus;
}
