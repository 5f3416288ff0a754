// zqtex as a user runs it: a child process with arguments, its output files and exit status.
#pragma once

#include <gtest/gtest.h>

#include <dirent.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/texture/codec_writers.h"
#include "tests/texture/image_bytes.h"

// Runs zqtex through the shell and hands back its exit status and text. RunCommand does the work
// for both runners: RunZqtex merges the two output streams, while RunZqtexApart sends standard
// error through a scratch file, as popen gives only one pipe. The Zqtex fixture makes a fresh
// folder with a 64 x 16 input picture before each test and removes it afterwards, and the other
// helpers build, list and compare what lies in that folder.
struct Outcome {
    // Stays -1 when the pipe could not be opened, and is -1 too when the shell did not exit
    // normally.
    int status = -1;
    std::string output;  // stdout and stderr together, or stdout alone (RunZqtexApart)
    std::string error;   // stderr (RunZqtexApart)
};

// Runs a shell command line; `arguments` are quoted by the caller.
inline Outcome RunCommand(const std::string& command) {
    Outcome outcome;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return outcome;
    }
    char buffer[4096];
    size_t count = 0;
    // Reads to the end of the stream before pclose, so a child with more output than the pipe
    // holds is not left blocked.
    while ((count = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0) {
        outcome.output.append(buffer, count);
    }
    const int status = pclose(pipe);
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
}

inline Outcome RunZqtex(const std::string& arguments) {
    return RunCommand(std::string("'") + ZQTEX_PATH + "' " + arguments + " 2>&1");
}

// Standard output and standard error kept apart; `scratch` names a file the error goes through.
inline Outcome RunZqtexApart(const std::string& arguments, const std::string& scratch) {
    Outcome outcome = RunCommand(std::string("'") + ZQTEX_PATH + "' " + arguments + " 2>'" + scratch + "'");
    const Bytes error = ReadFile(scratch);
    outcome.error.assign(error.begin(), error.end());
    // Removed so that the scratch file does not show up in a later listing of the folder.
    std::remove(scratch.c_str());
    return outcome;
}

inline void WriteFile(const std::string& path, const Bytes& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    // The assertion returns from this helper only; the calling test goes on, already marked as
    // failed.
    ASSERT_NE(file, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

inline std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* directory = opendir(folder.c_str())) {
        while (dirent* entry = readdir(directory)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") {
                names.push_back(name);
            }
        }
        closedir(directory);
    }
    // readdir gives no fixed order, so sorting lets tests compare with a literal list. A folder
    // that cannot be opened gives an empty list.
    std::sort(names.begin(), names.end());
    return names;
}

// An RGBA picture whose top-left texel is (1, 2, 3, 255) and the rest a gradient.
inline Bytes Picture(uint32_t width, uint32_t height) {
    PngFields fields;
    fields.width = width;
    fields.height = height;
    fields.colourType = PNG_COLOR_TYPE_RGB_ALPHA;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const bool corner = x == 0 && y == 0;
            fields.rows.insert(fields.rows.end(),
                               {static_cast<uint8_t>(corner ? 1 : x * 4), static_cast<uint8_t>(corner ? 2 : y * 4),
                                static_cast<uint8_t>(corner ? 3 : 128), 255});
        }
    }
    return EncodePng(fields);
}

inline size_t LineCount(const std::string& text) {
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

// The first lines of `zqtex info`: what the loader makes of the image.
inline std::string LoaderLines(const std::string& info) {
    size_t end = 0;
    // Finds the fifth newline; a text with fewer lines is returned whole.
    for (int line = 0; line < 5 && end != std::string::npos; ++line) {
        end = info.find('\n', end == 0 ? 0 : end + 1);
    }
    return end == std::string::npos ? info : info.substr(0, end + 1);
}

inline std::string Expand(std::string text, const std::string& in, const std::string& out, const std::string& dir) {
    for (const auto& [token, value] :
         {std::pair<std::string, std::string>{"{in}", in}, {"{out}", out}, {"{dir}", dir}}) {
        // Each search starts again from the beginning, so a value must not contain its own token.
        // The shell joins the quoted value with what follows: {dir}/a becomes '/tmp/x'/a.
        for (size_t at = text.find(token); at != std::string::npos; at = text.find(token)) {
            text.replace(at, token.size(), "'" + value + "'");
        }
    }
    return text;
}

class Zqtex : public testing::Test {
protected:
    void SetUp() override {
        char folder[] = "/tmp/zqtex-test-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        folder_ = folder;
        input_ = Path("input.png");
        WriteFile(input_, Picture(64, 16));
    }
    // Removes the whole tree, so tests may leave files behind.
    void TearDown() override { std::filesystem::remove_all(folder_); }
    std::string Path(const std::string& name) const { return folder_ + "/" + name; }

    std::string folder_;
    std::string input_;
};
