// Live sound from an input device or the desktop's monitor source (SDL2 capture), as a source
// for the live visualisation: the blocks are those of the newest samples heard.
#pragma once

#include <SDL.h>

#include <mutex>
#include <string>
#include <vector>

#include "apps/zqvis/live_player.h"

// The names of the capture devices SDL offers.
std::vector<std::string> CaptureDeviceNames();

class CaptureSource : public LiveSource {
public:
    CaptureSource() = default;
    ~CaptureSource() override;
    CaptureSource(const CaptureSource&) = delete;
    CaptureSource& operator=(const CaptureSource&) = delete;

    // Opens `device` (empty: the default input) and starts listening.
    bool Start(const std::string& device, std::string* error);

    void MakeBlocks(AudioBlocks& blocks) override;
    int SampleRate() const override { return sampleRate_; }
    bool Finished() const override { return false; }
    void SetPaused(bool paused) override;

private:
    static void Take(void* context, Uint8* stream, int length);

    SDL_AudioDeviceID device_ = 0;
    int sampleRate_ = 44100;
    int channels_ = 1;
    std::mutex mutex_;
    std::vector<float> ring_;  // the newest mono samples, `next_` the oldest
    std::size_t next_ = 0;
};
