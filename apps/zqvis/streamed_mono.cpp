/*
 * Reads the song block by block into the history until it reaches the wanted end.
 */
#include "apps/zqvis/streamed_mono.h"

bool StreamedMono::ReadUpTo(std::ptrdiff_t end) {
    while (history_.End() < end && !song_.Ended()) {
        const std::size_t got = song_.Read(block_.data(), SongStream::BlockFrames);
        history_.Append(block_.data(), got, song_.Channels());
    }
    return song_.Fault().empty();
}
