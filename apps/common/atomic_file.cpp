/*
 * Writes the bytes to a uniquely named sibling of the target and renames it over the target as the
 * last step; a failure after the sibling exists removes it again.
 */
#include "apps/common/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

bool WriteFileAtomically(const std::string& path, const void* bytes, std::size_t size, std::string* error) {
    std::string temporary = path + ".XXXXXX";
    const int descriptor = mkstemp(temporary.data());
    if (descriptor < 0) {
        *error = "cannot create a file beside '" + path + "': " + std::strerror(errno);
        return false;
    }
    const auto* cursor = static_cast<const std::uint8_t*>(bytes);
    std::size_t left = size;
    bool written = true;
    while (left > 0) {
        const ssize_t count = write(descriptor, cursor, left);
        if (count <= 0) {
            // A signal that arrives before anything is written gives EINTR, so the same range is
            // tried again.
            if (count < 0 && errno == EINTR) {
                continue;
            }
            written = false;
            break;
        }
        cursor += count;
        left -= static_cast<std::size_t>(count);
    }
    // close can overwrite errno, so the reason for a failed write is kept first.
    const int saved = errno;
    if (close(descriptor) != 0 || !written) {
        *error = "cannot write '" + path + "': " + std::strerror(written ? errno : saved);
        unlink(temporary.c_str());
        return false;
    }
    // mkstemp creates the file for its owner alone; widening the mode before the rename means it
    // appears under its final name already readable.
    chmod(temporary.c_str(), 0644);
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        *error = "cannot rename the output into '" + path + "': " + std::strerror(errno);
        unlink(temporary.c_str());
        return false;
    }
    return true;
}
