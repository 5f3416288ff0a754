// The module's entry point: the four events live from process attach to process detach.
#include "platform/win32.h"

#include "host/module_lifetime.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID /*reserved*/)
{
    switch (reason) {
    case DLL_PROCESS_ATTACH:
        // No per-thread work here; spare the loader the thread notifications.
        DisableThreadLibraryCalls(module);
        CreateModuleEvents();
        break;
    case DLL_PROCESS_DETACH:
        DestroyModuleEvents();
        break;
    default:
        break;
    }
    return TRUE;
}
