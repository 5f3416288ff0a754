// Reading a subcommand's options: `--name value` and `--name=value` alike, numbers and sizes
// checked strictly (no spaces, no signs, no trailing characters).
#pragma once

#include <string>

class Arguments {
public:
    // Reads argv[first] onwards.
    Arguments(int argc, char** argv, int first) : argc_(argc), argv_(argv), next_(first) {}

    bool Done() const { return next_ >= argc_ && !pending_; }
    // The next argument; of `--name=value` only `--name`, the value waiting for Value().
    std::string Next();
    // The value of the option just read, from `--name=value` or from the next argument.
    bool Value(std::string* value, std::string* error);
    // True when the option just read carried `=value` that nothing took.
    bool HasUnusedValue() const { return pending_; }

private:
    int argc_;
    char** argv_;
    int next_;
    std::string option_;
    std::string inlineValue_;
    bool pending_ = false;
};

// A decimal number from `low` to `high`, digits only.
bool ParseInteger(const std::string& text, long low, long high, long* value);

// WIDTHxHEIGHT, each side from `low` to `high`.
bool ParseSize(const std::string& text, int low, int high, int* width, int* height);

// A length of time as the options take it: seconds ("5400"), or hours, minutes and seconds
// in that order, each marked ("90m", "6h", "1h30m", "2m5s"), from `lowSeconds` to
// `highSeconds`.
bool ParseDuration(const std::string& text, long lowSeconds, long highSeconds, long* seconds);

// Seconds written for messages the way the options take them: "6h", "1h30m", "2m5s", "45s".
std::string DurationText(long seconds);
