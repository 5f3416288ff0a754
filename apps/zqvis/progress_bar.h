// Progress of a long job on standard error: a bar redrawn in place, only when standard error is
// a terminal (a log file gets no carriage returns).
#pragma once

#include <chrono>
#include <cstdio>
#include <string>

// One line of the bar, without the carriage return: bar, frames done of total, frames per
// second and the time left. `seconds` is the time since the start.
std::string ProgressLine(long done, long total, double seconds, int barWidth);

class ProgressBar {
public:
    ProgressBar(long total, std::FILE* to);
    // Redraws at most ten times a second, and always for the last frame.
    void Update(long done);
    // Ends the bar's line.
    void Finish();

private:
    long total_;
    std::FILE* to_;
    bool terminal_;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point lastDrawn_;
};
