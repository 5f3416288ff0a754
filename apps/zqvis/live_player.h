// The live visualisation shared by `play` and `capture`: a window showing the module's frames
// while a source of samples (a song being played, a capture device) feeds it, frame by frame,
// the blocks of what is being heard now.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "apps/zqvis/audio_blocks.h"

class LiveSource {
public:
    virtual ~LiveSource() = default;
    // Fills the blocks from the samples being heard now.
    virtual void MakeBlocks(AudioBlocks& blocks) = 0;
    virtual int SampleRate() const = 0;
    // True when there is nothing more to hear (the song is over).
    virtual bool Finished() const = 0;
    virtual void SetPaused(bool paused) = 0;
};

struct LiveStatus {
    long frames = 0;  // frames shown so far
    int effect = 0;
    int width = 0;  // the module's window
    int height = 0;
    int shownWidth = 0;  // the last frame shown
    int shownHeight = 0;
    bool paused = false;
    uint32_t windowId = 0;             // the SDL window, for events sent to it
    uint32_t clockMs = 0;              // the module's clock
    long framesTaken = 0;              // frames of the module's put on the screen
    int effectCount = 0;               // the module's
    std::string title;                 // the window's
    std::vector<std::string> overlay;  // the lines written over the picture
};

struct LiveOptions {
    int effect = 0;
    int width = 800;
    int height = 450;
    std::string modulePath;
    std::string name;  // what is playing, for the title
    // Told after every frame shown.
    std::function<void(const LiveStatus&)> onFrame;
};

// Starts SDL's video and audio; false with a message that says which is missing.
bool StartSdl(bool capture, std::string* error);

// Runs until the source is finished or the user quits; returns the exit status.
int RunLive(LiveSource& source, const LiveOptions& options);
