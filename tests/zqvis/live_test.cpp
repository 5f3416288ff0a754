// `zqvis play` and `zqvis capture` with SDL's dummy video and disk audio drivers, so no display
// or sound card is needed: keys and window sizes go through SDL's event queue as a user's would.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "apps/zqvis/demo_song.h"
#include "apps/zqvis/live_commands.h"
#include "effects/effect_kind.h"
#include "tests/zqvis/zqvis_test_support.h"

namespace {

// Runs the play and capture commands inside the test process, from their arguments to their exit
// status, mostly on songs generated in a scratch folder. The callback passed to a command is
// observer and user in one: it reads the LiveStatus of a frame and answers by pushing SDL events,
// whose effect shows in a later callback. SDL's disk driver writes what is played to played_ and
// takes its input from heard_. The exit status is 0 for a normal end, 1 for a failure while
// running and 2 for a refused option.
class Live : public testing::Test {
protected:
    void SetUp() override {
        // SDL reads these variables when it starts its video and audio, so they must be set before
        // a command runs. The final 1 overwrites what is there, which also puts the drivers back
        // if an earlier test changed them.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", played_.c_str(), 1);
        setenv("SDL_DISKAUDIOFILEIN", heard_.c_str(), 1);
    }

    // Runs `zqvis play SONG --size 160x96` (with `extra` options) on a generated song.
    int Play(double seconds, const std::function<void(const LiveStatus&)>& onFrame,
             std::vector<std::string> extra = {}) {
        std::string error;
        // An ASSERT would not compile here: it returns without a value, and this function returns
        // an int.
        EXPECT_TRUE(WriteWavFile(song_, MakeDemoSong(seconds, 22050), &error)) << error;
        // Goes in front, so the options of the caller come after it on the command line.
        extra.insert(extra.begin(), "--size=160x96");
        return PlayFile(song_, onFrame, extra);
    }

    // Runs `zqvis play PATH` with `options`.
    static int PlayFile(const std::string& path, const std::function<void(const LiveStatus&)>& onFrame,
                        const std::vector<std::string>& options) {
        std::vector<std::string> words = {"zqvis", "play", path};
        words.insert(words.end(), options.begin(), options.end());
        std::vector<char*> argv;
        // Pointers are taken after the last insertion; adding a word later could move the strings
        // and leave argv dangling.
        for (std::string& word : words) {
            argv.push_back(word.data());
        }
        // Index 2 skips the program's name and the command, so the path is the first word read.
        return PlayCommand(static_cast<int>(argv.size()), argv.data(), 2, onFrame);
    }

    // Must stay above the paths: members are initialised in the order of declaration, and the
    // paths are built from this folder.
    ScratchFolder folder_;
    const std::string song_ = folder_ / "song.wav";
    const std::string played_ = folder_ / "played.raw";
    const std::string heard_ = folder_ / "heard.raw";
};

// Sends a key press without a release. SDL copies the event into its queue, so the local one may
// go out of scope.
void PushKey(SDL_Keycode key) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.keysym.sym = key;
    SDL_PushEvent(&event);
}

TEST_F(Live, PlayRunsToTheEndOfTheSongThroughTheSoundCard) {
    long frames = 0;
    // Each callback overwrites the count, so the value left at the end is the total.
    const int status = Play(1.0, [&](const LiveStatus& s) { frames = s.frames; });
    EXPECT_EQ(status, 0);
    // About 60 frames a second while the song lasts.
    EXPECT_GE(frames, 20);
    EXPECT_LE(frames, 200);
    // The disk driver writes what the card would play: the whole second, as 32-bit floats in two channels.
    EXPECT_GE(std::filesystem::file_size(played_), 22050u * 2u * 4u);
}

