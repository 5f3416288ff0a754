/*
 * Makes scratch folders and audio files for tests, reads audio back and runs shell commands. Tones
 * from MakeTone reach the disk through WriteSoundFile, and both MP3 writers use that pair first
 * and then damage the finished file's bytes. ReadRest drains a SongStream while ReadWholeFile
 * decodes a file through libsndfile; both yield interleaved floats, so their results can be
 * compared sample by sample.
 */
#include "tests/zqvis/zqvis_test_support.h"

#include <sndfile.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

ScratchFolder::ScratchFolder() {
    // mkdtemp replaces the six X's in place, so the string must be writable and holds the real
    // folder name afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "zqvis-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a scratch folder");
    }
    path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
    // With an error code remove_all reports failure instead of throwing; an exception leaving a
    // destructor would end the test program.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> ScratchFolder::Names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) {
        names.push_back(entry.path().filename().string());
    }
    // The directory iterator promises no order, so without the sort a comparison with a fixed list
    // could fail by chance.
    std::sort(names.begin(), names.end());
    return names;
}

AudioClip MakeTone(double hz, float amplitude, double seconds, int sampleRate, int channels) {
    AudioClip clip;
    clip.sampleRate = sampleRate;
    clip.channels = channels;
    // A fraction of a frame is dropped: 0.5 seconds at 44100 gives 22050 frames.
    const auto frames = static_cast<std::size_t>(seconds * sampleRate);
    clip.samples.resize(frames * static_cast<std::size_t>(channels));
    for (std::size_t i = 0; i < frames; ++i) {
        // The phase comes from the frame number each time, not from a running sum, so rounding
        // errors do not build up over a long tone.
        const double phase = 2.0 * 3.14159265358979323846 * hz * static_cast<double>(i) / sampleRate;
        for (int c = 0; c < channels; ++c) {
            clip.samples[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] =
                amplitude * static_cast<float>(std::sin(phase));
        }
    }
    return clip;
}

bool WriteSoundFile(const std::string& path, const AudioClip& clip, int format, std::string* error) {
    SF_INFO info{};
    info.samplerate = clip.sampleRate;
    info.channels = clip.channels;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) {
        *error = sf_strerror(nullptr);
        return false;
    }
    const auto frames = static_cast<sf_count_t>(clip.Frames());
    // The count is in frames, not single samples, and a short write counts as failure.
    const bool written = sf_writef_float(file, clip.samples.data(), frames) == frames;
    *error = written ? "" : sf_strerror(file);
    // The error text has to be fetched before this call, because closing frees the handle it is
    // read from.
    sf_close(file);
    return written;
}

bool WriteSilentFlac(const std::string& path, double seconds, int sampleRate, std::string* error) {
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = 1;
    info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) {
        *error = sf_strerror(nullptr);
        return false;
    }
    // One block is written again and again, so memory use does not grow with the length of the
    // song.
    const std::vector<float> silence(65536, 0.0f);
    const auto total = static_cast<sf_count_t>(seconds * sampleRate);
    bool written = true;
    for (sf_count_t done = 0; written && done < total;) {
        // The last step may be shorter: 100000 frames go out as 65536 and then 34464.
        const sf_count_t step = std::min<sf_count_t>(total - done, static_cast<sf_count_t>(silence.size()));
        written = sf_writef_float(file, silence.data(), step) == step;
        done += step;
    }
    *error = written ? "" : sf_strerror(file);
    sf_close(file);
    return written;
}

