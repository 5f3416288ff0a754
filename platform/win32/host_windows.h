// What the message functions need to know about host windows.
#pragma once

#include <optional>

#include "platform/win32/win32_api.h"

namespace zq::win32 {

// The thread that created the window, which receives the messages posted to it.
std::optional<DWORD> WindowThread(HWND window);
// The window's procedure, or null when it has none or does not exist.
WNDPROC WindowProcedure(HWND window);

}  // namespace zq::win32
