// Linux only: a module's resource table. A library registers its resources under its Windows
// file name when it loads, so FindResourceA and friends find them as they would in a DLL.
#pragma once

#include <cstdint>

#include "platform/win32/win32_types.h"

extern "C" {

struct ModuleResourceEntry {
    const char* typeName;  // a resource type by name ("TGA"), or null when typeId applies
    uint16_t typeId;       // a numbered type (RT_BITMAP is 2) when typeName is null
    uint16_t id;           // the resource's number
    uint16_t language;     // e.g. 1031
    const void* data;      // the resource's bytes, as a resource compiler stores them
    uint32_t size;
};

// Registers `count` entries under moduleName (e.g. "zq_visual.dll"); GetModuleHandleA of that
// name (case-insensitive, with or without the extension) then yields the module. filePath, if
// not null, is what GetModuleFileNameA reports for it. The table must outlive the registration.
ZQ_WIN32_API HMODULE RegisterModuleResources(const char* moduleName, const char* filePath,
                                             const ModuleResourceEntry* entries, uint32_t count);
ZQ_WIN32_API void UnregisterModuleResources(HMODULE module);

}  // extern "C"
