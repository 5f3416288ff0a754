// The module's one render thread: it owns the Direct3D object, the device and the effect
// manager, and turns the four events into effect starts, stops, frames and its own end.
#pragma once

#include "platform/win32.h"

// Thread function; parameter is the address of the module's RenderThreadParams. Exit code 0
// after a quit request, 1 when the thread could not set itself up.
DWORD WINAPI RenderThreadMain(LPVOID parameter);

// The time limit of the wait, so an effect animates at about 25 frames a second without data.
inline constexpr DWORD RenderWaitMilliseconds = 40;