TEST_F(Live, TheCardGetsEverySampleOfTheSongInOrder) {
    // Two seconds are many of the card's buffers and of the decoder's blocks; a frame lost or
    // repeated at any of their edges shows.
    ASSERT_EQ(Play(2.0, [](const LiveStatus&) {}), 0);
    // The song is read back from its file instead of taken from the generator, so whatever writing
    // the file did to the samples is on both sides of the comparison.
    const AudioClip song = ReadWholeFile(song_);
    ASSERT_EQ(song.channels, 2);
    std::ifstream in(played_, std::ios::binary);
    std::vector<float> played(std::filesystem::file_size(played_) / sizeof(float));
    in.read(reinterpret_cast<char*>(played.data()), static_cast<std::streamsize>(played.size() * sizeof(float)));
    // The card may play silence of its own before the song starts: line the two up by their
    // first sound.
    const auto sound = [](float sample) { return sample != 0.0f; };
    const auto songStart = std::find_if(song.samples.begin(), song.samples.end(), sound) - song.samples.begin();
    const auto playedStart = std::find_if(played.begin(), played.end(), sound) - played.begin();
    // The song's own leading silence is played too, so its first sound cannot come earlier in the
    // recording than in the song. If it is sample 10 of the song and sample 2058 of the recording,
    // the offset is 2048 and the song begins there.
    ASSERT_GE(playedStart, songStart);
    const auto offset = playedStart - songStart;
    // Needed before the comparison: std::mismatch with three iterators takes the second range to
    // be at least as long as the first and would read past its end.
    ASSERT_GE(static_cast<std::ptrdiff_t>(played.size()) - offset, static_cast<std::ptrdiff_t>(song.samples.size()));
    const auto [first, _] = std::mismatch(song.samples.begin(), song.samples.end(), played.begin() + offset);
    EXPECT_EQ(first, song.samples.end()) << "first difference at sample " << (first - song.samples.begin());
    // After the song the card hears silence until the window closes.
    EXPECT_TRUE(std::all_of(played.begin() + offset + static_cast<std::ptrdiff_t>(song.samples.size()), played.end(),
                            [](float sample) { return sample == 0.0f; }));
}

TEST_F(Live, ASongThatBreaksOffPartOfTheWayEndsThereAndSaysSo) {
    std::string error;
    const std::string song = folder_ / "holed.mp3";
    ASSERT_TRUE(WriteMp3WithAHole(song, 3.0, &error)) << error;
    long frames = 0;
    testing::internal::CaptureStderr();
    // The song did start, yet the status is 1: breaking off in the middle counts as a failure.
    EXPECT_EQ(PlayFile(song, [&](const LiveStatus& s) { frames = s.frames; }, {"--size=96x64"}), 1);
    const std::string said = testing::internal::GetCapturedStderr();
    // It played up to the fault, well short of the 3 seconds, and says where it broke off.
    EXPECT_GT(frames, 0);
    // Three seconds at about 60 frames a second would be near 180.
    EXPECT_LT(frames, 3 * 60);
    EXPECT_NE(said.find("the decoder gave up after"), std::string::npos) << said;
}

TEST_F(Live, ASongCutShortPlaysWhatIsLeftAndWarnsOfTheRest) {
    std::string error;
    const std::string cut = folder_ / "cut.mp3";
    ASSERT_TRUE(WriteCutShortMp3(cut, 3.0, 0.5, &error)) << error;
    testing::internal::CaptureStderr();
    // Unlike the broken song above, a shortened one counts as played: status 0, with a warning.
    EXPECT_EQ(PlayFile(cut, [](const LiveStatus&) {}, {"--size=96x64"}), 0);
    const std::string said = testing::internal::GetCapturedStderr();
    // Half of three seconds is about 1.5, so the search stops after "1." and leaves the tenths
    // open.
    EXPECT_NE(said.find("warning: '" + cut + "' ends after 1."), std::string::npos) << said;
    EXPECT_NE(said.find("of the 3.0 s its header gives"), std::string::npos) << said;
}

// --stats reports at the end how many frames were shown, how many a second, and the CPU used.
TEST_F(Live, StatsAreReportedAtTheEndOnlyWhenAsked) {
    for (const bool asked : {false, true}) {
        SCOPED_TRACE(asked ? "with --stats" : "without");
        long shown = 0;
        testing::internal::CaptureStderr();
        // Counts the callbacks in which a picture had been shown, as the upper limit for the
        // number reported below.
        const int status = Play(
            0.5, [&](const LiveStatus& s) { shown = s.shownWidth > 0 ? shown + 1 : shown; },
            asked ? std::vector<std::string>{"--stats"} : std::vector<std::string>{});
        const std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, 0);
        const std::size_t at = printed.find(" frames shown in ");
        // One comparison covers both runs: the report must be there when asked for and absent when
        // not.
        ASSERT_EQ(at != std::string::npos, asked) << printed;
        if (!asked) {
            continue;
        }
        // Goes back from the report's text to the nearest "zqvis: " and skips its 7 characters,
        // which leaves atol at the number; other messages printed earlier do not disturb it.
        const long reported = std::atol(printed.c_str() + printed.rfind("zqvis: ", at) + 7);
        EXPECT_GT(reported, 0) << printed;
        EXPECT_LE(reported, shown) << printed;
        EXPECT_NE(printed.find(" a second; CPU "), std::string::npos) << printed;
        EXPECT_NE(printed.find(" cores"), std::string::npos) << printed;
    }
}

