// A song played through the sound card (SDL2 audio), as a source for the live visualisation:
// its blocks are those of the samples being heard, not of the samples being handed out. The
// sound card's callback decodes the song a buffer at a time just ahead of the card, and keeps
// the latest mono samples it handed out for the blocks, so memory stays the same for a song of
// any length.
#pragma once

#include <SDL.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "apps/zqvis/live_player.h"
#include "apps/zqvis/mono_history.h"
#include "apps/zqvis/song_stream.h"

class SongPlayback : public LiveSource {
public:
    // `song` is read from where it stands; it must outlive the playback.
    explicit SongPlayback(SongStream& song) : song_(song) {}
    ~SongPlayback() override;
    SongPlayback(const SongPlayback&) = delete;
    SongPlayback& operator=(const SongPlayback&) = delete;

    // Opens the default output and starts playing; false with the reason in *error.
    bool Start(std::string* error);

    void MakeBlocks(AudioBlocks& blocks) override;
    int SampleRate() const override { return song_.SampleRate(); }
    bool Finished() const override;
    void SetPaused(bool paused) override;

    // The decoding fault that ended the song early, if one did.
    std::string Fault() { return SongText(&SongStream::Fault); }
    // The warning of a song that ended well before the length its file gives, once it ended.
    std::string Shortfall() { return SongText(&SongStream::Shortfall); }

private:
    static void Fill(void* context, Uint8* stream, int length);
    std::ptrdiff_t Heard() const;
    // One of the song's messages, read while the callback, which decodes, waits.
    std::string SongText(const std::string& (SongStream::*text)() const);

    SongStream& song_;
    SDL_AudioDeviceID device_ = 0;
    int bufferFrames_ = 0;
    int outChannels_ = 0;
    std::vector<float> decoded_;  // one buffer's frames in the song's own layout
    std::unique_ptr<MonoHistory> handedOutMono_;
    std::atomic<std::ptrdiff_t> handedOut_{0};
    std::atomic<std::ptrdiff_t> songEnd_{-1};  // the song's length, once the decoder reached its end
    std::atomic<uint64_t> requestedAt_{0};
    bool paused_ = false;
    std::ptrdiff_t pausedAt_ = 0;
};
