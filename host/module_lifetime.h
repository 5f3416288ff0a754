// What loading and unloading the module does: the four events live from load to unload.
// DllMain calls these on Windows; a load-time constructor calls them on Linux.
#pragma once

// Creates QuitEvent, NewDataEvent, StopEffectEvent and StartEffectEvent, in that order. False
// when one of them cannot be created; the module then holds none of them.
bool CreateModuleEvents();
// Destroys them in the reverse order (those that exist).
void DestroyModuleEvents();
// Whether the module holds its four events; without them no render thread can be run.
bool ModuleEventsExist();
