// A short piece of sound held whole in memory, as floating-point samples: made up by zqvis
// (the demo song) and written to a WAV file. Songs from files are read as a stream instead
// (song_stream.h).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct AudioClip {
    int sampleRate = 0;
    int channels = 0;
    std::vector<float> samples;  // interleaved, -1 to 1

    std::size_t Frames() const { return channels > 0 ? samples.size() / static_cast<std::size_t>(channels) : 0; }
};

// Writes the clip as 16-bit PCM WAV.
bool WriteWavFile(const std::string& path, const AudioClip& clip, std::string* error);
