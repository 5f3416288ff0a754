// Converting many files at once: each in a child process of its own, as many at a time as
// asked, their messages passed on whole, with a progress line when standard error is a terminal.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct BatchItem {
    std::string input;
    std::string output;
};

// Runs convert(item) for every item, `parallel` at a time; 0 when all returned 0, else 1 (with
// a closing line counting the failures).
int RunBatch(const std::vector<BatchItem>& items, unsigned parallel,
             const std::function<int(const BatchItem&)>& convert);
