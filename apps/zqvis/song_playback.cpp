/*
 * Plays a song through SDL and works out which of its samples is being heard, so that the blocks
 * match the sound. SDL calls Fill on its audio thread to decode, hand out samples and note their
 * count and time; Heard turns these into a position for MakeBlocks and Finished. The counters are
 * atomic, while the song and the mono history are shared under SDL's device lock. Start must
 * succeed before blocks are made.
 */
#include "apps/zqvis/song_playback.h"

#include <algorithm>
#include <cstring>

#include "apps/zqvis/playback_clock.h"

namespace {

// A song with more channels is played through its first eight.
constexpr int MostOutputChannels = 8;
constexpr std::size_t DecodeFrames = 1024;

}  // namespace

SongPlayback::~SongPlayback() {
    // Closing the device ends the callback before the members it uses are destroyed.
    if (device_ != 0) {
        SDL_CloseAudioDevice(device_);
    }
}

bool SongPlayback::Start(std::string* error) {
    outChannels_ = std::min(song_.Channels(), MostOutputChannels);
    SDL_AudioSpec wanted{};
    wanted.freq = song_.SampleRate();
    wanted.format = AUDIO_F32SYS;
    wanted.channels = static_cast<Uint8>(outChannels_);
    wanted.samples = 1024;
    wanted.callback = &SongPlayback::Fill;
    wanted.userdata = this;
    SDL_AudioSpec got{};
    decoded_.resize(DecodeFrames * static_cast<std::size_t>(song_.Channels()));
    // SDL converts whatever the card wants; the callback always sees the song's own layout.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &got, 0);
    if (device_ == 0) {
        *error = std::string("no sound card to play through (") + SDL_GetError() + ")";
        return false;
    }
    bufferFrames_ = got.samples;
    // What is heard lags what was handed out by up to two buffers; a block needs a window more
    // (of the same size for every effect).
    const AudioBlocks sizing(song_.SampleRate(), 0);
    handedOutMono_ =
        std::make_unique<MonoHistory>(sizing.WindowSize() + 4 * static_cast<std::size_t>(bufferFrames_) + DecodeFrames);
    // Gives Heard a starting time before the first callback. SDL opens a device paused, so Fill
    // cannot run until the next line, when its buffers are ready.
    requestedAt_ = SDL_GetPerformanceCounter();
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

void SongPlayback::Fill(void* context, Uint8* stream, int length) {
    auto* self = static_cast<SongPlayback*>(context);
    SongStream& song = self->song_;
    const auto outChannels = static_cast<std::size_t>(self->outChannels_);
    const auto songChannels = static_cast<std::size_t>(song.Channels());
    // The length is in bytes: 8192 for stereo is 8192 / 4 / 2 = 1024 frames.
    const std::size_t frames = static_cast<std::size_t>(length) / sizeof(float) / outChannels;
    auto* out = reinterpret_cast<float*>(stream);
    const std::ptrdiff_t start = self->handedOut_.load();
    std::size_t done = 0;
    while (done < frames) {
        const std::size_t want = std::min(frames - done, DecodeFrames);
        const std::size_t got = song.Ended() ? 0 : song.Read(self->decoded_.data(), want);
        self->handedOutMono_->Append(self->decoded_.data(), got, song.Channels());
        // Copied frame by frame because the layouts may differ: from 10 channels to 8, 32 of each
        // 40 bytes are kept.
        for (std::size_t f = 0; f < got; ++f) {
            std::memcpy(out + (done + f) * outChannels, self->decoded_.data() + f * songChannels,
                        outChannels * sizeof(float));
        }
        std::fill(out + (done + got) * outChannels, out + (done + want) * outChannels, 0.0f);
        // Noted once, at the first short read. If the song ends exactly with a buffer, the next
        // read gives 0 and the position is still right.
        if (got < want && self->songEnd_.load() < 0) {
            self->songEnd_ = start + static_cast<std::ptrdiff_t>(done + got);
        }
        done += want;
    }
    self->requestedAt_ = SDL_GetPerformanceCounter();
    self->handedOut_ = start + static_cast<std::ptrdiff_t>(frames);
}

std::ptrdiff_t SongPlayback::Heard() const {
    if (paused_) {
        return pausedAt_;
    }
    const double since = static_cast<double>(SDL_GetPerformanceCounter() - requestedAt_.load()) /
                         static_cast<double>(SDL_GetPerformanceFrequency());
    return HeardFrame(handedOut_.load(), bufferFrames_, since, song_.SampleRate());
}

void SongPlayback::MakeBlocks(AudioBlocks& blocks) {
    // The callback writes the history; it waits while the window is copied out.
    SDL_LockAudioDevice(device_);
    // Heard is called under the lock too, so its count and time come from the same callback.
    const std::size_t moved = blocks.FillEndingAt(Heard(),
                                                  [this](std::ptrdiff_t at) { return handedOutMono_->At(at); });
    SDL_UnlockAudioDevice(device_);
    blocks.Make(moved);
}

bool SongPlayback::Finished() const {
    const std::ptrdiff_t end = songEnd_.load();
    // The end counts once it is heard, not when it is decoded.
    return end >= 0 && Heard() >= end;
}

void SongPlayback::SetPaused(bool paused) {
    if (paused == paused_) {
        return;
    }
    if (paused) {
        // Taken before paused_ is set, since Heard then returns this stored value.
        pausedAt_ = Heard();
    }
    paused_ = paused;
    SDL_PauseAudioDevice(device_, paused ? 1 : 0);
}

std::string SongPlayback::SongText(const std::string& (SongStream::*text)() const) {
    if (device_ != 0) {
        SDL_LockAudioDevice(device_);
    }
    // Copied under the lock, because the callback may change the string once it is released.
    std::string copy = (song_.*text)();
    if (device_ != 0) {
        SDL_UnlockAudioDevice(device_);
    }
    return copy;
}
