// Results of the test host's checks, one line each, and the closing count.
#pragma once

#include <string>

class CheckLog {
public:
    // Records a check; prints "ok", or "FAIL" with the detail. Returns the condition.
    bool Check(bool condition, const std::string& name, const std::string& detail = {});
    void Skip(const std::string& name, const std::string& reason);
    // Prints "N passed, N failed, N skipped"; the process's exit code follows from it.
    int Finish() const;
    int FailedCount() const { return failed; }

private:
    int passed = 0;
    int failed = 0;
    int skipped = 0;
};
