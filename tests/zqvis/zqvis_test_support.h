// What the player's tests share: a scratch folder, generated audio files, and running zqvis
// as a user does.
#pragma once

#include <string>
#include <vector>

#include "apps/zqvis/audio_clip.h"
#include "apps/zqvis/song_stream.h"

// A folder of its own for each test, removed afterwards.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    // The names of what the folder holds, sorted.
    std::vector<std::string> Names() const;

private:
    std::string path_;
};

// A sine of `hz` at `amplitude`, `seconds` long, in every one of `channels`.
AudioClip MakeTone(double hz, float amplitude, double seconds, int sampleRate, int channels);

// Writes the clip through libsndfile in `format` (SF_FORMAT_...); false with the reason.
bool WriteSoundFile(const std::string& path, const AudioClip& clip, int format, std::string* error);

// Silence of `seconds` at `sampleRate`, mono, as FLAC: a long song in a small file.
bool WriteSilentFlac(const std::string& path, double seconds, int sampleRate, std::string* error);

// Copies a FLAC file with the length in its stream info cleared (the low 4 bits of byte 21 and
// bytes 22 to 25), as a FLAC written while streaming has it; false when it is too short.
bool CopyFlacWithoutLength(const std::string& from, const std::string& to);

// A tone of `seconds` as MP3 cut to the first `share` of its bytes: it decodes to about that
// share of the length its header still gives.
bool WriteCutShortMp3(const std::string& path, double seconds, double share, std::string* error);

// A tone as MP3 with 4 KB zeroed in the middle of its frames: it opens and plays, and its
// decoder gives up part of the way through.
bool WriteMp3WithAHole(const std::string& path, double seconds, std::string* error);

// The rest of the song, in reads of `step` frames, interleaved.
std::vector<float> ReadRest(SongStream& song, std::size_t step);

// The whole of a sound file as libsndfile decodes it, interleaved; empty when it cannot.
AudioClip ReadWholeFile(const std::string& path);

struct CommandResult {
    int status = -1;     // the exit status, or 128 + the signal that ended it
    std::string output;  // standard output and standard error together
};

// Runs a shell command line and collects what it printed.
CommandResult RunCommand(const std::string& commandLine);

// Quotes a word for the shell.
std::string Quoted(const std::string& word);

// A test case's name from any text: letters and digits stay, a space, plus or minus is spelled
// out, anything else becomes an underscore.
std::string ReadableName(const std::string& text);
