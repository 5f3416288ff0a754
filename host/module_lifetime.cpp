#include "host/module_lifetime.h"

#include "host/shared_state.h"

namespace {

HANDLE CreateManualResetEvent()
{
    return CreateEventA(nullptr, TRUE, FALSE, nullptr);
}

void CloseEvent(HANDLE& event)
{
    if (event != nullptr) {
        CloseHandle(event);
        event = nullptr;
    }
}

} // namespace

void CreateModuleEvents()
{
    Module.events.quit = CreateManualResetEvent();
    Module.events.newData = CreateManualResetEvent();
    Module.events.stopEffect = CreateManualResetEvent();
    Module.events.startEffect = CreateManualResetEvent();
}

void DestroyModuleEvents()
{
    CloseEvent(Module.events.startEffect);
    CloseEvent(Module.events.stopEffect);
    CloseEvent(Module.events.newData);
    CloseEvent(Module.events.quit);
}
