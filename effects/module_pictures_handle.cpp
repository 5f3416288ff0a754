#include "effects/module_pictures_handle.h"

#include <atomic>

namespace {

// Written while the module loads and unloads, read by the render thread.
std::atomic<HMODULE> picturesModule{nullptr};

}  // namespace

void RememberPicturesModule(HMODULE module) { picturesModule.store(module); }

HMODULE PicturesModule() {
    const HMODULE saved = picturesModule.load();
    return saved != nullptr ? saved : GetModuleHandleA(PicturesModuleName);
}
