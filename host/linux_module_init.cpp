// Linux: what the Windows build's DllMain and resource section do when the library is loaded and
// unloaded: the events, and the pictures registered under the module's Windows file name.
#include <dlfcn.h>

#include "effects/module_pictures_handle.h"
#include "host/module_lifetime.h"
#include "platform/win32/module_resources.h"
#include "resources/module_pictures.h"

namespace {

HMODULE picturesModule = nullptr;

// The path of this library, which GetModuleFileNameA then reports for the module.
const char* LibraryPath() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&LibraryPath), &info) != 0) {
        return info.dli_fname;
    }
    return nullptr;
}

// A library cannot refuse to load as a DLL can: without its events the module stays loaded and
// its exports report failure (InitVisual 0, SetEffect 0).
__attribute__((constructor)) void LoadModule() {
    CreateModuleEvents();
    picturesModule = RegisterModulePictures(LibraryPath());
    RememberPicturesModule(picturesModule);
}

__attribute__((destructor)) void UnloadModule() {
    RememberPicturesModule(nullptr);
    if (picturesModule != nullptr) {
        UnregisterModuleResources(picturesModule);
        picturesModule = nullptr;
    }
    DestroyModuleEvents();
}

}  // namespace
