// The player's audio path on arbitrary bytes: the file opened through libsndfile, measured, and
// read back into the data blocks at a video's pace, as `zqvis render` reads a song.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "apps/zqvis/audio_blocks.h"
#include "apps/zqvis/streamed_mono.h"
#include "apps/zqvis/song_stream.h"

namespace {

// Longer songs only repeat the same steps; the length limit itself is what stops them.
constexpr std::size_t MostSeconds = 10;
constexpr std::size_t MostFrames = std::size_t{1} << 20;
constexpr int Fps = 30;
constexpr long EffectKinds = 7;

volatile unsigned g_touched;

// The player opens songs by name: the bytes become a file in memory with a name in /proc.
bool WriteAll(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t written = write(fd, data, size);
        if (written <= 0) {
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

void Stream(SongStream& song) {
    const auto rate = static_cast<std::size_t>(song.SampleRate());
    const std::size_t most = std::min(MostSeconds * rate, MostFrames);
    std::size_t frames = 0;
    std::string error;
    if (!song.Measure(most, &frames, &error) || frames > most) {
        return;
    }
    // Every effect's scale in turn, as the render's cycle shares a song among them.
    AudioBlocks blocks(song.SampleRate(), 0);
    StreamedMono samples(song, blocks.WindowSize());
    for (long index = 0;; ++index) {
        const auto position =
            static_cast<std::ptrdiff_t>(std::llround(static_cast<double>(index) * song.SampleRate() / Fps));
        if (!samples.ReadUpTo(position)) {
            return;
        }
        blocks.SetEffectKind(static_cast<int>(index % EffectKinds));
        blocks.MakeEndingAt(position, [&](std::ptrdiff_t at) { return samples.At(at); });
        g_touched = g_touched + blocks.Spectrum()[index % BlockBytes] + blocks.Waveform()[BlockBytes - 1];
        if (position >= static_cast<std::ptrdiff_t>(frames)) {
            return;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int fd = memfd_create("song", MFD_CLOEXEC);
    if (fd < 0) {
        return 0;
    }
    if (WriteAll(fd, data, size)) {
        SongStream song;
        std::string error;
        if (song.Open("/proc/self/fd/" + std::to_string(fd), &error)) {
            Stream(song);
        }
    }
    close(fd);
    return 0;
}
