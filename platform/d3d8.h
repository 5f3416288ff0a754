// The Direct3D 8 names the module uses. On Windows this is the system's d3d8.h; on Linux our
// stand-in declares the same interfaces, structures and values, implemented by a software device.
#pragma once

#include "platform/win32.h"

#ifdef _WIN32
#include <d3d8.h>
#else
#include "platform/d3d8/d3d8_api.h"
#endif
