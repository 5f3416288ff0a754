/*
 * Tallies check outcomes and prints a line for each; Finish turns the tally into an exit code,
 * where skips do not count as failures. Output is flushed on each call, so printed lines survive
 * an abrupt process exit.
 */
#include "windows/test_host/check_log.h"

#include <cstdio>

bool CheckLog::Check(bool condition, const std::string& name, const std::string& detail) {
    if (condition) {
        ++passed;
        std::printf("ok    %s\n", name.c_str());
    } else {
        ++failed;
        std::printf("FAIL  %s%s%s\n", name.c_str(), detail.empty() ? "" : ": ", detail.c_str());
    }
    std::fflush(stdout);
    return condition;
}

void CheckLog::Skip(const std::string& name, const std::string& reason) {
    ++skipped;
    std::printf("skip  %s: %s\n", name.c_str(), reason.c_str());
    std::fflush(stdout);
}

int CheckLog::Finish() const {
    std::printf("%d passed, %d failed, %d skipped\n", passed.load(), failed.load(), skipped.load());
    std::fflush(stdout);
    return failed == 0 ? 0 : 1;
}
