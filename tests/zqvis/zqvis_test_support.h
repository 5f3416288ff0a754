// What the player's tests share: a scratch folder, generated audio files, and running zqvis
// as a user does.
#pragma once

#include <string>
#include <vector>

#include "apps/zqvis/audio_clip.h"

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
