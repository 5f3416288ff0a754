// A song rendered offline to a video file: with the virtual clock, every frame of the song's
// length in order, each from the blocks of its own moment, as fast as the machine can.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "apps/zqvis/module_library.h"
#include "apps/zqvis/song_stream.h"
#include "apps/zqvis/video_encoder.h"

struct RenderPlan {
    std::string audioPath;           // the song, muxed into the video as it is
    std::string output;              // .mp4, .mkv or .mov
    std::vector<int> effects = {0};  // more than one: the song is shared out among them in turn
    int width = 1280;
    int height = 720;
    int fps = 30;
    int quality = DefaultQuality;  // the encoder's constant rate factor
    std::string framesDir;         // when set: every frame as PNG, and a contact sheet per effect
    std::string sheetsDir;         // when set: a contact sheet per effect
};

struct RenderTimings {
    long frames = 0;
    double drawSeconds = 0.0;      // waiting for the module's frames
    double spectrumSeconds = 0.0;  // making the data blocks
    double encoderSeconds = 0.0;   // handing frames to ffmpeg and waiting for it to finish
    double totalSeconds = 0.0;
};

// Frames a song of `seconds` gives at `fps`: enough to cover all of it.
long FramesForLength(std::size_t sampleFrames, int sampleRate, int fps);

class VideoRenderer {
public:
    explicit VideoRenderer(ModuleLibrary& module) : module_(module) {}

    // Renders `songFrames` frames of `song` (its measured length), reading it from its start
    // (starting it again if it was read) as the frames need it. `progress(done, total)` is
    // told after every frame. On failure, or when interrupted, returns false with the reason
    // and leaves no output behind.
    bool Render(SongStream& song, std::size_t songFrames, const RenderPlan& plan,
                const std::function<void(long, long)>& progress, RenderTimings* timings, std::string* error);

private:
    ModuleLibrary& module_;
};
