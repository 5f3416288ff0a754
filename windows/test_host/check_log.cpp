/*
 * Counts each result and flushes its line at once, so that a crash or hang in a later step cannot
 * swallow what was already reported.
 */
#include "windows/test_host/check_log.h"

#include <cstdio>

bool CheckLog::Check(bool condition, const std::string& name, const std::string& detail) {
    if (condition) {
        ++passed_;
        std::printf("ok    %s\n", name.c_str());
    } else {
        ++failed_;
        std::printf("FAIL  %s%s%s\n", name.c_str(), detail.empty() ? "" : ": ", detail.c_str());
    }
    std::fflush(stdout);
    return condition;
}

void CheckLog::Skip(const std::string& name, const std::string& reason) {
    ++skipped_;
    std::printf("skip  %s: %s\n", name.c_str(), reason.c_str());
    std::fflush(stdout);
}

int CheckLog::Finish() const {
    std::printf("%d passed, %d failed, %d skipped\n", passed_.load(), failed_.load(), skipped_.load());
    std::fflush(stdout);
    // Skips don't fail the run: 10 passed, 0 failed, 3 skipped returns 0.
    return failed_ == 0 ? 0 : 1;
}
