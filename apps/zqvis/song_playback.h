// A song played through the sound card (SDL2 audio), as a source for the live visualisation:
// its blocks are those of the samples being heard, not of the samples being handed out.
#pragma once

#include <SDL.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "apps/zqvis/audio_clip.h"
#include "apps/zqvis/live_player.h"

class SongPlayback : public LiveSource {
public:
    explicit SongPlayback(const AudioClip& clip) : clip_(clip) {}
    ~SongPlayback() override;
    SongPlayback(const SongPlayback&) = delete;
    SongPlayback& operator=(const SongPlayback&) = delete;

    // Opens the default output and starts playing; false with the reason in *error.
    bool Start(std::string* error);

    void MakeBlocks(AudioBlocks& blocks) override;
    int SampleRate() const override { return clip_.sampleRate; }
    bool Finished() const override;
    void SetPaused(bool paused) override;

private:
    static void Fill(void* context, Uint8* stream, int length);
    std::ptrdiff_t Heard() const;

    const AudioClip& clip_;
    SDL_AudioDeviceID device_ = 0;
    int bufferFrames_ = 0;
    std::atomic<std::ptrdiff_t> handedOut_{0};
    std::atomic<uint64_t> requestedAt_{0};
    bool paused_ = false;
    std::ptrdiff_t pausedAt_ = 0;
};
