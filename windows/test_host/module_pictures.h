// The pictures the module carries, read back through the loader's resource functions.
#pragma once

#include "platform/win32.h"
#include "windows/test_host/check_log.h"

// Checks every bitmap and the Targa image: present in language 1031 with the size, depth and
// compression the effects rely on; and that an identifier the module lacks is not found.
void CheckModulePictures(CheckLog& log, HMODULE module);
