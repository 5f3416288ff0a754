// The latest mono samples of a song streaming past, by their frame number in the song, in a
// ring of fixed size: what the data blocks read, without holding the song.
#pragma once

#include <cstddef>
#include <vector>

#include "apps/zqvis/song_stream.h"

class MonoHistory {
public:
    // Keeps the latest `capacity` samples (at least one).
    explicit MonoHistory(std::size_t capacity) : ring_(capacity > 0 ? capacity : 1) {}

    // Appends `frames` frames of `channels` interleaved samples; each becomes the average of
    // its channels.
    void Append(const float* interleaved, std::size_t frames, int channels);
    // The frames appended so far: the next one's number.
    std::ptrdiff_t End() const { return end_; }
    // The sample of frame `frame`: 0 before the song, from End() on, and where the ring no
    // longer holds it.
    float At(std::ptrdiff_t frame) const;

private:
    std::vector<float> ring_;
    std::ptrdiff_t end_ = 0;
};

// A song read on, a block at a time, as far as each moment asked for needs.
class StreamedMono {
public:
    // Keeps at least the latest `keep` samples before every moment asked for.
    StreamedMono(SongStream& song, std::size_t keep)
        : song_(song), history_(keep + SongStream::BlockFrames),
          block_(SongStream::BlockFrames * static_cast<std::size_t>(song.Channels())) {}

    // Reads until every sample before `end` is in, or the song is over. False when the song
    // ended early at a decoding fault (its message is the song's Fault()).
    bool ReadUpTo(std::ptrdiff_t end);
    float At(std::ptrdiff_t frame) const { return history_.At(frame); }

private:
    SongStream& song_;
    MonoHistory history_;
    std::vector<float> block_;
};
