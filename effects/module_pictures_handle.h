// The module whose resources hold the effects' pictures. The module saves its own handle when
// it loads, so the pictures are found even when the player has renamed the file.
#pragma once

#include "platform/win32.h"

// The file name the pictures are looked up under when no handle was saved (tests that link the
// effects without the module).
inline constexpr const char* PicturesModuleName = "zq_visual.dll";

// Called by the module's load step (DllMain on Windows, the load-time constructor on Linux);
// null forgets the handle again.
void RememberPicturesModule(HMODULE module);

// The saved handle, or GetModuleHandleA(PicturesModuleName) when none was saved.
HMODULE PicturesModule();