bool CopyFlacWithoutLength(const std::string& from, const std::string& to) {
    std::ifstream in(from, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Byte 25 is the last one changed below. A source that cannot be opened gives no bytes and
    // also ends here.
    if (bytes.size() <= 26) {
        return false;
    }
    // The upper four bits of this byte belong to the sample size and must survive, or the copy
    // would describe another format.
    bytes[21] = static_cast<char>(static_cast<unsigned char>(bytes[21]) & 0xF0);
    std::fill(bytes.begin() + 22, bytes.begin() + 26, '\0');
    std::ofstream out(to, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

bool WriteCutShortMp3(const std::string& path, double seconds, double share, std::string* error) {
    if (!WriteSoundFile(path, MakeTone(440.0, 0.5f, seconds, 44100, 2), SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III,
                        error)) {
        return false;
    }
    const auto size = static_cast<double>(std::filesystem::file_size(path));
    // WriteSoundFile has closed the file, so its size is final: 100000 bytes with a share of 0.25
    // leave 25000.
    std::filesystem::resize_file(path, static_cast<std::uintmax_t>(size * share));
    return true;
}

bool WriteMp3WithAHole(const std::string& path, double seconds, std::string* error) {
    if (!WriteSoundFile(path, MakeTone(440.0, 0.5f, seconds, 44100, 2), SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III,
                        error)) {
        return false;
    }
    // Opening for both reading and writing keeps the existing bytes; opening for output alone
    // would empty the file.
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    file.seekg(0, std::ios::end);
    const std::streamoff size = file.tellg();
    // At the minimum of 12288 bytes the hole covers 6144 to 10239, which leaves 2048 bytes of
    // sound behind it.
    if (size < 3 * 4096) {
        *error = "the MP3 is too short for a hole";
        return false;
    }
    const std::vector<char> zeros(4096, '\0');
    file.seekp(size / 2);
    file.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
    return static_cast<bool>(file);
}

std::vector<float> ReadRest(SongStream& song, std::size_t step) {
    std::vector<float> samples;
    std::vector<float> block(step * static_cast<std::size_t>(song.Channels()));
    for (;;) {
        const std::size_t got = song.Read(block.data(), step);
        samples.insert(samples.end(), block.begin(),
                       block.begin() + static_cast<std::ptrdiff_t>(got) * song.Channels());
        // A short read is the only way out, so `step` must be above zero. A song that ends exactly
        // on a block takes one more read, which returns nothing.
        if (got < step) {
            return samples;
        }
    }
}

AudioClip ReadWholeFile(const std::string& path) {
    AudioClip clip;
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) {
        return clip;
    }
    clip.sampleRate = info.samplerate;
    clip.channels = info.channels;
    std::vector<float> block(4096 * static_cast<std::size_t>(info.channels));
    sf_count_t got = 0;
    while ((got = sf_readf_float(file, block.data(), 4096)) > 0) {
        clip.samples.insert(clip.samples.end(), block.begin(),
                            block.begin() + static_cast<std::ptrdiff_t>(got) * info.channels);
    }
    sf_close(file);
    return clip;
}

CommandResult RunCommand(const std::string& commandLine) {
    CommandResult result;
    std::FILE* pipe = popen((commandLine + " 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        return result;
    }
    char buffer[4096];
    std::size_t count = 0;
    // The pipe is drained before pclose, so a command with much output is not left blocked on a
    // full pipe.
    while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        result.output.append(buffer, count);
    }
    const int status = pclose(pipe);
    // Signal 9 gives 137, the same number a shell reports for a killed command.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

std::string Quoted(const std::string& word) {
    std::string quoted = "'";
    for (const char c : word) {
        // Nothing can be escaped inside single quotes, so a quote closes the word, adds an escaped
        // quote and opens it again: it's becomes 'it'\''s'.
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

std::string ReadableName(const std::string& text) {
    std::string name;
    for (const char c : text) {
        // The cast matters because isalnum is undefined for negative values, which bytes above 127
        // have where char is signed.
        if (std::isalnum(static_cast<unsigned char>(c)) != 0) {
            name += c;
        } else if (c == ' ') {
            name += "Space";
        } else if (c == '+') {
            name += "Plus";
        } else if (c == '-') {
            name += "Minus";
        } else {
            // Different texts can end up alike: "a.b" and "a_b" both give "a_b".
            name += '_';
        }
    }
    return name;
}
