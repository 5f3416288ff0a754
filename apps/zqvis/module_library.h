// The visualisation module as a player sees it: a shared library with six functions.
#pragma once

#include <string>

#include "platform/win32.h"

class ModuleLibrary {
public:
    using InitVisualFunction = int (*)(const void* host);
    using ReleaseVisualFunction = void (*)();
    using MakeVisualFunction = int (*)(const void* first, const void* second);
    using GetVisualCountFunction = int (*)();
    using SetEffectFunction = int (*)(const void* host, const char* name, int index, UINT size1, UINT size2,
                                      int* result);
    using ReleaseEffectFunction = void (*)();

    ModuleLibrary() = default;
    ~ModuleLibrary();
    ModuleLibrary(const ModuleLibrary&) = delete;
    ModuleLibrary& operator=(const ModuleLibrary&) = delete;

    // Loads the library and resolves the six names; on failure says why in *error.
    bool Load(const std::string& path, std::string* error);

    InitVisualFunction InitVisual = nullptr;
    ReleaseVisualFunction ReleaseVisual = nullptr;
    MakeVisualFunction MakeVisual = nullptr;
    GetVisualCountFunction GetVisualCount = nullptr;
    SetEffectFunction SetEffect = nullptr;
    ReleaseEffectFunction ReleaseEffect = nullptr;

private:
    void* handle_ = nullptr;
};

// The module to load: $ZQ_VISUAL_MODULE when set, else the one built with zqvis.
std::string DefaultModulePath();
