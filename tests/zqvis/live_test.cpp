// `zqvis play` and `zqvis capture` with SDL's dummy video and disk audio drivers, so no display
// or sound card is needed: keys and window sizes go through SDL's event queue as a user's would.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "apps/zqvis/demo_song.h"
#include "apps/zqvis/live_commands.h"
#include "tests/zqvis/zqvis_test_support.h"

namespace {

class Live : public testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", played_.c_str(), 1);
        setenv("SDL_DISKAUDIOFILEIN", heard_.c_str(), 1);
    }

    // Runs `zqvis play SONG --size 160x96` (with `extra` options) on a generated song.
    int Play(double seconds, const std::function<void(const LiveStatus&)>& onFrame,
             std::vector<std::string> extra = {}) {
        std::string error;
        EXPECT_TRUE(WriteWavFile(song_, MakeDemoSong(seconds, 22050), &error)) << error;
        std::vector<std::string> words = {"zqvis", "play", song_, "--size=160x96"};
        words.insert(words.end(), extra.begin(), extra.end());
        std::vector<char*> argv;
        for (std::string& word : words) {
            argv.push_back(word.data());
        }
        return PlayCommand(static_cast<int>(argv.size()), argv.data(), 2, onFrame);
    }

    ScratchFolder folder_;
    const std::string song_ = folder_ / "song.wav";
    const std::string played_ = folder_ / "played.raw";
    const std::string heard_ = folder_ / "heard.raw";
};

void PushKey(SDL_Keycode key) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.keysym.sym = key;
    SDL_PushEvent(&event);
}

TEST_F(Live, PlayRunsToTheEndOfTheSongThroughTheSoundCard) {
    long frames = 0;
    const int status = Play(1.0, [&](const LiveStatus& s) { frames = s.frames; });
    EXPECT_EQ(status, 0);
    // About 60 frames a second while the song lasts.
    EXPECT_GE(frames, 20);
    EXPECT_LE(frames, 200);
    // The disk driver writes what the card would play: the whole second, as 32-bit floats in two channels.
    EXPECT_GE(std::filesystem::file_size(played_), 22050u * 2u * 4u);
}

// --stats reports at the end how many frames were shown, how many a second, and the CPU used.
TEST_F(Live, StatsAreReportedAtTheEndOnlyWhenAsked) {
    for (const bool asked : {false, true}) {
        SCOPED_TRACE(asked ? "with --stats" : "without");
        long shown = 0;
        testing::internal::CaptureStderr();
        const int status = Play(
            0.5, [&](const LiveStatus& s) { shown = s.shownWidth > 0 ? shown + 1 : shown; },
            asked ? std::vector<std::string>{"--stats"} : std::vector<std::string>{});
        const std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, 0);
        const std::size_t at = printed.find(" frames shown in ");
        ASSERT_EQ(at != std::string::npos, asked) << printed;
        if (!asked)
            continue;
        const long reported = std::atol(printed.c_str() + printed.rfind("zqvis: ", at) + 7);
        EXPECT_GT(reported, 0) << printed;
        EXPECT_LE(reported, shown) << printed;
        EXPECT_NE(printed.find(" a second; CPU "), std::string::npos) << printed;
        EXPECT_NE(printed.find(" cores"), std::string::npos) << printed;
    }
}

TEST_F(Live, KeysSwitchEffectsAndPauseAndQuitCleanly) {
    // One key a step, each sent once the effect of the step before is showing.
    struct Step {
        SDL_Keycode key;
        int effect;
        bool paused;
    };
    const std::vector<Step> steps = {{SDLK_n, 1, false},     {SDLK_RIGHT, 2, false}, {SDLK_LEFT, 1, false},
                                     {SDLK_5, 5, false},     {SDLK_p, 4, false},     {SDLK_SPACE, 4, true},
                                     {SDLK_SPACE, 4, false}, {SDLK_0, 0, false},     {SDLK_LEFT, 6, false},
                                     {SDLK_q, 6, false}};
    std::size_t next = 0;
    std::vector<int> effectsSeen;
    long frames = 0;
    const int status = Play(20.0, [&](const LiveStatus& s) {
        frames = s.frames;
        if (next > 0 && next <= steps.size() &&
            (s.effect != steps[next - 1].effect || s.paused != steps[next - 1].paused)) {
            return;  // the last key has not shown yet
        }
        if (next > 0) {
            effectsSeen.push_back(s.effect);
        }
        if (next < steps.size()) {
            PushKey(steps[next++].key);
        }
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(next, steps.size());
    EXPECT_EQ(effectsSeen, (std::vector<int>{1, 2, 1, 5, 4, 4, 4, 0, 6, 6}));
    // Q ended it long before the 20-second song did.
    EXPECT_LT(frames, 20 * 60 / 2);
}

TEST_F(Live, TheModulesWindowGrowsWithTheWindow) {
    bool resized = false;
    LiveStatus last;
    const int status = Play(20.0, [&](const LiveStatus& s) {
        last = s;
        if (!resized && s.shownWidth == 160) {
            SDL_SetWindowSize(SDL_GetWindowFromID(s.windowId), 320, 200);
            resized = true;
        } else if (s.shownWidth == 320 && s.shownHeight == 200) {
            PushKey(SDLK_ESCAPE);
        } else if (s.frames > 600) {
            PushKey(SDLK_ESCAPE);  // give up; the checks below say what went wrong
        }
    });
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(resized);
    EXPECT_EQ(last.width, 320);
    EXPECT_EQ(last.height, 200);
    EXPECT_EQ(last.shownWidth, 320);
    EXPECT_EQ(last.shownHeight, 200);
}

TEST_F(Live, CaptureListensToTheInputAndQuits) {
    // The disk driver's input: a second of a loud tone, as 32-bit floats in two channels.
    const AudioClip tone = MakeTone(440.0, 0.5f, 1.0, 44100, 2);
    std::ofstream(heard_, std::ios::binary)
        .write(reinterpret_cast<const char*>(tone.samples.data()),
               static_cast<std::streamsize>(tone.samples.size() * sizeof(float)));
    std::vector<std::string> words = {"zqvis", "capture", "--effect", "4", "--size", "96x64"};
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    long frames = 0;
    int effect = -1;
    const int status = CaptureCommand(static_cast<int>(argv.size()), argv.data(), 2, [&](const LiveStatus& s) {
        frames = s.frames;
        effect = s.effect;
        if (s.frames == 30) {
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            SDL_PushEvent(&quit);
        }
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(effect, 4);
    EXPECT_GE(frames, 30);
    EXPECT_LT(frames, 40);
}

TEST_F(Live, WithoutADisplayOrASoundCardItSaysSo) {
    struct Case {
        const char* video;  // nullptr: not set, so SDL looks for a display
        const char* audio;
        const char* message;
    };
    for (const Case c : {Case{nullptr, "disk", "no display"}, Case{"dummy", "no-such-driver", "no sound card"}}) {
        if (c.video == nullptr) {
            unsetenv("SDL_VIDEODRIVER");
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
        } else {
            setenv("SDL_VIDEODRIVER", c.video, 1);
        }
        setenv("SDL_AUDIODRIVER", c.audio, 1);
        testing::internal::CaptureStderr();
        const int status = Play(1.0, {});
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, 1) << c.message;
        EXPECT_NE(said.find(c.message), std::string::npos) << said;
    }
}

}  // namespace
