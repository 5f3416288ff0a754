/*
 * Opens the visualisation module with dlopen and looks up its six functions by name, so that
 * callers use them as plain function pointers that stay valid as long as the ModuleLibrary lives.
 */
#include "apps/zqvis/module_library.h"

#include <dlfcn.h>

#include <cstdlib>

ModuleLibrary::~ModuleLibrary() {
    if (handle_ != nullptr) {
        dlclose(handle_);
    }
}

bool ModuleLibrary::Load(const std::string& path, std::string* error) {
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        *error = "cannot load the module " + path + ": " + dlerror();
        return false;
    }
    // A missing name does not stop the search: the other pointers are still filled, and *error
    // names the last one not found.
    bool complete = true;
    auto resolve = [&](auto& function, const char* name) {
        function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(handle_, name));
        if (function == nullptr) {
            *error = path + " does not export " + name;
            complete = false;
        }
    };
    resolve(InitVisual, "InitVisual");
    resolve(ReleaseVisual, "ReleaseVisual");
    resolve(MakeVisual, "MakeVisual");
    resolve(GetVisualCount, "GetVisualCount");
    resolve(SetEffect, "SetEffect");
    resolve(ReleaseEffect, "ReleaseEffect");
    return complete;
}

std::string DefaultModulePath() {
    if (const char* fromEnvironment = std::getenv("ZQ_VISUAL_MODULE")) {
        return fromEnvironment;
    }
    return ZQ_DEFAULT_MODULE_PATH;
}
