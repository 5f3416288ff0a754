/*
 * Creates and closes the four events as a set: the handles are either all present or, after a
 * failed creation, all null, and clearing each on close lets DestroyModuleEvents run again without
 * closing a handle twice.
 */
#include "host/module_lifetime.h"

#include "host/shared_state.h"

namespace {

// Manual reset: a finished wait leaves the event signalled, so the render thread must reset it
// itself.
HANDLE CreateManualResetEvent() { return CreateEventA(nullptr, TRUE, FALSE, nullptr); }

void CloseEvent(HANDLE& event) {
    if (event != nullptr) {
        CloseHandle(event);
        event = nullptr;
    }
}

}  // namespace

bool CreateModuleEvents() {
    Module.events.quit = CreateManualResetEvent();
    Module.events.newData = CreateManualResetEvent();
    Module.events.stopEffect = CreateManualResetEvent();
    Module.events.startEffect = CreateManualResetEvent();
    if (!ModuleEventsExist()) {
        DestroyModuleEvents();
        return false;
    }
    return true;
}

void DestroyModuleEvents() {
    CloseEvent(Module.events.startEffect);
    CloseEvent(Module.events.stopEffect);
    CloseEvent(Module.events.newData);
    CloseEvent(Module.events.quit);
}

bool ModuleEventsExist() {
    const ModuleEvents& events = Module.events;
    return events.quit != nullptr && events.newData != nullptr && events.stopEffect != nullptr &&
           events.startEffect != nullptr;
}
