// A song read from its file a block at a time, so that memory stays the same for a song of any
// length. libsndfile decodes it (WAV, FLAC, Ogg/Vorbis, Opus, MP3, ...); the rate, the channels
// and the length are the decoder's.
#pragma once

#include <sndfile.h>

#include <cstddef>
#include <string>
#include <vector>

inline constexpr int LowestSampleRate = 8000;
inline constexpr int HighestSampleRate = 768000;
inline constexpr int MostChannels = 64;

class SongStream {
public:
    // Frames decoded at a time, whatever a reader asks for.
    static constexpr std::size_t BlockFrames = 4096;

    SongStream() = default;
    ~SongStream() { Close(); }
    SongStream(const SongStream&) = delete;
    SongStream& operator=(const SongStream&) = delete;

    // Opens the song and decodes its first block, so that a file which opens but holds no audio,
    // or whose audio cannot be decoded at all, is refused here with the rest. On failure returns
    // false with a message naming the file and the reason in *error.
    bool Open(const std::string& path, std::string* error);
    // Starts the song again from its first frame, through a decoder opened afresh.
    bool Rewind(std::string* error);

    const std::string& Path() const { return path_; }
    int SampleRate() const { return sampleRate_; }
    int Channels() const { return channels_; }
    // The length the file gives for itself, in frames; -1 where the decoder does not know it.
    // Only a guide: the song ends where the decoder stops.
    long long ClaimedFrames() const { return claimedFrames_; }

    // Decodes up to `frames` frames into `out` (room for frames x Channels() floats,
    // interleaved, -1 to 1; a value that is not a finite number reads as 0). Returns how many;
    // fewer only at the end of the song, or at a decoding fault, which ends the song there and
    // leaves its message, with where in the song it happened, in Fault().
    std::size_t Read(float* out, std::size_t frames);
    std::size_t FramesRead() const { return framesRead_; }
    // True once everything the decoder gives has been read.
    bool Ended() const { return ended_ && firstTaken_ >= firstFrames_; }
    const std::string& Fault() const { return fault_; }
    // Once the decoder reached the song's end without a fault: a warning when that came well
    // before the length the file gives (it is cut short or damaged), else empty.
    const std::string& Shortfall() const { return shortfall_; }

    // Reads the song through from its start without keeping it, counting its frames, and
    // starts it again; Shortfall() then tells of a song shorter than its file says. Stops as
    // soon as the count passes `mostFrames`, so *frames above `mostFrames` means "longer than
    // that". False with the message when the song cannot be decoded to its end.
    bool Measure(std::size_t mostFrames, std::size_t* frames, std::string* error);

private:
    void Close();
    std::size_t Decode(float* out, std::size_t frames);

    SNDFILE* file_ = nullptr;
    std::string path_;
    int sampleRate_ = 0;
    int channels_ = 0;
    long long claimedFrames_ = -1;
    // The first block, decoded by Open and handed out by the first reads.
    std::vector<float> first_;
    std::size_t firstFrames_ = 0;
    std::size_t firstTaken_ = 0;
    std::size_t framesRead_ = 0;
    std::size_t framesDecoded_ = 0;
    bool ended_ = false;
    std::string fault_;
    std::string shortfall_;
};
