// The modules a process knows: the executable, and the libraries that registered resources.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win32/module_resources.h"

namespace zq::win32 {

struct RegisteredModule {
    HMODULE handle;
    std::string name;      // compared as GetModuleHandleA compares: lower case, extension added
    std::string filePath;  // what GetModuleFileNameA reports
    const ModuleResourceEntry* entries;
    std::uint32_t count;
};

struct ModuleRegistry {
    std::mutex mutex;
    std::vector<RegisteredModule> modules;
    std::uintptr_t nextBase = 0x10000000;
};

ModuleRegistry& Modules();

HMODULE ExecutableModule();
const std::string& ExecutablePath();

// With the registry's lock held; null for the executable and for unknown handles.
const RegisteredModule* FindModule(HMODULE module);

}  // namespace zq::win32
