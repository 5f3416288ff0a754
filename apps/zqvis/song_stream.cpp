/*
 * Reads a song through libsndfile in blocks and keeps track of how it ended. Open checks the file
 * and decodes a first block, which Read hands out before it asks Decode for more. Decode alone
 * notices the end and leaves either a fault or a shortfall warning. Measure reads the song through
 * to count it and then reopens it, so the next reader starts at the first frame.
 */
#include "apps/zqvis/song_stream.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "apps/zqvis/audio_file_errors.h"

namespace {

std::string Quote(const std::string& path) { return "'" + path + "'"; }

}  // namespace

void SongStream::Close() {
    if (file_ != nullptr) {
        sf_close(file_);
        file_ = nullptr;
    }
}

bool SongStream::Open(const std::string& path, std::string* error) {
    // The state of an earlier song is cleared first, so one object can be opened again and again;
    // Rewind depends on this.
    Close();
    path_ = path;
    sampleRate_ = 0;
    channels_ = 0;
    claimedFrames_ = -1;
    firstFrames_ = 0;
    firstTaken_ = 0;
    framesRead_ = 0;
    framesDecoded_ = 0;
    ended_ = false;
    fault_.clear();
    shortfall_.clear();
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) {
        *error = "cannot open " + Quote(path) + ": " + std::strerror(errno);
        return false;
    }
    if (S_ISDIR(status.st_mode)) {
        *error = "cannot open " + Quote(path) + ": it is a folder, not an audio file";
        return false;
    }
    SF_INFO info{};
    file_ = sf_open(path.c_str(), SFM_READ, &info);
    // With no handle to ask, sf_strerror(nullptr) gives the reason for the failed open.
    if (file_ == nullptr) {
        *error = AudioOpenFailure(path, sf_strerror(nullptr));
        return false;
    }
    if (info.channels < 1 || info.channels > MostChannels) {
        *error = "cannot read " + Quote(path) + ": " + std::to_string(info.channels) +
                 " channels is not a layout zqvis plays (1 to " + std::to_string(MostChannels) + ")";
        Close();
        return false;
    }
    // A file that says 1 Hz would make an hour of video from a few bytes.
    if (info.samplerate < LowestSampleRate || info.samplerate > HighestSampleRate) {
        *error = "cannot read " + Quote(path) + ": its sample rate of " + std::to_string(info.samplerate) +
                 " Hz is outside the 8,000 to 768,000 Hz zqvis plays";
        Close();
        return false;
    }
    sampleRate_ = info.samplerate;
    channels_ = info.channels;
    // SF_COUNT_MAX is libsndfile's mark for an unknown length, stored here as -1.
    claimedFrames_ = info.frames >= 0 && info.frames < SF_COUNT_MAX ? static_cast<long long>(info.frames) : -1;
    first_.resize(BlockFrames * static_cast<std::size_t>(channels_));
    // A song of 1000 frames is already decoded to its end here, so Ended also checks that the
    // first block has been handed out.
    firstFrames_ = Decode(first_.data(), BlockFrames);
    if (firstFrames_ == 0) {
        *error = fault_.empty() ? Quote(path) + " holds no audio (it is empty)" : fault_;
        Close();
        return false;
    }
    return true;
}

bool SongStream::Rewind(std::string* error) {
    const std::string path = path_;
    return Open(path, error);
}

std::size_t SongStream::Decode(float* out, std::size_t frames) {
    std::size_t done = 0;
    while (!ended_ && done < frames) {
        const sf_count_t got = sf_readf_float(file_, out + done * static_cast<std::size_t>(channels_),
                                              static_cast<sf_count_t>(frames - done));
        // A short read is tried again; the song ends when nothing more comes or the count is
        // impossible.
        if (got <= 0 || static_cast<std::size_t>(got) > frames - done) {
            ended_ = true;
            const auto decoded = static_cast<long long>(framesDecoded_);
            if (sf_error(file_) != SF_ERR_NO_ERROR) {
                fault_ = AudioDecodeFailure(path_, decoded, claimedFrames_, sampleRate_, sf_strerror(file_));
            } else {
                shortfall_ = AudioShortfallWarning(path_, decoded, claimedFrames_, sampleRate_);
            }
            break;
        }
        done += static_cast<std::size_t>(got);
        // Counts what was decoded, which runs ahead of framesRead_ while part of the first block
        // is still waiting.
        framesDecoded_ += static_cast<std::size_t>(got);
    }
    return done;
}

std::size_t SongStream::Read(float* out, std::size_t frames) {
    if (file_ == nullptr) {
        return 0;
    }
    const auto channels = static_cast<std::size_t>(channels_);
    std::size_t done = 0;
    if (firstTaken_ < firstFrames_) {
        done = std::min(frames, firstFrames_ - firstTaken_);
        std::memcpy(out, first_.data() + firstTaken_ * channels, done * channels * sizeof(float));
        firstTaken_ += done;
    }
    // A first read of 5000 frames takes 4096 from the first block and 904 from here.
    done += Decode(out + done * channels, frames - done);
    // A float file can hold values that are no sound at all; one would poison a whole spectrum.
    std::replace_if(
        out, out + done * channels, [](float sample) { return !std::isfinite(sample); }, 0.0f);
    framesRead_ += done;
    return done;
}

bool SongStream::Measure(std::size_t mostFrames, std::size_t* frames, std::string* error) {
    // If nothing has been read, the song still stands at its start and need not be reopened.
    if (framesRead_ > 0 && !Rewind(error)) {
        return false;
    }
    std::vector<float> block(BlockFrames * static_cast<std::size_t>(channels_));
    std::size_t count = 0;
    // A count equal to the limit reads once more, to tell a song of just that length from a longer
    // one: with a limit of 8192, the third block gives 0 and the song fits, or at least 1 and it
    // does not.
    while (count <= mostFrames) {
        const std::size_t got = Read(block.data(), BlockFrames);
        count += got;
        if (got < BlockFrames) {
            break;
        }
    }
    *frames = count;
    // A fault met after passing the limit is not reported, since the count already says the song
    // is too long.
    if (count <= mostFrames && !fault_.empty()) {
        *error = fault_;
        return false;
    }
    // The song's end is known now; its warning stands for the reads from the start again.
    const std::string shortfall = shortfall_;
    if (!Rewind(error)) {
        return false;
    }
    // Rewind cleared the warning through Open, so it is put back for the caller.
    shortfall_ = shortfall;
    return true;
}
