#include "apps/zqvis/audio_clip.h"

#include <sndfile.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "apps/zqvis/audio_file_errors.h"

namespace {

constexpr int MostChannels = 64;
constexpr int HighestSampleRate = 768000;
constexpr sf_count_t ChunkFrames = 65536;
// Four hours of 8-channel audio at 48 kHz: far beyond any song, well within memory.
constexpr std::size_t MostSamples = std::size_t{4} * 3600 * 48000 * 8;

}  // namespace

float AudioClip::MonoAt(std::ptrdiff_t frame) const {
    if (frame < 0 || static_cast<std::size_t>(frame) >= Frames()) {
        return 0.0f;
    }
    const std::size_t first = static_cast<std::size_t>(frame) * static_cast<std::size_t>(channels);
    float sum = 0.0f;
    for (int c = 0; c < channels; ++c) {
        sum += samples[first + static_cast<std::size_t>(c)];
    }
    return sum / static_cast<float>(channels);
}

bool ReadAudioFile(const std::string& path, AudioClip* clip, std::string* error) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) {
        *error = "cannot open '" + path + "': " + std::strerror(errno);
        return false;
    }
    if (S_ISDIR(status.st_mode)) {
        *error = "cannot open '" + path + "': it is a folder, not an audio file";
        return false;
    }
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) {
        *error = AudioOpenFailure(path, sf_strerror(nullptr));
        return false;
    }
    if (info.channels < 1 || info.channels > MostChannels || info.samplerate < 1 ||
        info.samplerate > HighestSampleRate) {
        *error = "cannot read '" + path + "': " + std::to_string(info.channels) + " channels at " +
                 std::to_string(info.samplerate) + " Hz is not a layout zqvis plays";
        sf_close(file);
        return false;
    }
    clip->sampleRate = info.samplerate;
    clip->channels = info.channels;
    clip->samples.clear();
    // Read until the end rather than trusting the frame count, which some formats only estimate.
    const auto chunk = static_cast<std::size_t>(ChunkFrames) * static_cast<std::size_t>(info.channels);
    bool ok = true;
    try {
        for (;;) {
            if (clip->samples.size() + chunk > MostSamples) {
                *error = "cannot read '" + path + "': it is too long (more than four hours)";
                ok = false;
                break;
            }
            const std::size_t before = clip->samples.size();
            clip->samples.resize(before + chunk);
            const sf_count_t got = sf_readf_float(file, clip->samples.data() + before, ChunkFrames);
            clip->samples.resize(before +
                                 static_cast<std::size_t>(got > 0 ? got : 0) * static_cast<std::size_t>(info.channels));
            if (got < ChunkFrames) {
                break;
            }
        }
    } catch (const std::bad_alloc&) {
        *error = "cannot read '" + path + "': not enough memory for the whole song";
        ok = false;
    }
    if (ok && sf_error(file) != SF_ERR_NO_ERROR) {
        *error = AudioDecodeFailure(path, static_cast<long long>(clip->Frames()), info.frames, info.samplerate,
                                    sf_strerror(file));
        ok = false;
    } else if (const std::string warning = AudioShortfallWarning(path, static_cast<long long>(clip->Frames()),
                                                                 info.frames, info.samplerate);
               ok && !warning.empty()) {
        std::fprintf(stderr, "zqvis: %s\n", warning.c_str());
    }
    sf_close(file);
    if (ok && clip->samples.empty()) {
        *error = "'" + path + "' holds no audio (it is empty)";
        ok = false;
    }
    if (!ok) {
        clip->samples.clear();
    }
    return ok;
}

bool WriteWavFile(const std::string& path, const AudioClip& clip, std::string* error) {
    SF_INFO info{};
    info.samplerate = clip.sampleRate;
    info.channels = clip.channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) {
        *error = "cannot write '" + path + "': " + sf_strerror(nullptr);
        return false;
    }
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);  // an overshoot clips instead of wrapping round
    const auto frames = static_cast<sf_count_t>(clip.Frames());
    const bool written = sf_writef_float(file, clip.samples.data(), frames) == frames;
    if (!written) {
        *error = "cannot write '" + path + "': " + sf_strerror(file);
    }
    sf_close(file);
    return written;
}
