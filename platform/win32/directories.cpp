// The process's real current directory.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/win32/last_error.h"

namespace {

// Codes not listed come out as ERROR_PATH_NOT_FOUND.
DWORD ErrorFromErrno(int error) {
    switch (error) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_DIRECTORY;
    case EACCES:
    case EPERM: return ERROR_ACCESS_DENIED;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    default: return ERROR_PATH_NOT_FOUND;
    }
}

}  // namespace

extern "C" {

BOOL WINAPI SetCurrentDirectoryA(LPCSTR pathName) {
    if (pathName == nullptr) {
        return zq::win32::Fail(ERROR_INVALID_PARAMETER, FALSE);
    }
    if (chdir(pathName) != 0) {
        return zq::win32::Fail(ErrorFromErrno(errno), FALSE);
    }
    return TRUE;
}

DWORD WINAPI GetCurrentDirectoryA(DWORD size, LPSTR buffer) {
    std::string path(256, '\0');
    // ERANGE means the path does not fit, so the buffer doubles, from 256 to 512 to 1024 and on;
    // other errors end the call.
    while (getcwd(path.data(), path.size()) == nullptr) {
        if (errno != ERANGE) {
            return zq::win32::Fail(ErrorFromErrno(errno), DWORD{0});
        }
        path.resize(path.size() * 2);
    }
    // Cuts off the unused null bytes, so that size() is the length of the path.
    path.resize(std::strlen(path.c_str()));
    // Too small a buffer is left alone; the result is then the size needed with the terminator.
    if (buffer == nullptr || path.size() >= size) {
        return static_cast<DWORD>(path.size() + 1);
    }
    // The copy includes the terminator, the result does not: for "/tmp" a size of 5 copies 5 bytes
    // and returns 4, while a size of 4 copies nothing and returns 5.
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    return static_cast<DWORD>(path.size());
}

}  // extern "C"
