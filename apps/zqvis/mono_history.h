// The latest mono samples of a song or stream going past, by their frame number in it, in a
// ring of fixed size: what the data blocks read, without holding the song.
#pragma once

#include <cstddef>
#include <vector>

class MonoHistory {
public:
    // Keeps the latest `capacity` samples (at least one).
    explicit MonoHistory(std::size_t capacity) : ring_(capacity > 0 ? capacity : 1) {}

    // Appends `frames` frames of `channels` interleaved samples; each becomes the average of
    // its channels.
    void Append(const float* interleaved, std::size_t frames, int channels);
    // Forgets every sample: the next one appended is frame 0 of a new stream.
    void Clear() { end_ = 0; }
    // The frames appended so far: the next one's number.
    std::ptrdiff_t End() const { return end_; }
    // The sample of frame `frame`: 0 before the song, from End() on, and where the ring no
    // longer holds it.
    float At(std::ptrdiff_t frame) const;

private:
    std::vector<float> ring_;
    std::ptrdiff_t end_ = 0;
};
