/*
 * Finds the running program's own path, strips the file name and makes the remaining folder
 * current for the whole process, so relative paths resolve from there.
 */
#include "effects/host_folder.h"

#include <cstring>

#include "platform/win32.h"

namespace {

#if defined(_WIN32)
constexpr char PathSeparator = '\\';
#else
constexpr char PathSeparator = '/';
#endif

constexpr DWORD PathCapacity = 260;

}  // namespace

bool CutAtLastSeparator(const char* path, char* folder) {
    std::strcpy(folder, path);
    char* separator = std::strrchr(folder, PathSeparator);
    if (separator == nullptr) {
        // `folder` already holds the whole path, uncut.
        return false;
    }
    *separator = '\0';
    return true;
}

void EnterHostProgramFolder() {
    char path[PathCapacity] = {};
    const DWORD length = GetModuleFileNameA(GetModuleHandleA(nullptr), path, PathCapacity);
    // Zero means no path was obtained; the current directory stays as it was.
    if (length == 0) {
        return;
    }
    path[PathCapacity - 1] = '\0';  // a path cut to the buffer need not be terminated
    char folder[PathCapacity];
    CutAtLastSeparator(path, folder);
    SetCurrentDirectoryA(folder);
}
