/*
 * Walks the arguments one at a time, splitting `--name=value` so that callers handle both
 * spellings alike, and parses numbers and sizes, writing results only on success.
 */
#include "apps/zqvis/command_line.h"

#include <cerrno>
#include <cstdlib>

// Needs an argument left to read. It drops an inline value nobody took, so ask HasUnusedValue()
// first. Only the first `=` splits: `--a=b=c` leaves `b=c` waiting.
std::string Arguments::Next() {
    pending_ = false;
    std::string argument = argv_[next_++];
    const std::size_t equals = argument.find('=');
    if (argument.rfind("--", 0) == 0 && equals != std::string::npos) {
        inlineValue_ = argument.substr(equals + 1);
        pending_ = true;
        argument.resize(equals);
    }
    option_ = argument;
    return argument;
}

bool Arguments::Value(std::string* value, std::string* error) {
    if (pending_) {
        *value = inlineValue_;
        pending_ = false;
        return true;
    }
    if (next_ >= argc_) {
        *error = option_ + " needs a value";
        return false;
    }
    *value = argv_[next_++];
    return true;
}

bool ParseInteger(const std::string& text, long low, long high, long* value) {
    // Nine digits fit even a 32-bit long, so strtol cannot overflow.
    if (text.empty() || text.size() > 9) {
        return false;
    }
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    const long parsed = std::strtol(text.c_str(), nullptr, 10);
    if (parsed < low || parsed > high) {
        return false;
    }
    *value = parsed;
    return true;
}

// A second `x` fails the digit check on the height.
bool ParseSize(const std::string& text, int low, int high, int* width, int* height) {
    const std::size_t x = text.find('x');
    long w = 0;
    long h = 0;
    if (x == std::string::npos || !ParseInteger(text.substr(0, x), low, high, &w) ||
        !ParseInteger(text.substr(x + 1), low, high, &h)) {
        return false;
    }
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
    return true;
}
