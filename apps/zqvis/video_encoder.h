// Video files through the ffmpeg program: raw frames go down a pipe, ffmpeg encodes them and
// muxes the song's own audio beside them. The file appears under its name only when complete.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "apps/zqvis/frame_gate.h"

// Visually lossless for these pictures, at a fraction of the lossless size.
inline constexpr int DefaultQuality = 18;

struct VideoFormat {
    int width = 0;
    int height = 0;
    int fps = 0;
    int quality = DefaultQuality;  // x264's constant rate factor: 0 lossless to 51 smallest
};

// Finds `program` on PATH; empty when it is not there.
std::string FindProgram(const std::string& program);

// The message for a missing ffmpeg, saying how to install it.
std::string MissingFfmpegMessage();

class VideoEncoder {
public:
    VideoEncoder() = default;
    ~VideoEncoder() { Abort(); }
    VideoEncoder(const VideoEncoder&) = delete;
    VideoEncoder& operator=(const VideoEncoder&) = delete;

    // Checks that `output` can be written (.mp4, .mkv or .mov), reserves a temporary file
    // beside it and starts ffmpeg reading frames and the audio of `audioPath`.
    bool Start(const std::string& output, const std::string& audioPath, const VideoFormat& format, std::string* error);
    // Sends one frame of the format's size.
    bool Write(const FrameView& frame, std::string* error);
    // Waits for ffmpeg to finish and moves the file into place.
    bool Finish(std::string* error);
    // Stops ffmpeg and removes the temporary file; nothing is left behind.
    void Abort();

    // Seconds the player spent handing frames to ffmpeg and waiting for it at the end.
    double EncoderSeconds() const { return encoderSeconds_; }

private:
    bool WriteAll(const uint8_t* bytes, std::size_t size, std::string* error);
    bool Reap(int* status);

    VideoFormat format_;
    std::string output_;
    std::string temporary_;
    pid_t child_ = -1;
    int pipe_ = -1;
    std::vector<uint8_t> row_;
    double encoderSeconds_ = 0.0;
};