// The callback works through the steps as a small state machine, and next counts the keys already
// sent. A key goes out after the state expected of the one before it has been seen, so no
// intermediate effect can be missed.
TEST_F(Live, KeysSwitchEffectsAndPauseAndQuitCleanly) {
    // One key a step, each sent once the effect of the step before is showing.
    struct Step {
        SDL_Keycode key;
        int effect;
        bool paused;
    };
    // N and right go forward, P and left go back, and a digit jumps. Going left from effect 0
    // wraps round to the last, 6. Space changes the pause and leaves the effect alone.
    const std::vector<Step> steps = {{SDLK_n, 1, false},     {SDLK_RIGHT, 2, false}, {SDLK_LEFT, 1, false},
                                     {SDLK_5, 5, false},     {SDLK_p, 4, false},     {SDLK_SPACE, 4, true},
                                     {SDLK_SPACE, 4, false}, {SDLK_0, 0, false},     {SDLK_LEFT, 6, false},
                                     {SDLK_q, 6, false}};
    std::size_t next = 0;
    std::vector<int> effectsSeen;
    long frames = 0;
    const int status = Play(20.0, [&](const LiveStatus& s) {
        frames = s.frames;
        // On the first call nothing has been sent, so there is nothing to wait for. Afterwards
        // steps[next - 1] is the key sent last.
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
    // The second 6 is the step for Q, which changes neither effect nor pause and is therefore met
    // at the next callback. The list ends there, so exactly one callback may follow the sending of
    // Q.
    EXPECT_EQ(effectsSeen, (std::vector<int>{1, 2, 1, 5, 4, 4, 4, 0, 6, 6}));
    // Q ended it long before the 20-second song did.
    EXPECT_LT(frames, 20 * 60 / 2);
}

// The callback passes through three phases, told apart by the pause flag and two counters: playing
// until Space is sent, paused for 30 frames, then playing for about as many again before Q.
TEST_F(Live, PauseStandsThePictureAndTheClockStillAndPlayGoesOnFromWhereItStood) {
    constexpr long PausedFrames = 30;
    long pausedFor = 0;
    uint32_t clockAtPause = 0;
    long takenAtPause = 0;
    uint32_t pausedAtTicks = 0;
    uint32_t pausedRealMs = 0;
    bool moved = false;    // anything that changed while paused
    long resumedFor = -1;  // frames since play resumed
    uint32_t clockAfterResume = 0;
    long takenAfterResume = 0;
    const int status = Play(20.0, [&](const LiveStatus& s) {
        if (!s.paused && resumedFor < 0 && pausedFor == 0) {
            // Waits until a few frames have been taken, so the pause falls in the middle of
            // running play.
            if (s.framesTaken >= 5) {
                PushKey(SDLK_SPACE);
            }
        } else if (s.paused) {
            // The first paused frame sets the marks that the later ones are held against.
            if (pausedFor++ == 0) {
                clockAtPause = s.clockMs;
                takenAtPause = s.framesTaken;
                pausedAtTicks = SDL_GetTicks();
            }
            // Once true it stays true, so a single slip in any paused frame is caught.
            moved = moved || s.clockMs != clockAtPause || s.framesTaken != takenAtPause;
            if (pausedFor == PausedFrames) {
                pausedRealMs = SDL_GetTicks() - pausedAtTicks;
                PushKey(SDLK_SPACE);
            }
        } else {
            // Starting from -1, the first frame after the pause makes this 0, and that is the
            // frame whose clock is kept.
            if (++resumedFor == 0) {
                clockAfterResume = s.clockMs;
            }
            takenAfterResume = s.framesTaken;
            if (resumedFor == 30) {
                PushKey(SDLK_q);
            }
        }
    });
    EXPECT_EQ(status, 0);
    // With fewer paused frames the real duration of the pause was not measured, and the checks
    // below would mean nothing.
    ASSERT_GE(pausedFor, PausedFrames);
    EXPECT_FALSE(moved) << "the module's clock or the picture moved while paused";
    // The clock goes on from where it stood, not from where real time has gone meanwhile.
    EXPECT_GE(clockAfterResume, clockAtPause);
    // If 30 paused frames last about 500 ms, the clock may have gained less than 250 by the first
    // frame after them. A clock that ran on through the pause would have gained the full 500.
    EXPECT_LT(clockAfterResume - clockAtPause, pausedRealMs / 2) << "paused for " << pausedRealMs << " ms";
    EXPECT_GT(takenAfterResume, takenAtPause);
}

// Each step waits for the state that the last key brings about before it records anything and
// sends the next key.
TEST_F(Live, TheTitleNamesTheEffectAndTheNameAndKeysShowOverThePicture) {
    std::vector<std::string> titles;
    std::vector<std::vector<std::string>> overlays;
    int step = 0;
    const int status = Play(20.0, [&](const LiveStatus& s) {
        if (step == 0) {
            titles.push_back(s.title);
            overlays.push_back(s.overlay);
            PushKey(SDLK_n);
            ++step;
        } else if (step == 1 && s.effect == 1) {
            titles.push_back(s.title);
            overlays.push_back(s.overlay);
            PushKey(SDLK_h);
            ++step;
        } else if (step == 2 && s.overlay.size() > 2) {
            // More than two lines means the key list is showing: the name and the empty line alone
            // would make two.
            overlays.push_back(s.overlay);
            PushKey(SDLK_F1);
            ++step;
        } else if (step == 3 && s.overlay.size() <= 1) {
            // H and F1 toggle the same list, so it is gone again here. One line is still allowed,
            // as the effect's name may have time left.
            PushKey(SDLK_q);
            ++step;
        }
    });
    EXPECT_EQ(status, 0);
    // Reaching 4 proves that every stage came about; otherwise the song would simply have run out.
    EXPECT_EQ(step, 4);
    ASSERT_EQ(titles.size(), 2u);
    // The title holds the file's name without its folder.
    EXPECT_EQ(titles[0], "zqvis - spinning line - song.wav");
    EXPECT_EQ(titles[1], "zqvis - fountain - song.wav");
    ASSERT_EQ(overlays.size(), 3u);
    EXPECT_EQ(overlays[0], std::vector<std::string>{"spinning line"});
    EXPECT_EQ(overlays[1], std::vector<std::string>{"fountain"});
    EXPECT_NE(std::find(overlays[2].begin(), overlays[2].end(), "Space           pause"), overlays[2].end());
    EXPECT_NE(std::find(overlays[2].begin(), overlays[2].end(), "H / F1          these keys"), overlays[2].end());
}

TEST_F(Live, AnEffectTheModuleLacksIsRefused) {
    testing::internal::CaptureStderr();
    // Effects count from 0, so the count itself is the first number out of range. The callback can
    // be empty because the command refuses before a frame is shown.
    const int status = Play(1.0, {}, {"--effect", std::to_string(EffectKindCount)});
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 2);
    const std::string expected = "--effect takes 0 to " + std::to_string(EffectKindCount - 1) + ", not " +
                                 std::to_string(EffectKindCount);
    EXPECT_NE(said.find(expected), std::string::npos) << said;
}

TEST_F(Live, TheDesktopWithoutAMonitorSourceSaysSo) {
    std::vector<std::string> words = {"zqvis", "capture", "--desktop"};
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    testing::internal::CaptureStderr();
    const int status = CaptureCommand(static_cast<int>(argv.size()), argv.data(), 2, {});
    const std::string said = testing::internal::GetCapturedStderr();
    // The option is accepted, so this is a failure while running (1), not a refused command line
    // (2).
    EXPECT_EQ(status, 1);
    EXPECT_NE(said.find("no monitor of an output"), std::string::npos) << said;
}

TEST_F(Live, TheModulesWindowGrowsWithTheWindow) {
    bool resized = false;
    LiveStatus last;
    const int status = Play(20.0, [&](const LiveStatus& s) {
        last = s;
        // Resizes once, after a picture of the starting width has been shown, so the change meets
        // a running window and not one still being set up.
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
    // last holds the final frame's status, so both the size and the shown size must have arrived
    // at 320x200 by the end.
    EXPECT_EQ(last.width, 320);
    EXPECT_EQ(last.height, 200);
    EXPECT_EQ(last.shownWidth, 320);
    EXPECT_EQ(last.shownHeight, 200);
}

TEST_F(Live, CaptureListensToTheInputAndQuits) {
    // The disk driver's input: a second of a loud tone, as 32-bit floats in two channels.
    const AudioClip tone = MakeTone(440.0, 0.5f, 1.0, 44100, 2);
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the command reads it.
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
        // Sends the quit event SDL gives when a window is closed, and just once, as the count
        // passes 30 a single time.
        if (s.frames == 30) {
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            SDL_PushEvent(&quit);
        }
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(effect, 4);
    EXPECT_GE(frames, 30);
    // Leaves the command fewer than ten frames to react to the quit event.
    EXPECT_LT(frames, 40);
}

// Takes away one of the two devices in each round and leaves the other working, so the message can
// be traced to the one that is gone.
TEST_F(Live, WithoutADisplayOrASoundCardItSaysSo) {
    struct Case {
        const char* video;  // nullptr: not set, so SDL looks for a display
        const char* audio;
        const char* message;
    };
    for (const Case c : {Case{nullptr, "disk", "no display"}, Case{"dummy", "no-such-driver", "no sound card"}}) {
        if (c.video == nullptr) {
            // With no driver named SDL looks for a display itself; without these two variables it
            // has neither an X11 nor a Wayland display to find.
            unsetenv("SDL_VIDEODRIVER");
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
        } else {
            // Sets the dummy driver again, since the round before removed the variable.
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
