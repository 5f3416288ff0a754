// The process's one handle table: handle values map to shared, reference-counted objects, so an
// object lives as long as any handle to it (or anyone else) holds it.
#pragma once

#include <memory>

#include "platform/win32/kernel_objects.h"

namespace zq::win32 {

// All three are called with the kernel lock held.
HANDLE InsertHandle(std::shared_ptr<KernelObject> object);
// Null for an unknown handle; the process pseudo-handle yields the process object.
std::shared_ptr<KernelObject> LookupHandle(HANDLE handle);
// False when the handle is not in the table.
bool RemoveHandle(HANDLE handle);

HANDLE CurrentProcessPseudoHandle();

}  // namespace zq::win32
