// Linux: what the Windows build's DllMain does at process attach and detach.
#include "host/module_lifetime.h"

namespace {

__attribute__((constructor)) void LoadModule()
{
    CreateModuleEvents();
}

__attribute__((destructor)) void UnloadModule()
{
    DestroyModuleEvents();
}

} // namespace
