// The module's entry point: the four events live from process attach to process detach, and
// the effects find their pictures through the module's own handle, whatever its file is called.
#include "platform/win32.h"

#include "effects/module_pictures_handle.h"
#include "host/module_lifetime.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID /*reserved*/) {
    switch (reason) {
    case DLL_PROCESS_ATTACH:
        // No per-thread work here; spare the loader the thread notifications.
        DisableThreadLibraryCalls(module);
        // Without its events the module could never run an effect: refuse to load.
        if (!CreateModuleEvents()) {
            return FALSE;
        }
        RememberPicturesModule(module);
        break;
    case DLL_PROCESS_DETACH:
        RememberPicturesModule(nullptr);
        DestroyModuleEvents();
        break;
    default: break;
    }
    return TRUE;
}
