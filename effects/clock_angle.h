// Angles that turn with the millisecond clock. Worked out in double and reduced by whole turns
// before they become single precision, so the motion stays smooth at any uptime (a single-
// precision clock of 2^30 ms moves in steps of 64 ms).
#pragma once

#include "platform/win32.h"

// now x radiansPerMillisecond, less whole turns: 0 to just under 2 pi.
float ClockAngle(DWORD now, float radiansPerMillisecond);

// `value` less whole multiples of `period` (> 0), worked out in double: 0 to just under period.
double ReduceByWholePeriods(double value, double period);
