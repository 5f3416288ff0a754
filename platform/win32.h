// The Win32 names the module uses. On Windows these are the system's own; on Linux our
// stand-in declares the same names with the same argument lists and 32-bit widths.
#pragma once

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <mmsystem.h>
#else
#include "platform/win32/win32_api.h"
#endif
