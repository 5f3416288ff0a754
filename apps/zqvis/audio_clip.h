// A whole song in memory, as floating-point samples, read from or written to an audio file.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct AudioClip {
    int sampleRate = 0;
    int channels = 0;
    std::vector<float> samples;  // interleaved, -1 to 1

    std::size_t Frames() const { return channels > 0 ? samples.size() / static_cast<std::size_t>(channels) : 0; }
    double Seconds() const { return sampleRate > 0 ? static_cast<double>(Frames()) / sampleRate : 0.0; }
    // The average of the channels at `frame`; 0 outside the clip.
    float MonoAt(std::ptrdiff_t frame) const;
};

// Decodes any file libsndfile reads (WAV, FLAC, Ogg/Vorbis, Opus, MP3, ...). On failure returns
// false with a message naming the file and the reason in *error.
bool ReadAudioFile(const std::string& path, AudioClip* clip, std::string* error);

// Writes the clip as 16-bit PCM WAV.
bool WriteWavFile(const std::string& path, const AudioClip& clip, std::string* error);
