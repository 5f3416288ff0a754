/*
 * Wraps the POSIX file calls that reading inputs and preparing outputs need, turning errno into
 * messages that name the path. ReadAll reports failure through errno alone, and ReadInputFile
 * words it.
 */
#include "apps/zqtex/file_access.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

std::string Reason(int code) { return std::strerror(code); }

// Reads until the end; false with errno set on a failure.
bool ReadAll(int descriptor, std::vector<std::uint8_t>* bytes) {
    std::uint8_t chunk[65536];
    for (;;) {
        const ssize_t count = read(descriptor, chunk, sizeof(chunk));
        if (count == 0) {
            return true;
        }
        if (count < 0) {
            // A signal interrupted the call before any data arrived, so the read is simply tried
            // again.
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes->insert(bytes->end(), chunk, chunk + count);
        // Sizes up to 0xFFFFFFFF pass; one byte more fails with EFBIG, which ReadInputFile gives
        // its own wording.
        if (bytes->size() > 0xFFFFFFFFu) {
            errno = EFBIG;
            return false;
        }
    }
}

}  // namespace

bool ReadInputFile(const std::string& path, std::vector<std::uint8_t>* bytes, std::string* error) {
    const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        *error = "cannot open '" + path + "': " + Reason(errno);
        return false;
    }
    struct stat status = {};
    bool ok = fstat(descriptor, &status) == 0;
    // Opening a folder read-only succeeds, so it is refused here, with errno set as if a call had
    // failed.
    if (ok && S_ISDIR(status.st_mode)) {
        errno = EISDIR;
        ok = false;
    }
    ok = ok && ReadAll(descriptor, bytes);
    // close may change errno, so the reason is saved first.
    const int saved = errno;
    close(descriptor);
    if (!ok) {
        *error = saved == EFBIG ? "cannot read '" + path + "': it is larger than 4 GiB"
                                : "cannot read '" + path + "': " + Reason(saved);
        return false;
    }
    if (bytes->empty()) {
        *error = "'" + path + "' is empty";
        return false;
    }
    return true;
}

bool CheckOutputWritable(const std::string& path, std::string* error) {
    struct stat status = {};
    if (stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
        *error = "cannot write '" + path + "': " + Reason(EISDIR);
        return false;
    }
    // mkstemp replaces the six X characters in place with a unique ending. The probe sits in the
    // output's own folder, so an existing output file is not touched.
    std::string probe = path + ".XXXXXX";
    const int descriptor = mkstemp(probe.data());
    if (descriptor < 0) {
        *error = "cannot write '" + path + "': " + Reason(errno);
        return false;
    }
    close(descriptor);
    unlink(probe.c_str());
    return true;
}

bool MakeOutputFolder(const std::string& folder, std::string* error) {
    struct stat status = {};
    if (stat(folder.c_str(), &status) == 0) {
        return true;  // a file in its place is told by CheckOutputWritable
    }
    // EEXIST counts as success: something else may have made the folder since the stat above.
    if (mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
        *error = "cannot make the folder '" + folder + "': " + Reason(errno);
        return false;
    }
    return true;
}
