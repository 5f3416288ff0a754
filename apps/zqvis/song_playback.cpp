/*
 * Plays a clip and tells which of its samples is being heard. SDL calls Fill on its audio thread,
 * which copies the next samples and records in two atomics how far the clip has been handed out
 * and when. On the player's thread Heard turns these into a position, from which MakeBlocks and
 * Finished work. The clip is held by reference and must outlive this object.
 */
#include "apps/zqvis/song_playback.h"

#include <algorithm>
#include <cstring>

#include "apps/zqvis/playback_clock.h"

SongPlayback::~SongPlayback() {
    if (device_ != 0) {
        SDL_CloseAudioDevice(device_);
    }
}

bool SongPlayback::Start(std::string* error) {
    SDL_AudioSpec wanted{};
    wanted.freq = clip_.sampleRate;
    wanted.format = AUDIO_F32SYS;
    wanted.channels = static_cast<Uint8>(std::min(clip_.channels, 8));
    wanted.samples = 1024;
    wanted.callback = &SongPlayback::Fill;
    wanted.userdata = this;
    SDL_AudioSpec got{};
    // SDL converts whatever the card wants; the callback always sees the song's own layout.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &got, 0);
    if (device_ == 0) {
        *error = std::string("no sound card to play through (") + SDL_GetError() + ")";
        return false;
    }
    // Set before the device is unpaused, because Heard depends on them and Fill may run from then
    // on.
    bufferFrames_ = got.samples;
    requestedAt_ = SDL_GetPerformanceCounter();
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

void SongPlayback::Fill(void* context, Uint8* stream, int length) {
    auto* self = static_cast<SongPlayback*>(context);
    const AudioClip& clip = self->clip_;
    const int channels = std::min(clip.channels, 8);
    const auto frames = static_cast<std::ptrdiff_t>(static_cast<std::size_t>(length) / sizeof(float) /
                                                    static_cast<std::size_t>(channels));
    auto* out = reinterpret_cast<float*>(stream);
    const std::ptrdiff_t start = self->handedOut_.load();
    for (std::ptrdiff_t f = 0; f < frames; ++f) {
        const std::ptrdiff_t at = start + f;
        for (int c = 0; c < channels; ++c) {
            // Past the end of the clip silence is handed out and the count keeps growing; without
            // that the heard position, which lags by up to two buffers, would not reach the end.
            const bool inside = at < static_cast<std::ptrdiff_t>(clip.Frames());
            out[f * channels + c] =
                inside ? clip.samples[static_cast<std::size_t>(at) * static_cast<std::size_t>(clip.channels) +
                                      static_cast<std::size_t>(c)]
                       : 0.0f;
        }
    }
    self->requestedAt_ = SDL_GetPerformanceCounter();
    self->handedOut_ = start + frames;
}

std::ptrdiff_t SongPlayback::Heard() const {
    if (paused_) {
        return pausedAt_;
    }
    const double since = static_cast<double>(SDL_GetPerformanceCounter() - requestedAt_.load()) /
                         static_cast<double>(SDL_GetPerformanceFrequency());
    // With 4096 frames handed out, a buffer of 1024 and 0.01 s gone at 44100 Hz, this is 4096 -
    // 2048 + 441 = 2489.
    return HeardFrame(handedOut_.load(), bufferFrames_, since, clip_.sampleRate);
}

void SongPlayback::MakeBlocks(AudioBlocks& blocks) {
    blocks.MakeEndingAt(Heard(), [this](std::ptrdiff_t at) { return clip_.MonoAt(at); });
}

bool SongPlayback::Finished() const { return Heard() >= static_cast<std::ptrdiff_t>(clip_.Frames()); }

void SongPlayback::SetPaused(bool paused) {
    if (paused == paused_) {
        return;
    }
    if (paused) {
        // Taken before paused_ changes, since Heard returns pausedAt_ once it is set.
        pausedAt_ = Heard();
    }
    paused_ = paused;
    SDL_PauseAudioDevice(device_, paused ? 1 : 0);
}
