/*
 * Mixes interleaved samples down to mono and keeps the latest of them in a ring. count_ runs on
 * over the whole stream, and count_ % capacity is the slot written next, so both writing and
 * reading derive their slots from it.
 */
#include "apps/gstreamer/mono_history.h"

#include <algorithm>
#include <cstring>

void MixToMono(const void* data, std::size_t frames, int channels, SampleFormat format, std::vector<float>* mono) {
    if (channels <= 0) {
        return;
    }
    const auto width = static_cast<std::size_t>(channels);
    // The channels are averaged, so full scale stays full scale: S16 samples 16384 and 0 give
    // 0.25.
    const float scale = 1.0f / static_cast<float>(channels);
    const std::size_t first = mono->size();
    mono->resize(first + frames);
    float* out = mono->data() + first;
    if (format == SampleFormat::S16) {
        const auto* in = static_cast<const int16_t*>(data);
        for (std::size_t frame = 0; frame < frames; ++frame) {
            int sum = 0;
            for (std::size_t channel = 0; channel < width; ++channel) {
                sum += in[frame * width + channel];
            }
            out[frame] = static_cast<float>(sum) * scale / 32768.0f;
        }
        return;
    }
    const auto* in = static_cast<const float*>(data);
    for (std::size_t frame = 0; frame < frames; ++frame) {
        float sum = 0.0f;
        for (std::size_t channel = 0; channel < width; ++channel) {
            sum += in[frame * width + channel];
        }
        out[frame] = sum * scale;
    }
}

void MonoHistory::Clear() {
    std::fill(ring_.begin(), ring_.end(), 0.0f);
    count_ = 0;
}

void MonoHistory::Append(const float* samples, std::size_t count) {
    const std::size_t capacity = ring_.size();
    // A ring without slots still counts, and the modulo below would divide by zero.
    if (capacity == 0) {
        count_ += count;
        return;
    }
    // Only the last `capacity` samples can survive.
    const std::size_t skipped = count > capacity ? count - capacity : 0;
    // Skipped samples still advance the count, so the others land in their usual slots: 10 samples
    // into an empty ring of 4 skip 6 and start at slot 2.
    count_ += skipped;
    for (std::size_t i = skipped; i < count; ++i) {
        ring_[count_ % capacity] = samples[i];
        ++count_;
    }
}

void MonoHistory::CopyLatest(float* out, std::size_t size, std::size_t skip) const {
    const std::size_t capacity = ring_.size();
    skip = std::min(skip, capacity);
    // A request for too much is cut short, and the rest of `out` stays unwritten.
    size = std::min(size, capacity - skip);
    for (std::size_t i = 0; i < size; ++i) {
        // Sample count_ - skip - size + i; before the stream's start the ring still holds silence.
        const uint64_t index = count_ + capacity - skip - size + i;
        // Adding the capacity keeps the index from going below zero early on: capacity 8, 3
        // samples and size 4 read slots 7, 0, 1 and 2, one silent and three real.
        out[i] = ring_[index % capacity];
    }
}
