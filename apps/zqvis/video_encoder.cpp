/*
 * Encodes video by running ffmpeg as a child process and writing raw frames to its standard input.
 * Start reserves a temporary file and spawns the child, Write then takes the frames in order, and
 * Finish closes the pipe, waits for the child and renames the file to its final name. The pipe,
 * the child and the temporary name are each reset once released, so Abort can follow any step, or
 * be repeated, and deals only with what is still held.
 */
#include "apps/zqvis/video_encoder.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

bool KnownContainer(const std::string& extension) {
    return extension == ".mp4" || extension == ".mkv" || extension == ".mov";
}

}  // namespace

std::string FindProgram(const std::string& program) {
    const char* path = std::getenv("PATH");
    if (path == nullptr) {
        return {};
    }
    const std::string folders = path;
    std::size_t start = 0;
    // The comparison includes the size so that a trailing colon yields a last, empty entry; with
    // "/bin:" the second round starts at 5, the length. After the last entry, end + 1 passes the
    // size and ends the loop.
    while (start <= folders.size()) {
        const std::size_t end = std::min(folders.find(':', start), folders.size());
        // An empty PATH entry means the current folder.
        const std::string folder = end > start ? folders.substr(start, end - start) : ".";
        const std::string candidate = folder + "/" + program;
        struct stat status {};
        // A folder can pass the X_OK test as well, hence the check for a regular file.
        if (stat(candidate.c_str(), &status) == 0 && S_ISREG(status.st_mode) && access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        start = end + 1;
    }
    return {};
}

std::string MissingFfmpegMessage() {
    return "the ffmpeg program is not installed, and render needs it to write video files "
           "(on Debian or Ubuntu: sudo apt-get install ffmpeg)";
}

bool VideoEncoder::Start(const std::string& output, const std::string& audioPath, const VideoFormat& format,
                         std::string* error) {
    const std::filesystem::path target = std::filesystem::absolute(output);
    const std::string extension = target.extension().string();
    // The comparison is case-sensitive, so ".MP4" is refused.
    if (!KnownContainer(extension)) {
        *error = "cannot write '" + output + "': the name must end in .mp4, .mkv or .mov";
        return false;
    }
    const std::string ffmpeg = FindProgram("ffmpeg");
    if (ffmpeg.empty()) {
        *error = MissingFfmpegMessage();
        return false;
    }
    // The temporary name keeps the extension, from which ffmpeg picks the container.
    std::string temporary =
        (target.parent_path() / ("." + target.stem().string() + ".partial-XXXXXX" + extension)).string();
    // mkstemps fills in the six X's in place and creates the file; the suffix length makes it
    // leave the extension alone. The file sits in the target's own folder, so the final rename
    // need not cross file systems.
    const int reserved = mkstemps(temporary.data(), static_cast<int>(extension.size()));
    if (reserved < 0) {
        *error = "cannot write '" + output + "': " + std::strerror(errno);
        return false;
    }
    // Only the name is needed: ffmpeg opens the file itself, and -y lets it overwrite the empty
    // one.
    close(reserved);
    temporary_ = temporary;
    output_ = target.string();
    format_ = format;

    int ends[2];
    // Close-on-exec keeps the write end out of ffmpeg. If the child held a copy, its input would
    // never end and Finish would wait forever.
    if (pipe2(ends, O_CLOEXEC) != 0) {
        *error = std::string("cannot make a pipe to ffmpeg: ") + std::strerror(errno);
        Abort();
        return false;
    }
    const std::string size = std::to_string(format.width) + "x" + std::to_string(format.height);
    const std::string rate = std::to_string(format.fps);
    std::vector<std::string> arguments = {ffmpeg, "-hide_banner", "-loglevel", "error", "-nostats", "-y",
                                          // a damaged song keeps what can be decoded of its sound
                                          "-max_error_rate", "1",
                                          // the frames: X8R8G8B8 is blue, green, red, unused in memory
                                          "-f", "rawvideo", "-pixel_format", "bgr0", "-video_size", size, "-framerate",
                                          rate, "-i", "pipe:0",
                                          // the song, muxed as it is
                                          "-i", audioPath, "-map", "0:v:0", "-map", "1:a:0", "-c:v", "libx264",
                                          "-preset", "veryfast", "-crf", std::to_string(format.quality), "-pix_fmt",
                                          "yuv420p", "-c:a", "aac", "-b:a", "192k", temporary_};
    if (extension == ".mp4" || extension == ".mov") {
        // ffmpeg applies output options to the file name after them, so these go in just ahead of
        // the last argument.
        arguments.insert(arguments.end() - 1, {"-movflags", "+faststart"});
    }
    std::vector<char*> argv;
    // argv points into these strings, so the list must not change between here and the spawn.
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplicate on standard input does not carry the close-on-exec flag, so it is the end that
    // survives into ffmpeg.
    posix_spawn_file_actions_adddup2(&actions, ends[0], STDIN_FILENO);
    const int spawned = posix_spawn(&child_, ffmpeg.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // If the parent kept this read end, a write after ffmpeg's exit could block on a full pipe
    // instead of failing with EPIPE.
    close(ends[0]);
    pipe_ = ends[1];
    if (spawned != 0) {
        // A failed spawn leaves the process id unspecified; -1 keeps Abort from signalling a
        // stranger. The error comes as the return value, not through errno.
        child_ = -1;
        *error = "cannot start " + ffmpeg + ": " + std::strerror(spawned);
        Abort();
        return false;
    }
    row_.resize(static_cast<std::size_t>(format.width) * 4);
    return true;
}

bool VideoEncoder::WriteAll(const uint8_t* bytes, std::size_t size, std::string* error) {
    while (size > 0) {
        // A pipe may take only part of the bytes, so the loop goes on from where the last write
        // stopped.
        const ssize_t count = write(pipe_, bytes, size);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            *error = errno == EPIPE ? "ffmpeg stopped before the video was complete (see its message above)"
                                    : std::string("cannot send frames to ffmpeg: ") + std::strerror(errno);
            return false;
        }
        bytes += count;
        size -= static_cast<std::size_t>(count);
    }
    return true;
}

bool VideoEncoder::Write(const FrameView& frame, std::string* error) {
    if (pipe_ < 0) {
        *error = "the encoder is not running";
        return false;
    }
    if (frame.width != format_.width || frame.height != format_.height || frame.pitch < frame.width * 4) {
        *error = "a frame of " + std::to_string(frame.width) + "x" + std::to_string(frame.height) +
                 " arrived for a video of " + std::to_string(format_.width) + "x" + std::to_string(format_.height);
        return false;
    }
    const auto start = Clock::now();
    const auto* rows = static_cast<const uint8_t*>(frame.pixels);
    const std::size_t rowBytes = row_.size();
    bool ok = true;
    // A tightly packed frame goes in one call. Otherwise the padding after each row has to be left
    // out, since ffmpeg counts bytes and would shift the picture: 1280 pixels are exactly 5120
    // bytes.
    if (static_cast<std::size_t>(frame.pitch) == rowBytes) {
        ok = WriteAll(rows, rowBytes * static_cast<std::size_t>(frame.height), error);
    } else {
        for (int y = 0; y < frame.height && ok; ++y) {
            ok = WriteAll(rows + static_cast<std::ptrdiff_t>(y) * frame.pitch, rowBytes, error);
        }
    }
    // Writes block while the pipe is full, so this includes time spent waiting for ffmpeg to catch
    // up.
    encoderSeconds_ += SecondsSince(start);
    return ok;
}

bool VideoEncoder::Reap(int* status) {
    while (waitpid(child_, status, 0) < 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    // Once reaped, the id may be given to another process, so it is forgotten at once.
    child_ = -1;
    return true;
}

bool VideoEncoder::Finish(std::string* error) {
    const auto start = Clock::now();
    // Closing the pipe is what tells ffmpeg that the frames are over; waiting first would leave
    // both processes waiting for each other.
    close(pipe_);
    pipe_ = -1;
    int status = 0;
    const bool reaped = Reap(&status);
    encoderSeconds_ += SecondsSince(start);
    // Death by a signal counts as failure, as does a non-zero exit code.
    if (!reaped || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        *error = "ffmpeg could not write the video (see its message above)";
        Abort();
        return false;
    }
    if (std::rename(temporary_.c_str(), output_.c_str()) != 0) {
        *error = "cannot move the finished video to '" + output_ + "': " + std::strerror(errno);
        Abort();
        return false;
    }
    // mkstemps creates files readable by their owner alone; this opens the finished video to other
    // readers.
    chmod(output_.c_str(), 0644);
    temporary_.clear();
    return true;
}

void VideoEncoder::Abort() {
    if (pipe_ >= 0) {
        close(pipe_);
        pipe_ = -1;
    }
    if (child_ > 0) {
        // The child is stopped and waited for before the unlink, so it is no longer writing when
        // the file goes.
        kill(child_, SIGTERM);
        int status = 0;
        Reap(&status);
    }
    if (!temporary_.empty()) {
        unlink(temporary_.c_str());
        temporary_.clear();
    }
}
