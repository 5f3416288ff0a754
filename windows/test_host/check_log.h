// Results of the test host's checks, one line each, and the closing count. The counts are
// atomic because the watchdog closes the report from its own thread when a step hangs.
#pragma once

#include <atomic>
#include <string>

class CheckLog {
public:
    // Records a check; prints "ok", or "FAIL" with the detail. Returns the condition.
    bool Check(bool condition, const std::string& name, const std::string& detail = {});
    void Skip(const std::string& name, const std::string& reason);
    // Prints "N passed, N failed, N skipped"; the process's exit code follows from it.
    int Finish() const;
private:
    std::atomic<int> passed_{0};
    std::atomic<int> failed_{0};
    std::atomic<int> skipped_{0};
};
