// What loading and unloading the module does: the four events live from load to unload.
// DllMain calls these on Windows; a load-time constructor calls them on Linux.
#pragma once

// Creates QuitEvent, NewDataEvent, StopEffectEvent and StartEffectEvent, in that order.
void CreateModuleEvents();
// Destroys them in the reverse order.
void DestroyModuleEvents();
