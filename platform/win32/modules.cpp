// Module handles and file names.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>

#include "platform/win32/last_error.h"
#include "platform/win32/module_registry.h"

namespace {

using zq::win32::RegisteredModule;

std::string Lowercase(std::string_view text) {
    std::string lowered(text);
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // bytes above 127 are where char is signed.
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lowered;
}

bool HasDirectory(std::string_view name) { return name.find_first_of("/\\") != std::string_view::npos; }

std::string_view FileNameOf(std::string_view path) {
    const auto slash = path.find_last_of("/\\");
    // Both kinds of slash count: "bin/foo.exe" and "bin\foo.exe" both give "foo.exe", and a path
    // ending in a slash gives an empty name.
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The platform's rule for a bare name: no extension means ".dll"; a trailing dot means none.
std::string NormalisedModuleName(std::string_view name) {
    // "Foo" becomes "foo.dll", "Foo." becomes "foo", and "Foo.exe" becomes "foo.exe". An empty
    // name becomes ".dll".
    std::string normalised = Lowercase(name);
    if (!normalised.empty() && normalised.back() == '.') {
        normalised.pop_back();
    } else if (normalised.find('.') == std::string::npos) {
        normalised += ".dll";
    }
    return normalised;
}

std::string ReadExecutablePath() {
    std::string path(256, '\0');
    for (;;) {
        // readlink adds no terminator and cuts a long path without an error, so a completely
        // filled buffer may hold only part of it. A path of 300 bytes fills the first 256, and the
        // retry with 512 returns it whole.
        const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
        if (length < 0) {
            return {};
        }
        if (static_cast<std::size_t>(length) < path.size()) {
            path.resize(static_cast<std::size_t>(length));
            return path;
        }
        path.resize(path.size() * 2);
    }
}

}  // namespace

namespace zq::win32 {

ModuleRegistry& Modules() {
    // Never destroyed, so modules can still unregister while the process exits.
    static auto* registry = new ModuleRegistry;
    return *registry;
}

// The executable's conventional image base.
HMODULE ExecutableModule() { return reinterpret_cast<HMODULE>(static_cast<std::uintptr_t>(0x00400000)); }

const std::string& ExecutablePath() {
    // Read once and kept for good, including the empty string left by a failed read; callers check
    // for that.
    static const std::string* path = new std::string(ReadExecutablePath());
    return *path;
}

// The result points into the vector, so it must be used before the lock is released: the next
// registration or removal may move the entries.
const RegisteredModule* FindModule(HMODULE module) {
    const auto& modules = Modules().modules;
    const auto found = std::find_if(modules.begin(), modules.end(),
                                    [&](const RegisteredModule& entry) { return entry.handle == module; });
    return found == modules.end() ? nullptr : &*found;
}

}  // namespace zq::win32

extern "C" {

HMODULE RegisterModuleResources(const char* moduleName, const char* filePath, const ModuleResourceEntry* entries,
                                uint32_t count) {
    if (moduleName == nullptr || *moduleName == '\0' || (entries == nullptr && count != 0)) {
        return zq::win32::Fail(ERROR_INVALID_PARAMETER, HMODULE{nullptr});
    }
    // Every entry is checked before the registry is touched, so one bad entry means nothing is
    // registered. An entry of size 0 may have null data.
    for (uint32_t i = 0; i < count; ++i) {
        if (entries[i].data == nullptr && entries[i].size != 0) {
            return zq::win32::Fail(ERROR_INVALID_PARAMETER, HMODULE{nullptr});
        }
    }
    zq::win32::ModuleRegistry& registry = zq::win32::Modules();
    const std::lock_guard lock(registry.mutex);
    // Normalised before the comparison, so "Foo" and "foo.dll" count as the same module and the
    // second is refused.
    std::string name = NormalisedModuleName(moduleName);
    const bool taken = std::any_of(registry.modules.begin(), registry.modules.end(),
                                   [&](const RegisteredModule& entry) { return entry.name == name; });
    if (taken) {
        return zq::win32::Fail(ERROR_ALREADY_EXISTS, HMODULE{nullptr});
    }
    // Handles look like library image bases and are never reused.
    const auto handle = reinterpret_cast<HMODULE>(registry.nextBase);
    // The first module gets 0x10000000, the next 0x10010000.
    registry.nextBase += 0x10000;
    // The entries are kept as a pointer, not copied. Without a filePath the name is stored as the
    // caller wrote it, with neither case nor extension changed.
    registry.modules.push_back({handle, std::move(name), filePath != nullptr ? filePath : moduleName, entries, count});
    return handle;
}

void UnregisterModuleResources(HMODULE module) {
    zq::win32::ModuleRegistry& registry = zq::win32::Modules();
    const std::lock_guard lock(registry.mutex);
    // An unknown handle removes nothing and reports no error. The name becomes free again, but
    // registering it anew yields a different handle.
    std::erase_if(registry.modules, [&](const RegisteredModule& entry) { return entry.handle == module; });
}

HMODULE WINAPI GetModuleHandleA(LPCSTR moduleName) {
    if (moduleName == nullptr) {
        return zq::win32::ExecutableModule();
    }
    // Fetched before locking, so the first call's reading of the path does not hold up other users
    // of the registry.
    const std::string& executable = zq::win32::ExecutablePath();
    zq::win32::ModuleRegistry& registry = zq::win32::Modules();
    const std::lock_guard lock(registry.mutex);
    // A name with a directory is compared with whole file names, a bare name with module names.
    if (HasDirectory(moduleName)) {
        // Only the case is evened out here; no extension is added to a name with a directory.
        const std::string wanted = Lowercase(moduleName);
        for (const RegisteredModule& entry : registry.modules) {
            if (Lowercase(entry.filePath) == wanted) {
                return entry.handle;
            }
        }
        if (!executable.empty() && Lowercase(executable) == wanted) {
            return zq::win32::ExecutableModule();
        }
        return zq::win32::Fail(ERROR_MOD_NOT_FOUND, HMODULE{nullptr});
    }
    const std::string wanted = NormalisedModuleName(moduleName);
    // Registered modules come first, so one registered under the executable's own name hides it.
    for (const RegisteredModule& entry : registry.modules) {
        if (entry.name == wanted) {
            return entry.handle;
        }
    }
    // An unknown path has to be skipped, as its empty file name would normalise to ".dll" and
    // match an empty moduleName. For a known one both sides follow the same rule: the file
    // "/opt/foo" becomes "foo.dll", and so does the name "foo".
    if (!executable.empty() && NormalisedModuleName(FileNameOf(executable)) == wanted) {
        return zq::win32::ExecutableModule();
    }
    return zq::win32::Fail(ERROR_MOD_NOT_FOUND, HMODULE{nullptr});
}

DWORD WINAPI GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size) {
    // A copy, so the text stays valid once the lock is released, even if the module is
    // unregistered meanwhile.
    std::string path;
    if (module == nullptr || module == zq::win32::ExecutableModule()) {
        path = zq::win32::ExecutablePath();
        if (path.empty()) {
            return zq::win32::Fail(ERROR_FILE_NOT_FOUND, DWORD{0});
        }
    } else {
        zq::win32::ModuleRegistry& registry = zq::win32::Modules();
        const std::lock_guard lock(registry.mutex);
        const RegisteredModule* entry = zq::win32::FindModule(module);
        if (entry == nullptr) {
            return zq::win32::Fail(ERROR_MOD_NOT_FOUND, DWORD{0});
        }
        path = entry->filePath;
    }
    // Rules out 0 before `size - 1` is computed below, where it would wrap round to a huge length.
    if (size == 0) {
        return zq::win32::Fail(ERROR_INSUFFICIENT_BUFFER, DWORD{0});
    }
    if (fileName == nullptr) {
        return zq::win32::Fail(ERROR_INVALID_PARAMETER, DWORD{0});
    }
    // Too long a name is cut to what fits with its terminator, and the full size is reported.
    if (path.size() >= size) {
        // A path of 10 characters with size 10 yields 9 of them and the terminator, and returns 10
        // with the error set. With size 11 it fits and also returns 10, so only the last error
        // tells the two apart.
        std::memcpy(fileName, path.data(), size - 1);
        fileName[size - 1] = '\0';
        return zq::win32::Fail(ERROR_INSUFFICIENT_BUFFER, size);
    }
    // The extra byte is the terminator, which the returned length leaves out.
    std::memcpy(fileName, path.c_str(), path.size() + 1);
    return static_cast<DWORD>(path.size());
}

}  // extern "C"
