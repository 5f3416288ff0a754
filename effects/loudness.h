// The loudness figure of effects 1, 2, 3 and 6: 4 + 0.2 x the root of the sum of the squares
// of the frame's bytes, truncated. Silence gives 4.
#pragma once

#include "platform/win32.h"

inline constexpr INT SilentLevel = 4;

// Reads the first `length` bytes of `data`; nothing when `length` is 0 or negative. The sum is
// kept in 64 bits, so no frame size wraps it.
INT LoudnessLevel(const BYTE* data, INT length);
