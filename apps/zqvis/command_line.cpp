/*
 * Splits a command line into options and values and checks the values' text. A caller loops while
 * Done() is false, calls Next() for an option and then Value() if that option takes one; pending_
 * and inlineValue_ carry the part after `=` between the two. The parsers return false on bad text
 * and write their results only on success, so a caller's defaults survive.
 */
#include "apps/zqvis/command_line.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

std::string Arguments::Next() {
    // A value left over from the previous option is dropped here, so HasUnusedValue() has to be
    // asked before the next call.
    pending_ = false;
    std::string argument = argv_[next_++];
    const std::size_t equals = argument.find('=');
    // Only arguments starting with `--` are split, so a file named "a=b.wav" stays whole. The
    // first `=` counts; later ones belong to the value.
    if (argument.rfind("--", 0) == 0 && equals != std::string::npos) {
        inlineValue_ = argument.substr(equals + 1);
        pending_ = true;
        argument.resize(equals);
    }
    option_ = argument;
    return argument;
}

bool Arguments::Value(std::string* value, std::string* error) {
    // `--name=` succeeds with an empty value and does not take the next argument.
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
    // Nine digits at most, 999999999, fit a 32-bit long, so strtol cannot overflow.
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

bool ParseSize(const std::string& text, int low, int high, int* width, int* height) {
    // Splits at the first x; in "1x2x3" the rest, "2x3", then fails as a number.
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

bool ParseDuration(const std::string& text, long lowSeconds, long highSeconds, long* seconds) {
    long total = 0;
    if (!ParseInteger(text, 0, highSeconds, &total)) {
        // Hours, minutes and seconds, each at most once and in that order: "1h30m".
        constexpr const char* Units = "hms";
        constexpr long UnitSeconds[] = {3600, 60, 1};
        std::size_t at = 0;
        std::size_t nextUnit = 0;
        total = 0;
        while (at < text.size()) {
            const std::size_t digits = text.find_first_not_of("0123456789", at);
            long count = 0;
            if (digits == std::string::npos || !ParseInteger(text.substr(at, digits - at), 0, highSeconds, &count)) {
                return false;
            }
            // The search starts after the last unit used, which enforces the order: after "m" only
            // "s" is left. strchr also finds the terminating zero, hence the separate test for a
            // zero character in the text.
            const char* unit = std::strchr(Units + nextUnit, text[digits]);
            if (text[digits] == '\0' || unit == nullptr) {
                return false;
            }
            const long each = UnitSeconds[unit - Units];
            // Dividing what is left avoids overflow in count x each. With a limit of 21600, "5h"
            // leaves 3600 seconds, so 60m passes and 61m fails.
            if (count > (highSeconds - total) / each) {
                return false;
            }
            total += count * each;
            nextUnit = static_cast<std::size_t>(unit - Units) + 1;
            at = digits + 1;
        }
        if (text.empty()) {
            return false;
        }
    }
    if (total < lowSeconds || total > highSeconds) {
        return false;
    }
    *seconds = total;
    return true;
}

std::string DurationText(long seconds) {
    const long hours = seconds / 3600;
    const long minutes = seconds / 60 % 60;
    const long rest = seconds % 60;
    std::string text;
    if (hours > 0) {
        text += std::to_string(hours) + "h";
    }
    if (minutes > 0) {
        text += std::to_string(minutes) + "m";
    }
    // Zero parts are left out, 3605 giving "1h5s", but 0 itself still gives "0s".
    if (rest > 0 || text.empty()) {
        text += std::to_string(rest) + "s";
    }
    return text;
}
