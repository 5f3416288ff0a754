/*
 * Wraps values into one period, and builds clock angles on that.
 */
#include "effects/clock_angle.h"

#include <cmath>
#include <numbers>

double ReduceByWholePeriods(double value, double period) {
    const double reduced = value - std::floor(value / period) * period;
    // A tiny negative value can round to exactly period; it becomes 0.
    return reduced < period ? reduced : 0.0;
}

float ClockAngle(DWORD now, float radiansPerMillisecond) {
    const double angle = static_cast<double>(now) * static_cast<double>(radiansPerMillisecond);
    return static_cast<float>(ReduceByWholePeriods(angle, 2.0 * std::numbers::pi));
}
