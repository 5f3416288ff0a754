/*
 * Chooses the path of the module from the environment, or else by where this plugin was loaded
 * from.
 */
#include "apps/gstreamer/module_path.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>

namespace {

bool LoadedFromBuildFolder() {
    Dl_info self{};
    // dladdr tells which shared object contains this function, and so the plugin's own file.
    if (dladdr(reinterpret_cast<void*>(&ElementModulePath), &self) == 0 || self.dli_fname == nullptr) {
        return false;
    }
    std::error_code failed;
    // Compares the folders themselves, so symbolic links match; a missing folder gives false
    // instead of an exception.
    const bool same = std::filesystem::equivalent(std::filesystem::path(self.dli_fname).parent_path(),
                                                  ZQ_BUILD_PLUGIN_DIR, failed);
    return same && !failed;
}

}  // namespace

std::string ElementModulePath() {
    if (const char* fromEnvironment = std::getenv("ZQ_VISUAL_MODULE")) {
        return fromEnvironment;
    }
    return LoadedFromBuildFolder() ? ZQ_BUILD_MODULE_PATH : ZQ_INSTALLED_MODULE_PATH;
}
