// Linux only: windows and the clock that a host program controls. A window is a 32-bit handle
// to a record with a client size and a sink that receives every presented frame.
#pragma once

#include <cstdint>

#include "platform/win32/win32_api.h"

extern "C" {

// pixels: the frame's first row; pitch: bytes between rows; format: its D3DFORMAT value.
typedef void (*HostFrameSink)(void* context, const void* pixels, int pitch, int width, int height, uint32_t format);

ZQ_WIN32_API HWND CreateHostWindow(int width, int height, HostFrameSink sink, void* context);
ZQ_WIN32_API void ResizeHostWindow(HWND window, int width, int height);
// Once this returns, the window's sink is not running and is never called again.
ZQ_WIN32_API void DestroyHostWindow(HWND window);

// DispatchMessageA hands the window's messages to `procedure`; a window starts without one,
// and dispatching to it does nothing.
ZQ_WIN32_API BOOL SetHostWindowProcedure(HWND window, WNDPROC procedure);

// Hands a finished frame to the window's sink; the software device calls this from Present.
// Returns FALSE when the window does not exist.
ZQ_WIN32_API BOOL DeliverHostWindowFrame(HWND window, const void* pixels, int pitch, int width, int height,
                                         uint32_t format);

// While enabled, timeGetTime returns the value last set, so offline rendering is reproducible.
// GetTickCount and the waits' time limits keep real time.
ZQ_WIN32_API void UseVirtualClock(int enabled);
ZQ_WIN32_API void SetVirtualTime(uint32_t ms);

}  // extern "C"
