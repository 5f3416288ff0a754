#include "pixels/dxt_quality.h"

namespace {

// Per thread, so that files converted side by side keep their own choice.
thread_local DxtQuality CurrentQuality = DxtQuality::Default;

}  // namespace

DxtQuality CurrentDxtQuality() { return CurrentQuality; }

DxtQualityScope::DxtQualityScope(DxtQuality quality) : previous_(CurrentQuality) { CurrentQuality = quality; }

DxtQualityScope::~DxtQualityScope() { CurrentQuality = previous_; }
