// Linux only: the module's pictures built into the library, as the resource table that the
// platform's resource functions search. The bytes are what a resource compiler would store:
// bitmaps without their 14-byte file header, the Targa image as a whole file.
#pragma once

#include <cstdint>

#include "platform/win32.h"
#include "platform/win32/module_resources.h"

// The module's file name, under which its resources are found.
inline constexpr const char* ModuleFileName = "zq_visual.dll";

const ModuleResourceEntry* ModulePictureTable();
std::uint32_t ModulePictureCount();

// Registers the table under "zq_visual.dll" and returns the module handle; the module calls
// this when it loads. filePath (may be null) is what GetModuleFileNameA reports.
HMODULE RegisterModulePictures(const char* filePath);
