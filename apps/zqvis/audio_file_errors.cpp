/*
 * Turns a failed or incomplete read of an audio file into a sentence for the user. One function
 * serves each outcome: the file did not open, decoding stopped with an error, or it ended early
 * without one. Only the first looks into the file itself, since a file that never opened has no
 * frame counts to report; the other two compare decoded frames with the header's. No state is kept
 * between calls.
 */
#include "apps/zqvis/audio_file_errors.h"

#include <cstdio>
#include <fstream>

namespace {

// Sounds the coders leave out at the ends (an MP3's padding) stay under this.
constexpr double ToleratedShortfallSeconds = 0.5;
// Headers of streams whose length is not known give a count of this or more.
constexpr long long UnknownLength = 1LL << 40;
// libsndfile says this of files it finds but cannot make out; the file is there, so it misleads.
constexpr const char* MisleadingText = "does not exist";

// What the first bytes say the file is; empty when they say nothing known.
std::string KindByContent(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    char head[12] = {};
    file.read(head, sizeof head);
    const auto got = static_cast<std::size_t>(file.gcount());
    const std::string bytes(head, got);
    // Positions past the end read as 0, so a one-byte file holding 0xFF does not pass for an MP3.
    const auto byte = [&](std::size_t i) { return i < got ? static_cast<unsigned char>(head[i]) : 0u; };
    // An MP3 starts with an ID3 tag or directly with a frame, whose sync is eleven set bits: 0xFF,
    // then the top three bits of the next byte. 0xFB passes, as 0xFB & 0xE0 is 0xE0.
    if (bytes.rfind("ID3", 0) == 0 || (byte(0) == 0xFF && (byte(1) & 0xE0) == 0xE0)) {
        return "an MP3 file";
    }
    if (bytes.rfind("RIFF", 0) == 0 || bytes.rfind("RIFX", 0) == 0) {
        return "a WAV file";
    }
    if (bytes.rfind("fLaC", 0) == 0) {
        return "a FLAC file";
    }
    if (bytes.rfind("OggS", 0) == 0) {
        return "an Ogg file";
    }
    if (bytes.rfind("FORM", 0) == 0) {
        return "an AIFF file";
    }
    return {};
}

// A rate of 0 or less gives "0.0 s" instead of a division by zero; 66150 frames at 44100 Hz give
// "1.5 s".
std::string Seconds(long long frames, int sampleRate) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", sampleRate > 0 ? static_cast<double>(frames) / sampleRate : 0.0);
    return text;
}

std::string LibrarySays(const std::string& libraryText) {
    if (libraryText.empty() || libraryText.find(MisleadingText) != std::string::npos) {
        return {};
    }
    return " (libsndfile: " + libraryText + ")";
}

}  // namespace

std::string AudioOpenFailure(const std::string& path, const std::string& libraryText) {
    std::ifstream file(path, std::ios::binary);
    // An empty file opens without error, so only peeking shows that it has no first byte. A file
    // that cannot be opened here skips this and ends at the last message, since KindByContent
    // reads nothing from it either.
    if (file && file.peek() == std::ifstream::traits_type::eof()) {
        return "'" + path + "' holds no audio (it is empty, 0 bytes)";
    }
    const std::string kind = KindByContent(path);
    if (!kind.empty()) {
        return "cannot read '" + path + "' as audio: it starts like " + kind +
               ", but no sound could be decoded from it: it is damaged or cut short" + LibrarySays(libraryText);
    }
    return "cannot read '" + path + "' as audio: it is in no format zqvis reads (WAV, FLAC, Ogg/Vorbis, Opus, MP3), " +
           "or it is damaged" + LibrarySays(libraryText);
}

std::string AudioDecodeFailure(const std::string& path, long long decodedFrames, long long headerFrames, int sampleRate,
                               const std::string& libraryText) {
    std::string where = "after " + Seconds(decodedFrames, sampleRate);
    // The header's length is quoted only when it is known and lies beyond the point reached;
    // otherwise the message gives the decoded time alone.
    if (headerFrames > decodedFrames && headerFrames < UnknownLength) {
        where += " of the " + Seconds(headerFrames, sampleRate) + " its header gives";
    }
    return "cannot decode '" + path + "': the decoder gave up " + where + "; the file is damaged there" +
           LibrarySays(libraryText);
}

std::string AudioShortfallWarning(const std::string& path, long long decodedFrames, long long headerFrames,
                                  int sampleRate) {
    // At 44100 Hz the tolerance is 22050 frames: that many missing stay unmentioned, one more
    // gives the warning.
    if (sampleRate <= 0 || headerFrames <= decodedFrames || headerFrames >= UnknownLength ||
        static_cast<double>(headerFrames - decodedFrames) <= ToleratedShortfallSeconds * sampleRate) {
        return {};
    }
    return "warning: '" + path + "' ends after " + Seconds(decodedFrames, sampleRate) + " of the " +
           Seconds(headerFrames, sampleRate) +
           " its header gives: the file is cut short or damaged, and only what could be decoded is used";
}
