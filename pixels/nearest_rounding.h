// Codec and filter arithmetic is defined with round-to-nearest single precision. A caller's
// thread may run in another rounding mode; this guard switches to nearest for its scope and
// puts the caller's mode back, so results never depend on, nor change, the thread's setting.
#pragma once

#include <cfenv>

class NearestRoundingScope {
public:
    NearestRoundingScope() : savedMode_(std::fegetround()) {
        if (savedMode_ != FE_TONEAREST) {
            std::fesetround(FE_TONEAREST);
        }
    }
    ~NearestRoundingScope() {
        if (savedMode_ != FE_TONEAREST) {
            std::fesetround(savedMode_);
        }
    }
    NearestRoundingScope(const NearestRoundingScope&) = delete;
    NearestRoundingScope& operator=(const NearestRoundingScope&) = delete;

private:
    int savedMode_;
};
