// A song read on, a block at a time, into a ring of its latest mono samples.
#pragma once

#include <cstddef>
#include <vector>

#include "apps/zqvis/mono_history.h"
#include "apps/zqvis/song_stream.h"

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
