// The latest samples of a stream, mixed down to mono, for the window the data blocks are made
// from. Samples before the stream's start read as silence.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

enum class SampleFormat { S16, F32 };

// Mixes `frames` interleaved frames of `channels` channels down to mono floats (-1 to 1),
// appended to *mono. `data` holds at least frames x channels samples of `format`.
void MixToMono(const void* data, std::size_t frames, int channels, SampleFormat format, std::vector<float>* mono);

class MonoHistory {
public:
    explicit MonoHistory(std::size_t capacity = 0) : ring_(capacity, 0.0f) {}

    // Forgets every sample: the next ones start a new stream.
    void Clear();
    void Append(const float* samples, std::size_t count);
    // Samples appended since the last Clear.
    uint64_t Count() const { return count_; }
    // The `size` samples that end `skip` samples before the latest, oldest first, into out;
    // size + skip must not exceed the capacity.
    void CopyLatest(float* out, std::size_t size, std::size_t skip = 0) const;

private:
    std::vector<float> ring_;
    uint64_t count_ = 0;
};
