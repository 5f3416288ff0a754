/*
 * Writes a whole clip through libsndfile in one call, the library turning float samples into
 * 16-bit ones; a failed open or a short write puts its reason in `error` and returns false.
 */
#include "apps/zqvis/audio_clip.h"

#include <sndfile.h>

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
    // Counted in frames, not samples: 88200 stereo samples are 44100 frames.
    const bool written = sf_writef_float(file, clip.samples.data(), frames) == frames;
    if (!written) {
        *error = "cannot write '" + path + "': " + sf_strerror(file);
    }
    // Closed after the error text is read, as sf_strerror needs the open handle.
    sf_close(file);
    return written;
}
