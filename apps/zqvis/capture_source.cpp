/*
 * Keeps the newest sound from an SDL input in a ring of mono samples and makes the data blocks
 * from it on demand. SDL runs Take on its own thread while MakeBlocks runs on the caller's, so
 * both hold the mutex when touching the ring and next_. Start must come before MakeBlocks, because
 * the ring has no size until then.
 */
#include "apps/zqvis/capture_source.h"

#include <algorithm>

namespace {

constexpr std::size_t RingFrames = 16384;  // more than any window the spectrum takes

}  // namespace

std::vector<std::string> CaptureDeviceNames() {
    std::vector<std::string> names;
    // SDL reports -1 when it cannot list the devices; the loop then does not run and the list is
    // empty.
    const int count = SDL_GetNumAudioDevices(1);
    for (int i = 0; i < count; ++i) {
        if (const char* name = SDL_GetAudioDeviceName(i, 1)) {
            names.push_back(name);
        }
    }
    return names;
}

// Closing the device ends the callbacks before the ring and mutex they use are destroyed.
CaptureSource::~CaptureSource() {
    if (device_ != 0) {
        SDL_CloseAudioDevice(device_);
    }
}

bool CaptureSource::Start(const std::string& device, std::string* error) {
    ring_.assign(RingFrames, 0.0f);
    SDL_AudioSpec wanted{};
    wanted.freq = 44100;
    wanted.format = AUDIO_F32SYS;
    wanted.channels = 2;
    wanted.samples = 1024;
    wanted.callback = &CaptureSource::Take;
    wanted.userdata = this;
    SDL_AudioSpec got{};
    // Rate and channel count may differ from the request, but not the format, so Take can rely on
    // floats.
    device_ = SDL_OpenAudioDevice(device.empty() ? nullptr : device.c_str(), 1, &wanted, &got,
                                  SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
    if (device_ == 0) {
        *error = "cannot listen to " + (device.empty() ? std::string("the default input") : "'" + device + "'") + " (" +
                 SDL_GetError() + "); zqvis capture --list-devices lists the inputs";
        return false;
    }
    sampleRate_ = got.freq;
    channels_ = std::max<int>(1, got.channels);
    // SDL opens devices paused, so Take first runs after channels_ is set.
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

void CaptureSource::Take(void* context, Uint8* stream, int length) {
    auto* self = static_cast<CaptureSource*>(context);
    const auto* in = reinterpret_cast<const float*>(stream);
    const auto channels = static_cast<std::size_t>(self->channels_);
    // `length` is in bytes: 8192 bytes of stereo floats are 1024 frames.
    const std::size_t frames = static_cast<std::size_t>(length) / sizeof(float) / channels;
    std::lock_guard<std::mutex> hold(self->mutex_);
    for (std::size_t f = 0; f < frames; ++f) {
        float sum = 0.0f;
        for (std::size_t c = 0; c < channels; ++c) {
            sum += in[f * channels + c];
        }
        self->ring_[self->next_] = sum / static_cast<float>(channels);
        self->next_ = (self->next_ + 1) % self->ring_.size();
    }
}

void CaptureSource::MakeBlocks(AudioBlocks& blocks) {
    std::lock_guard<std::mutex> hold(mutex_);
    const auto size = static_cast<std::ptrdiff_t>(ring_.size());
    // Adding one ring length keeps positions from going negative, as long as the window fits the
    // ring. With next_ at 100, the last position is 16483, which wraps to slot 99, the newest
    // sample.
    const auto end = static_cast<std::ptrdiff_t>(next_) + size;
    blocks.MakeEndingAt(end, [&](std::ptrdiff_t at) { return ring_[static_cast<std::size_t>(at % size)]; });
}

void CaptureSource::SetPaused(bool paused) { SDL_PauseAudioDevice(device_, paused ? 1 : 0); }
