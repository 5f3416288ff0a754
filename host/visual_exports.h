// The six functions the player calls, with plain C names. On Linux they are the only symbols the
// module exports; on Windows a .def file exports them by ordinal (1 to 6 in this order).
#pragma once

#include "platform/win32.h"

#if defined(_WIN32)
#define ZQ_VISUAL_EXPORT
#else
#define ZQ_VISUAL_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {

// host: the player's record; only the 32-bit window handle at byte offset 32 is read.
ZQ_VISUAL_EXPORT int InitVisual(const void* host);
ZQ_VISUAL_EXPORT void ReleaseVisual(void);
ZQ_VISUAL_EXPORT int MakeVisual(const void* first, const void* second);
ZQ_VISUAL_EXPORT int GetVisualCount(void);
ZQ_VISUAL_EXPORT int SetEffect(const void* host, const char* name, int index, UINT size1, UINT size2, int* result);
ZQ_VISUAL_EXPORT void ReleaseEffect(void);

}  // extern "C"
